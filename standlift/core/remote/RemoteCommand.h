// The remote's verbs, one set for every door (HTTP, OSC, the venue broker): what a request
// asks of the show, how it goes through the command surface, and the status every door
// answers with. A door only turns its own wire format into a RemoteCommand.
#pragma once

#include <optional>
#include <string>

#include "command/ShowCommands.h"

namespace lecterna {

enum class RemoteVerb { RunOrderTake, RunOrderNext, PresetTake, PresetTakeNamed, Abort };

struct RemoteCommand {
    RemoteVerb Verb = RemoteVerb::Abort;
    std::optional<int> Number;  // the entry or the preset
    std::string Name;           // the preset's name, UTF-8
    friend bool operator==(const RemoteCommand&, const RemoteCommand&) = default;
};

// Puts the command through the command surface as a remote's: an Abort waiting for the
// line is never replaced.
RequestOutcome RunRemoteCommand(const RemoteCommand& command, ShowCommands& commands,
                                CommandSource source = CommandSource::Remote);

// "take run order entry 3", "take preset named \"Chair\"", as the log and the operator's
// window show it.
std::string DescribeRemoteCommand(const RemoteCommand& command);

// The HTTP status of an outcome (202, 404, 409), also what a venue reply carries.
int RemoteOutcomeStatus(RequestOutcome outcome);
// The error text that goes with a status other than 202.
const char* RemoteOutcomeError(RequestOutcome outcome);

}  // namespace lecterna
