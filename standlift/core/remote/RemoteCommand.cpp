// Every door's commands reach the show through here.
#include "remote/RemoteCommand.h"

namespace lecterna {

// Each verb becomes one ShowCommands call with the caller's source. Abort, and any value outside
// the listed verbs, falls through to Abort. An absent number for PresetTake asks for preset 0; for
// RunOrderTake the optional number is passed on as it is.
RequestOutcome RunRemoteCommand(const RemoteCommand& command, ShowCommands& commands, CommandSource source) {
    switch (command.Verb) {
    case RemoteVerb::RunOrderTake:
        return commands.TakeRunOrderEntry(command.Number, source);
    case RemoteVerb::RunOrderNext:
        return commands.TakeNextEntry(source);
    case RemoteVerb::PresetTake:
        return commands.TakePreset(command.Number.value_or(0), source);
    case RemoteVerb::PresetTakeNamed:
        return commands.TakePresetNamed(command.Name, source);
    case RemoteVerb::Abort:
        break;
    }
    return commands.Abort(source);
}

// Mirrors RunRemoteCommand's mapping. Example: RunOrderTake with no number reads "take the current
// run order entry". Abort, and any unlisted value, reads "abort".
std::string DescribeRemoteCommand(const RemoteCommand& command) {
    switch (command.Verb) {
    case RemoteVerb::RunOrderTake:
        return command.Number ? "take run order entry " + std::to_string(*command.Number)
                              : std::string("take the current run order entry");
    case RemoteVerb::RunOrderNext:
        return "take the next run order entry";
    case RemoteVerb::PresetTake:
        return "take preset " + std::to_string(command.Number.value_or(0));
    case RemoteVerb::PresetTakeNamed:
        return "take preset named \"" + command.Name + "\"";
    case RemoteVerb::Abort:
        break;
    }
    return "abort";
}

// Accepted gives 202, a missing entry or preset gives 404, and Refused or any other value gives
// 409.
int RemoteOutcomeStatus(RequestOutcome outcome) {
    switch (outcome) {
    case RequestOutcome::Accepted:
        return 202;
    case RequestOutcome::NoSuchEntry:
    case RequestOutcome::NoSuchPreset:
        return 404;
    case RequestOutcome::Refused:
        break;
    }
    return 409;
}

// Pairs with RemoteOutcomeStatus: Accepted has no error text, and every other outcome has the text
// for its status.
const char* RemoteOutcomeError(RequestOutcome outcome) {
    switch (outcome) {
    case RequestOutcome::Accepted:
        return "";
    case RequestOutcome::NoSuchEntry:
        return "no such run order entry";
    case RequestOutcome::NoSuchPreset:
        return "no such preset";
    case RequestOutcome::Refused:
        break;
    }
    return "refused: the stands are off line, or an Abort is waiting";
}

}  // namespace lecterna
