// Run order take: heights first, stand by stand, then the speaker panel and the teleprompter.
#include "runorder/RunOrderTake.h"

#include "link/TeleprompterLink.h"
#include "runorder/RunOrder.h"
#include "shell/MessageTable.h"
#include "shell/TextCodec.h"
#include "stands/PollCycle.h"
#include "stands/StandDisplay.h"

#include <string>

namespace lecterna {
namespace {

constexpr int kTakeMessage = 17;

}  // namespace

void ExecuteRunOrderTake(const RunOrderTakeLinks& links) {
    const std::optional<int> presetIndex = RunOrderTakePresetIndex(links.RunOrder);
    if (!presetIndex) return;
    const TPreset& preset = links.Presets[static_cast<std::size_t>(*presetIndex)];

    PollCycle& cycle = links.Cycle;
    const int displayed = cycle.StandsDisplayed();
    for (int s = 0; s < displayed && s < kPresetHeightCount; ++s) {
        const int h = preset.Heights[static_cast<std::size_t>(s)];
        TStandRecord& stand = cycle.Stands()[static_cast<std::size_t>(s)];
        // Shown at once; the stand's next height report overwrites it.
        stand.DataText = std::to_string(h);
        links.Display.ShowActualHeights();
        stand.TargetHeight = h;
        // The frame for this stand goes out before the next stand is handled.
        cycle.SetTargetHeight(s);
        cycle.SendHeightCommand(s);
    }

    const std::string id = Utf16ToUtf8(preset.ID);
    links.Display.SetCurrentSpeaker(std::to_string(links.RunOrder.RunOrderPosition) + " : " + id);
    // Every run order take tells the teleprompter; whether the link is open is its own affair.
    if (links.Teleprompter != nullptr) links.Teleprompter->DdeSend(links.Messages[kTakeMessage] + " " + id);
}

}  // namespace lecterna
