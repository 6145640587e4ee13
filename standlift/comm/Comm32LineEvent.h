// Which one notification a completed line-event wait turns into. Pure: the reader thread
// passes the reported event mask and the two port queries it may need.
#pragma once

#include "Comm32Sink.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lecterna {

// Line event bits as the port reports them (the classic communications event mask).
inline constexpr std::uint32_t kCommEventTxEmpty = 0x0004;
inline constexpr std::uint32_t kCommEventCts = 0x0008;
inline constexpr std::uint32_t kCommEventDsr = 0x0010;
inline constexpr std::uint32_t kCommEventRlsd = 0x0020;
inline constexpr std::uint32_t kCommEventError = 0x0080;
inline constexpr std::uint32_t kCommEventRing = 0x0100;
// The events the reader asks for: received characters are not among them, data comes from
// the pending read.
inline constexpr std::uint32_t kCommEventsWatched =
    kCommEventRing | kCommEventError | kCommEventRlsd | kCommEventDsr | kCommEventCts | kCommEventTxEmpty;

// Modem status bits.
inline constexpr std::uint32_t kModemCtsOn = 0x0010;
inline constexpr std::uint32_t kModemDsrOn = 0x0020;
inline constexpr std::uint32_t kModemRingOn = 0x0040;
inline constexpr std::uint32_t kModemRlsdOn = 0x0080;

struct TLineEventQueries {
    // Reads and clears the port's error flags; false when they cannot be read.
    std::function<bool(std::uint32_t& flags)> ClearErrors;
    // Reads the modem status; false when it cannot be read.
    std::function<bool(std::uint32_t& status)> ModemStatus;
};

// The first of line error, ring, transmit empty, carrier, CTS and DSR that the mask reports,
// as its notification; nothing when none is reported or its query failed (a failed modem
// status query moves on to the next line).
std::optional<TCommNotification> LineEventNotification(std::uint32_t mask, const TLineEventQueries& queries);

}  // namespace lecterna
