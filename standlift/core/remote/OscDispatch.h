// One OSC datagram in, the commands it names out, without a socket: the sender is checked
// against the allow-list before any byte of the packet is read, oscpack decodes it, a
// bundle timed "immediately" (or in the past) gives its messages in order and a future-dated
// one is refused whole, and each message's address and arguments become a remote command.
// Everything dropped is logged under the remote's area with the sender, on one short line,
// a few lines of each kind a second: a flood is counted, not written out line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "remote/LogThrottle.h"
#include "remote/OscAllowList.h"
#include "remote/RemoteCommand.h"

namespace lecterna {

struct OscSender {
    IpAddress Address;
    std::string Text;  // "192.0.2.7:53000", as the log shows it
};

enum class OscDrop { None, NotAllowed, TimedBundle, Malformed, UnknownAddress, WrongArguments };

// The OSC time tag "immediately".
inline constexpr std::uint64_t kOscImmediately = 1;
// Bundles inside bundles are followed this deep, no deeper.
inline constexpr int kOscMaxBundleDepth = 4;

// Now as an OSC (NTP) time tag: seconds since 1900 in the high half, the fraction below.
std::uint64_t OscTimeTagNow();

class OscDispatch {
public:
    // `steadyMs` times the log's windows, `timeTagNow` tells a bundle's time from the future.
    explicit OscDispatch(std::function<std::int64_t()> steadyMs = nullptr,
                         std::function<std::uint64_t()> timeTagNow = nullptr);

    void SetAllowList(OscAllowList list) { FAllow = std::move(list); }
    const OscAllowList& AllowList() const { return FAllow; }

    // The commands the datagram names, in order, appended to `commands`. OscDrop::None when
    // every message named one; otherwise why the first was dropped (a bundle's good messages
    // before a bad one still count, as the desk sent them in that order).
    OscDrop Handle(const void* data, std::size_t size, const OscSender& sender, std::vector<RemoteCommand>& commands);

    // Writes the counts of lines held back whose window has ended; true while more wait.
    bool FlushLog();

private:
    OscDrop Drop(OscDrop why, const char* kind, const OscSender& sender, const std::string& detail);
    OscDrop Element(const char* data, std::size_t size, int depth, const OscSender& sender,
                    std::vector<RemoteCommand>& commands);

    std::function<std::int64_t()> FNow;
    std::function<std::uint64_t()> FTimeTagNow;
    OscAllowList FAllow;
    LogThrottle FLog;
};

}  // namespace lecterna
