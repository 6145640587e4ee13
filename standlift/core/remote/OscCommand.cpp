// The OSC verbs and their argument types, as the remote's contract fixes them.
#include "remote/OscCommand.h"

namespace lecterna {
namespace {

// The type tags as a refusal names them; a packet of ten thousand tags gives a short line.
std::string TypeTags(const std::vector<OscArgument>& arguments) {
    // At most 16 tags are shown, followed by "..." when there are more; a tag outside printable
    // ASCII is shown as '?'.
    constexpr std::size_t kShown = 16;
    std::string tags = ",";
    for (std::size_t i = 0; i < arguments.size() && i < kShown; ++i) {
        const char t = arguments[i].Type;
        tags += (t >= 0x20 && t < 0x7f) ? t : '?';
    }
    if (arguments.size() > kShown) tags += "...";
    return tags;
}

OscRefusal WrongArguments(std::string_view wanted, const std::vector<OscArgument>& arguments) {
    return {false, "wants " + std::string(wanted) + ", got " + TypeTags(arguments)};
}

}  // namespace

// Each known address checks its own argument count and types. A known address with other arguments
// gives a refusal whose UnknownAddress is false and whose text names what was wanted, for example
// "wants no arguments, got ,i".
OscMapping MapOscMessage(std::string_view address, const std::vector<OscArgument>& arguments) {
    const std::size_t n = arguments.size();
    if (address == kOscRunOrderTake) {
        if (n == 0) return RemoteCommand{RemoteVerb::RunOrderTake, std::nullopt, {}};
        // The entry number is passed on as sent, sign included; no range is checked here.
        if (n == 1 && arguments[0].Type == 'i') return RemoteCommand{RemoteVerb::RunOrderTake, arguments[0].Int, {}};
        return WrongArguments("nothing or int32 entry", arguments);
    }
    if (address == kOscRunOrderNext) {
        if (n == 0) return RemoteCommand{RemoteVerb::RunOrderNext, std::nullopt, {}};
        return WrongArguments("no arguments", arguments);
    }
    if (address == kOscPresetTake) {
        if (n == 1 && arguments[0].Type == 'i') return RemoteCommand{RemoteVerb::PresetTake, arguments[0].Int, {}};
        // A single string selects the named form: no number, and the string carried as the name.
        if (n == 1 && arguments[0].Type == 's')
            return RemoteCommand{RemoteVerb::PresetTakeNamed, std::nullopt, arguments[0].Text};
        return WrongArguments("int32 preset or string name", arguments);
    }
    if (address == kOscAbort) return RemoteCommand{RemoteVerb::Abort, std::nullopt, {}};
    return OscRefusal{true, "unknown address"};
}

}  // namespace lecterna
