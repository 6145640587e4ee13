// The run order take, carried out inside a poll step when PendingCommand holds the run
// order take: every stand in use goes to the current entry's preset, the main window names
// the speaker and the teleprompter is told the name. The request side is in RunOrder.h.
#pragma once

#include "presets/Preset.h"

namespace lecterna {

struct RunOrderState;
class PollCycle;
class TeleprompterLink;
class MessageTable;

struct RunOrderTakeLinks {
    const RunOrderState& RunOrder;  // RunOrderPosition as it is when the step runs
    const PresetTable& Presets;
    PollCycle& Cycle;  // moves the stands and shows the current speaker
    const MessageTable& Messages;
    TeleprompterLink* Teleprompter = nullptr;  // none while the link is not set up
};

// Takes the entry current now, not the one current at the request. When no entry is
// current any more, or the entry names no preset, nothing at all happens.
// RunOrderPosition is never advanced: the operator selects the next row.
void ExecuteRunOrderTake(const RunOrderTakeLinks& links);

}  // namespace lecterna
