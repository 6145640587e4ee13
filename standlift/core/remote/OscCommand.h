// The OSC verbs of the remote control, without a codec and without sockets: an address with
// its typed arguments becomes one remote command, or a refusal that says why. An Abort is
// obeyed whatever its arguments: a desk's generic button sends one, and an Abort is never
// dropped for it. Addresses are matched as written; OSC patterns ("/lecterna/*") are not expanded,
// so no packet can name more than one command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "remote/RemoteCommand.h"

namespace lecterna {

inline constexpr std::string_view kOscRunOrderTake = "/lecterna/runorder/take";
inline constexpr std::string_view kOscRunOrderNext = "/lecterna/runorder/next";
inline constexpr std::string_view kOscPresetTake = "/lecterna/preset/take";
inline constexpr std::string_view kOscAbort = "/lecterna/abort";
// Feedback.
inline constexpr std::string_view kOscSpeaker = "/lecterna/speaker";
inline constexpr std::string_view kOscStandPrefix = "/lecterna/stand/";

// One argument as the packet typed it: 'i' int32, 's' string, any other tag kept only for
// the refusal's text.
struct OscArgument {
    char Type = 0;
    std::int32_t Int = 0;
    std::string Text;
};

// Why a message names no command.
struct OscRefusal {
    bool UnknownAddress = false;  // else: the address is known, its arguments are wrong
    std::string Why;              // "unknown address", "wants int32 preset or string name, got ,f"
    friend bool operator==(const OscRefusal&, const OscRefusal&) = default;
};
using OscMapping = std::variant<RemoteCommand, OscRefusal>;

OscMapping MapOscMessage(std::string_view address, const std::vector<OscArgument>& arguments);

}  // namespace lecterna
