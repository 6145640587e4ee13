// The OSC verbs and their argument types, as the remote's contract fixes them.
#include "remote/OscCommand.h"

namespace lecterna {
namespace {

std::string TypeTags(const std::vector<OscArgument>& arguments) {
    std::string tags = ",";
    for (const OscArgument& a : arguments) tags += a.Type;
    return tags;
}

OscRefusal WrongArguments(std::string_view wanted, const std::vector<OscArgument>& arguments) {
    return {false, "wants " + std::string(wanted) + ", got " + TypeTags(arguments)};
}

}  // namespace

OscMapping MapOscMessage(std::string_view address, const std::vector<OscArgument>& arguments) {
    const std::size_t n = arguments.size();
    if (address == kOscRunOrderTake) {
        if (n == 0) return OscCommand{OscVerb::RunOrderTake, std::nullopt, {}};
        if (n == 1 && arguments[0].Type == 'i') return OscCommand{OscVerb::RunOrderTake, arguments[0].Int, {}};
        return WrongArguments("nothing or int32 entry", arguments);
    }
    if (address == kOscRunOrderNext) {
        if (n == 0) return OscCommand{OscVerb::RunOrderNext, std::nullopt, {}};
        return WrongArguments("no arguments", arguments);
    }
    if (address == kOscPresetTake) {
        if (n == 1 && arguments[0].Type == 'i') return OscCommand{OscVerb::PresetTake, arguments[0].Int, {}};
        if (n == 1 && arguments[0].Type == 's')
            return OscCommand{OscVerb::PresetTakeNamed, std::nullopt, arguments[0].Text};
        return WrongArguments("int32 preset or string name", arguments);
    }
    if (address == kOscAbort) {
        if (n == 0) return OscCommand{OscVerb::Abort, std::nullopt, {}};
        return WrongArguments("no arguments", arguments);
    }
    return OscRefusal{true, "unknown address"};
}

RequestOutcome RunOscCommand(const OscCommand& command, ShowCommands& commands) {
    const CommandSource source = CommandSource::Remote;
    switch (command.Verb) {
    case OscVerb::RunOrderTake:
        return commands.TakeRunOrderEntry(command.Number, source);
    case OscVerb::RunOrderNext:
        return commands.TakeNextEntry(source);
    case OscVerb::PresetTake:
        return commands.TakePreset(command.Number.value_or(0), source);
    case OscVerb::PresetTakeNamed:
        return commands.TakePresetNamed(command.Name, source);
    case OscVerb::Abort:
        break;
    }
    return commands.Abort(source);
}

std::string DescribeOscCommand(const OscCommand& command) {
    switch (command.Verb) {
    case OscVerb::RunOrderTake:
        return command.Number ? "take run order entry " + std::to_string(*command.Number)
                              : std::string("take the current run order entry");
    case OscVerb::RunOrderNext:
        return "take the next run order entry";
    case OscVerb::PresetTake:
        return "take preset " + std::to_string(command.Number.value_or(0));
    case OscVerb::PresetTakeNamed:
        return "take preset named \"" + command.Name + "\"";
    case OscVerb::Abort:
        break;
    }
    return "abort";
}

}  // namespace lecterna
