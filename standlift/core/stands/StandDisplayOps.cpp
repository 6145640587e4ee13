// The main window's display operations as changes to the stand table, each followed by a
// notice to the display, which draws only from the table.
#include "stands/PollCycle.h"

#include "stands/StandDisplay.h"

namespace lecterna {

namespace {

bool IsStandIndex(int n) { return n >= 0 && n < kStandCount; }

}  // namespace

void PollCycle::SetTargetHeight(int n) {
    if (!IsStandIndex(n)) return;
    TStandRecord& stand = FStands[static_cast<std::size_t>(n)];
    stand.LevelText = std::to_string(stand.TargetHeight);
    FDisplay.ShowTarget(n);
}

// Home's display step: targets show 0 but TargetHeight keeps its value.
void PollCycle::ResetDisplayedTargets() {
    for (int n = 0; n < FStandsDisplayed; ++n) FStands[static_cast<std::size_t>(n)].LevelText = "0";
    FDisplay.ShowTargetsReset();
}

// The target and its Level text stay where they were.
void PollCycle::SetStandOffline(int n) {
    if (!IsStandIndex(n)) return;
    TStandRecord& stand = FStands[static_cast<std::size_t>(n)];
    stand.Online = false;
    stand.ActualHeight = 0;
    stand.DataText = "0";
    FDisplay.ShowOnlineState(n);
}

void PollCycle::ShowStandOnline(int n) {
    if (!IsStandIndex(n)) return;
    FDisplay.ShowOnlineState(n);
}

void PollCycle::SetStandHeights(bool updateLevel) {
    if (updateLevel) {
        for (int n = 0; n < FStandsDisplayed; ++n) {
            TStandRecord& stand = FStands[static_cast<std::size_t>(n)];
            stand.DataText = std::to_string(stand.ActualHeight);
        }
    }
    FDisplay.ShowActualHeights();
}

void PollCycle::SetCurrentSpeaker(const std::string& text) { FDisplay.SetCurrentSpeaker(text); }

}  // namespace lecterna
