// oscpack's decoder behind the allow-list. oscpack reports a malformed packet by throwing;
// every exception ends at this file's edge as a dropped packet.
#include "remote/OscDispatch.h"

#include "remote/OscCommand.h"
#include "remote/SteadyClock.h"
#include "shell/CoreLog.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <chrono>
#include <cstring>

namespace lecterna {
namespace {

// A sender's text in the log: printable ASCII only, and short.
std::string Printable(std::string_view text, std::size_t limit) {
    // Keeps at most `limit` characters, shows each one outside printable ASCII as '?', and adds
    // "..." when the text was cut.
    std::string out;
    for (char c : text.substr(0, limit)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > limit) out += "...";
    return out;
}

// The length of the zero-terminated, zero-padded string at `at`; 0 when it has no end or its
// padding runs past `size`.
std::size_t PaddedString(const char* data, std::size_t size, std::size_t at) {
    // memchr searches only from `at` to the packet's end, so a missing terminator never reads past
    // it. The length counts the terminator and is rounded up to four: "/ab" gives 4, "/abc" gives
    // 8.
    const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    if (end == nullptr) return 0;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - (data + at)) + 1;
    const std::size_t padded = (length + 3) / 4 * 4;
    return at + padded <= size ? padded : 0;
}

std::uint32_t BigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

// Walks a message's layout before oscpack reads it: oscpack 1.1.0 trusts a blob's length and
// reads far past the packet for one near 4 GiB. Nothing when every part lies inside the packet.
const char* MessageLayoutFault(const char* data, std::size_t size) {
    const std::size_t address = PaddedString(data, size, 0);
    if (address == 0) return "an address without its end";
    if (address >= size) return nullptr;  // no type tags: oscpack reads none
    if (data[address] != ',') return "no type tags";
    const std::size_t tagsLength = PaddedString(data, size, address);
    if (tagsLength == 0) return "type tags without their end";
    std::size_t at = address + tagsLength;
    // The tag string's end was already found inside the packet by PaddedString, so this loop stops
    // there. `at` never passes `size`, since each step below checks its length first, so `size -
    // at` cannot wrap.
    for (const char* tag = data + address + 1; *tag != '\0'; ++tag) {
        std::size_t need = 0;
        switch (*tag) {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
            need = 4;
            break;
        case 'h':
        case 't':
        case 'd':
            need = 8;
            break;
        case 's':
        case 'S': {
            const std::size_t text = PaddedString(data, size, at);
            if (text == 0) return "a string argument without its end";
            at += text;
            continue;
        }
        case 'b': {
            if (size - at < 4) return "a blob's length past the end";
            // The length is widened to 64 bits before rounding, so a length near 4 GiB cannot wrap
            // to a small one; a length of 5 rounds to 8.
            const std::uint64_t length = BigEndian32(data + at);
            const std::uint64_t padded = (length + 3) / 4 * 4;
            if (padded > size - at - 4) return "a blob longer than the packet";
            at += 4 + static_cast<std::size_t>(padded);
            continue;
        }
        case 'T':
        case 'F':
        case 'N':
        case 'I':
        case '[':
        case ']':
            continue;
        // A tag this walk does not know is refused here, so oscpack never reads an argument whose
        // size was not checked.
        default:
            return "an unknown type tag";
        }
        if (size - at < need) return "an argument past the end";
        at += need;
    }
    return nullptr;
}

// The same for a bundle's frame: its time tag, then elements each with a length that fits.
const char* BundleLayoutFault(const char* data, std::size_t size) {
    // The 16 bytes are the eight of "#bundle" with its terminator and the eight of the time tag;
    // each element then is a four-byte length followed by that many bytes.
    if (size < 16) return "a bundle without its time tag";
    for (std::size_t at = 16; at < size;) {
        if (size - at < 4) return "a bundle element's length past the end";
        const std::uint32_t length = BigEndian32(data + at);
        // Only the element's frame is checked here; its contents are walked again as a message or
        // bundle of their own when Element follows it.
        if (length == 0 || length % 4 != 0 || length > size - at - 4) return "a bundle element of a wrong length";
        at += 4 + length;
    }
    return nullptr;
}

}  // namespace

std::uint64_t OscTimeTagNow() {
    using namespace std::chrono;
    constexpr std::uint64_t kNtpEpochOffset = 2'208'988'800ULL;  // 1900 to 1970
    const auto since = system_clock::now().time_since_epoch();
    const auto seconds = duration_cast<std::chrono::seconds>(since);
    const auto fraction = duration_cast<nanoseconds>(since - seconds).count();
    // The fraction is below one second, so shifting it 32 places cannot overflow; 500,000,000 ns
    // becomes 2^31, half of the low word.
    return ((static_cast<std::uint64_t>(seconds.count()) + kNtpEpochOffset) << 32) |
           ((static_cast<std::uint64_t>(fraction) << 32) / 1'000'000'000ULL);
}

// A null function falls back to SteadyClockMs or OscTimeTagNow.
OscDispatch::OscDispatch(std::function<std::int64_t()> steadyMs, std::function<std::uint64_t()> timeTagNow)
    : FNow(steadyMs ? std::move(steadyMs) : SteadyClockMs),
      FTimeTagNow(timeTagNow ? std::move(timeTagNow) : OscTimeTagNow) {}

OscDrop OscDispatch::Drop(OscDrop why, const char* kind, const OscSender& sender, const std::string& detail) {
    // Each kind is one of a few fixed strings, never the sender, which keeps the throttle's table
    // bounded; the drop is returned whether or not the line is written.
    if (FLog.Admit(kind, FNow()))
        CoreLog(CoreLogArea::Remote, "OSC from " + sender.Text + " dropped: " + detail, CoreLogLevel::Info);
    return why;
}

OscDrop OscDispatch::Handle(const void* data, std::size_t size, const OscSender& sender,
                            std::vector<RemoteCommand>& commands) {
    // Checked before any byte is read, so a sender outside the list costs no decoding.
    if (!FAllow.Allows(sender.Address))
        return Drop(OscDrop::NotAllowed, "not allowed", sender, "the sender is not in OSC Allow");
    return Element(static_cast<const char*>(data), size, 0, sender, commands);
}

OscDrop OscDispatch::Element(const char* data, std::size_t size, int depth, const OscSender& sender,
                             std::vector<RemoteCommand>& commands) {
    try {
        // Size limits are raised as oscpack's own exception so that the catch below logs them like
        // any other malformed packet.
        if (size == 0 || size > 0x7ffffffc || size % 4 != 0) throw osc::MalformedPacketException("no packet");
        static constexpr char kBundle[] = "#bundle";
        // sizeof counts the terminator, so the comparison needs "#bundle" followed by a zero byte.
        const bool bundle = size >= sizeof kBundle && std::memcmp(data, kBundle, sizeof kBundle) == 0;
        if (const char* fault = bundle ? BundleLayoutFault(data, size) : MessageLayoutFault(data, size))
            throw osc::MalformedPacketException(fault);
        const osc::ReceivedPacket packet(data, size);
        if (packet.IsBundle()) {
            const osc::ReceivedBundle bundle(packet);
            const std::uint64_t when = bundle.TimeTag();
            // A time tag at or before now counts as immediate. A later one drops the whole bundle
            // before any of its messages is read, so none of them gives a command.
            if (when != kOscImmediately && when > FTimeTagNow())
                return Drop(OscDrop::TimedBundle, "timed bundle", sender,
                            "a bundle timed for later (send it timed \"immediately\")");
            // The outer packet has depth 0, so bundles at depths 0 to 3 are opened and one at
            // depth 4 is dropped as malformed.
            if (depth >= kOscMaxBundleDepth)
                return Drop(OscDrop::Malformed, "malformed", sender, "bundles nested too deep");
            for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
                const OscDrop inner =
                    Element(e->Contents(), static_cast<std::size_t>(e->Size()), depth + 1, sender, commands);
                // The first failing element ends the walk; commands from earlier elements stay in
                // `commands`.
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
            // Only int32 and string values are copied; other arguments keep just their tag, which
            // MapOscMessage uses only to name them in a refusal.
            if (a->IsInt32()) argument.Int = a->AsInt32Unchecked();
            if (a->IsString()) argument.Text = a->AsStringUnchecked();
            arguments.push_back(std::move(argument));
        }
        const std::string_view address = message.AddressPattern();
        OscMapping mapping = MapOscMessage(address, arguments);
        // Both the address and the refusal's text are cut to 60 printable characters for the log.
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
    // The result tells the caller whether FlushLog must be called again after the next window
    // ends.
    return FLog.Holding();
}

}  // namespace lecterna
