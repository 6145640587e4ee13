// The database take: move every stand in use to the selected preset's heights, show the
// preset's name as the current speaker and, for a take made here, tell the teleprompter.
// Runs inside a poll step (pending command 6 or 7), never from a button handler.
#pragma once

#include "presets/Preset.h"

namespace lecterna {

class MessageTable;
class PollCycle;
class StandDisplay;
class TeleprompterLink;

struct DatabaseTakeLinks {
    const PresetTable& Presets;
    PollCycle& Cycle;
    StandDisplay& Display;
    const MessageTable& Messages;
    TeleprompterLink* Teleprompter = nullptr;  // none while the link is not set up
};

// `databaseRow` is the database grid's selected row: 1..500 selects preset row − 1, any
// other value takes nothing. `local` is true for the database window's own Take and false
// for a selection made by the teleprompter, which needs no answer.
void ExecuteDatabaseTake(bool local, int databaseRow, const DatabaseTakeLinks& links);

}  // namespace lecterna
