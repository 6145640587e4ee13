// The database take as the poll step carries it out.
#include "presets/DatabaseTake.h"

#include "link/TeleprompterLink.h"
#include "presets/DatabaseEdits.h"
#include "shell/MessageTable.h"
#include "shell/TextCodec.h"
#include "stands/PollCycle.h"
#include "stands/StandDisplay.h"

namespace lecterna {

namespace {

// Message 17 announces the speaker to the teleprompter.
constexpr int kSpeakerTakenMessage = 17;

}  // namespace

void ExecuteDatabaseTake(bool local, int databaseRow, const DatabaseTakeLinks& links) {
    if (!IsPresetRow(databaseRow)) return;
    const TPreset& preset = links.Presets[static_cast<std::size_t>(databaseRow - 1)];

    // Only the stands in use move; the others keep their targets.
    const int displayed = links.Cycle.StandsDisplayed();
    for (int i = 0; i < displayed && i < kPresetHeightCount; ++i) {
        links.Cycle.Stands()[static_cast<std::size_t>(i)].TargetHeight = preset.Heights[static_cast<std::size_t>(i)];
        links.Cycle.SetTargetHeight(i);
        links.Cycle.SendHeightCommand(i);
    }

    const std::string id = Utf16ToUtf8(preset.ID);
    links.Display.SetCurrentSpeaker(id);
    if (local && links.Teleprompter != nullptr) {
        links.Teleprompter->DdeSend(links.Messages[kSpeakerTakenMessage] + " " + id);
    }
}

}  // namespace lecterna
