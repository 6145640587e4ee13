// The database take: move every stand in use to the selected preset's heights, show the
// preset's name as the current speaker and, for a take made here, tell the teleprompter.
// Runs inside a poll step (pending command 6 or 7), never from a button handler.
#pragma once

#include "presets/DatabaseState.h"
#include "presets/Preset.h"

namespace lecterna {

class MessageTable;
class PollCycle;
class TeleprompterLink;

struct DatabaseTakeLinks {
    const DatabaseState& Database;  // DatabaseRow as it is when the step runs
    const PresetTable& Presets;
    PollCycle& Cycle;  // moves the stands and shows the current speaker
    const MessageTable& Messages;
    TeleprompterLink* Teleprompter = nullptr;  // none while the link is not set up
};

// Takes the preset of the row selected now: a DatabaseRow outside 1..500 takes nothing.
// `local` is true for the database window's own Take and false for a selection made by the
// teleprompter, which needs no answer.
void ExecuteDatabaseTake(bool local, const DatabaseTakeLinks& links);

}  // namespace lecterna
