// Line error flags of a serial port and the text the component reports for them.
// Pure functions: the reader thread feeds them the driver's error counters.
#pragma once

#include <cstdint>
#include <string>

namespace lecterna {

// Error flag values as the port reports them (the classic communications error bits).
inline constexpr std::uint32_t kCommErrorRxOver = 0x01;   // input buffer overflow
inline constexpr std::uint32_t kCommErrorOverrun = 0x02;  // hardware overrun
inline constexpr std::uint32_t kCommErrorParity = 0x04;
inline constexpr std::uint32_t kCommErrorFrame = 0x08;
inline constexpr std::uint32_t kCommErrorBreak = 0x10;

// "RX Error: " + the named errors joined by " and " (FRAMING, OVERRUN, PARITY, BREAK, then
// UNKNOWN once for any other bit; "NULL Error" when flags is 0) + ": EvtMask = " + flags.
std::string ComposeRxErrorText(std::uint32_t flags);

// The driver's cumulative line error counters (Linux TIOCGICOUNT).
struct TLineErrorCounts {
    std::uint64_t Frame = 0;
    std::uint64_t Overrun = 0;
    std::uint64_t Parity = 0;
    std::uint64_t Break = 0;
    std::uint64_t BufferOverrun = 0;
};

// The flags for the counters that grew from before to after; 0 when none did.
std::uint32_t LineErrorFlags(const TLineErrorCounts& before, const TLineErrorCounts& after);

}  // namespace lecterna
