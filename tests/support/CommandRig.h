// The command surface over a real poll cycle with the recording links of CycleFakes.h: the
// show's state (presets, run order, database selection) is the rig's own, and the cycle
// draws through a display tap, as the program wires it.
#pragma once

#include <string>

#include "CycleFakes.h"
#include "command/DisplayTap.h"
#include "command/ShowCommands.h"
#include "shell/MessageTable.h"

namespace lecterna::test {

struct CommandRig {
    explicit CommandRig(UpperCaseFunction upperCase = nullptr)
        : commands{{cycle, runOrder, database, presets, messages, tap, std::move(upperCase)}} {}

    CallLog log;
    RecordingLink port{log};
    ManualTimer timer{log};
    RecordingDisplay display{log};
    ScriptedPrompt prompt;
    ScriptedPump pump{log};
    MessageTable messages;
    PresetTable presets{};
    RunOrderState runOrder;
    DatabaseState database;
    DisplayTap tap{display};
    PollCycle cycle{{port, timer, tap, commands, prompt, pump, [] { return std::string("x"); }}};
    ShowCommands commands;
};

}  // namespace lecterna::test
