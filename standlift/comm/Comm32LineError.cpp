// Composition of the line error text and the mapping from driver counters to error flags.
#include "Comm32LineError.h"

namespace lecterna {

// Walks the table in its own order, so FRAMING is always named before OVERRUN whatever the bit
// values; e.g. flags 0x0A gives "RX Error: FRAMING and OVERRUN: EvtMask = 10".
std::string ComposeRxErrorText(std::uint32_t flags) {
    struct Named {
        std::uint32_t Flag;
        const char* Name;
    };
    static constexpr Named kNamed[] = {
        {kCommErrorFrame, "FRAMING"},
        {kCommErrorOverrun, "OVERRUN"},
        {kCommErrorParity, "PARITY"},
        {kCommErrorBreak, "BREAK"},
    };
    std::string list;
    std::uint32_t known = 0;
    for (const Named& named : kNamed) {
        known |= named.Flag;
        if (flags & named.Flag) {
            if (!list.empty()) list += " and ";
            list += named.Name;
        }
    }
    // Any bits outside the table, such as kCommErrorRxOver, add a single UNKNOWN however many
    // there are.
    if (flags & ~known) {
        if (!list.empty()) list += " and ";
        list += "UNKNOWN";
    }
    // Set after the loops, so zero flags give "RX Error: NULL Error: EvtMask = 0".
    if (flags == 0) list = "NULL Error";
    return "RX Error: " + list + ": EvtMask = " + std::to_string(flags);
}

// Each counter is only compared for inequality, so any change between the two readings sets its
// flag.
std::uint32_t LineErrorFlags(const TLineErrorCounts& before, const TLineErrorCounts& after) {
    std::uint32_t flags = 0;
    if (after.Frame != before.Frame) flags |= kCommErrorFrame;
    if (after.Overrun != before.Overrun) flags |= kCommErrorOverrun;
    if (after.Parity != before.Parity) flags |= kCommErrorParity;
    if (after.Break != before.Break) flags |= kCommErrorBreak;
    if (after.BufferOverrun != before.BufferOverrun) flags |= kCommErrorRxOver;
    return flags;
}

}  // namespace lecterna
