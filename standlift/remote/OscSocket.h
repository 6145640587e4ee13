// The platform's half of the OSC server: one datagram read from the socket that liblo made,
// with its sender's address, without waiting.
#pragma once

#include <cstddef>
#include <optional>

#include "OscDispatch.h"

namespace lecterna {

struct OscDatagram {
    std::size_t Size = 0;
    bool Truncated = false;  // longer than the buffer: the rest is lost
};

// Nothing when no datagram waits (or the read failed, logged).
std::optional<OscDatagram> ReceiveOscDatagram(int socket, char* buffer, std::size_t capacity, OscSender& sender);

// The local port the socket is bound to; 0 when it cannot be told.
int OscSocketPort(int socket);

}  // namespace lecterna
