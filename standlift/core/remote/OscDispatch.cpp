// oscpack's decoder behind the allow-list. oscpack reports a malformed packet by throwing;
// every exception ends at this file's edge as a dropped packet.
#include "remote/OscDispatch.h"

#include "remote/OscCommand.h"
#include "shell/CoreLog.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <chrono>
#include <cstring>

namespace lecterna {
namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A sender's text in the log: printable ASCII only, and short.
std::string Printable(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text.substr(0, limit)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace

std::uint64_t OscTimeTagNow() {
    using namespace std::chrono;
    constexpr std::uint64_t kNtpEpochOffset = 2'208'988'800ULL;  // 1900 to 1970
    const auto since = system_clock::now().time_since_epoch();
    const auto seconds = duration_cast<std::chrono::seconds>(since);
    const auto fraction = duration_cast<nanoseconds>(since - seconds).count();
    return ((static_cast<std::uint64_t>(seconds.count()) + kNtpEpochOffset) << 32) |
           ((static_cast<std::uint64_t>(fraction) << 32) / 1'000'000'000ULL);
}

OscDispatch::OscDispatch(std::function<std::int64_t()> steadyMs, std::function<std::uint64_t()> timeTagNow)
    : FNow(steadyMs ? std::move(steadyMs) : SteadyMs),
      FTimeTagNow(timeTagNow ? std::move(timeTagNow) : OscTimeTagNow) {}

OscDrop OscDispatch::Drop(OscDrop why, const char* kind, const OscSender& sender, const std::string& detail) {
    if (FLog.Admit(kind, FNow()))
        CoreLog(CoreLogArea::Remote, "OSC from " + sender.Text + " dropped: " + detail, CoreLogLevel::Info);
    return why;
}

OscDrop OscDispatch::Handle(const void* data, std::size_t size, const OscSender& sender,
                            std::vector<RemoteCommand>& commands) {
    if (!FAllow.Allows(sender.Address))
        return Drop(OscDrop::NotAllowed, "not allowed", sender, "the sender is not in OSC Allow");
    return Element(static_cast<const char*>(data), size, 0, sender, commands);
}

OscDrop OscDispatch::Element(const char* data, std::size_t size, int depth, const OscSender& sender,
                             std::vector<RemoteCommand>& commands) {
    try {
        if (size == 0 || size > 0x7ffffffc) throw osc::MalformedPacketException("no packet");
        const osc::ReceivedPacket packet(data, size);
        if (packet.IsBundle()) {
            const osc::ReceivedBundle bundle(packet);
            const std::uint64_t when = bundle.TimeTag();
            if (when != kOscImmediately && when > FTimeTagNow())
                return Drop(OscDrop::TimedBundle, "timed bundle", sender,
                            "a bundle timed for later (send it timed \"immediately\")");
            if (depth >= kOscMaxBundleDepth)
                return Drop(OscDrop::Malformed, "malformed", sender, "bundles nested too deep");
            for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
                const OscDrop inner =
                    Element(e->Contents(), static_cast<std::size_t>(e->Size()), depth + 1, sender, commands);
                if (inner != OscDrop::None) return inner;
            }
            return OscDrop::None;
        }
        const osc::ReceivedMessage message(packet);
        std::vector<OscArgument> arguments;
        arguments.reserve(message.ArgumentCount());
        for (auto a = message.ArgumentsBegin(); a != message.ArgumentsEnd(); ++a) {
            OscArgument argument;
            argument.Type = a->TypeTag();
            if (a->IsInt32()) argument.Int = a->AsInt32Unchecked();
            if (a->IsString()) argument.Text = a->AsStringUnchecked();
            arguments.push_back(std::move(argument));
        }
        const std::string_view address = message.AddressPattern();
        OscMapping mapping = MapOscMessage(address, arguments);
        if (const auto* refusal = std::get_if<OscRefusal>(&mapping)) {
            const bool unknown = refusal->UnknownAddress;
            return Drop(unknown ? OscDrop::UnknownAddress : OscDrop::WrongArguments,
                        unknown ? "unknown address" : "wrong arguments", sender,
                        Printable(address, 60) + ": " + Printable(refusal->Why, 60));
        }
        commands.push_back(std::move(std::get<RemoteCommand>(mapping)));
        return OscDrop::None;
    } catch (const osc::Exception& e) {
        return Drop(OscDrop::Malformed, "malformed", sender, std::string("malformed, ") + Printable(e.what(), 60));
    }
}

bool OscDispatch::FlushLog() {
    for (const LogThrottle::Held& held : FLog.Flush(FNow()))
        CoreLog(CoreLogArea::Remote,
                "OSC: " + std::to_string(held.Count) + " more lines of the kind \"" + held.Kind + "\" not written",
                CoreLogLevel::Info);
    return FLog.Holding();
}

}  // namespace lecterna
