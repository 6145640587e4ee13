// Run order take: heights first, stand by stand, then the speaker panel and the teleprompter.
#include "runorder/RunOrderTake.h"

#include "link/TeleprompterLink.h"
#include "runorder/RunOrder.h"
#include "shell/MessageNumbers.h"
#include "shell/MessageTable.h"
#include "shell/TextCodec.h"
#include "stands/PollCycle.h"

#include <string>

namespace lecterna {

void ExecuteRunOrderTake(const RunOrderTakeLinks& links) {
    const std::optional<int> presetIndex = RunOrderTakePresetIndex(links.RunOrder);
    if (!presetIndex) return;
    const TPreset& preset = links.Presets[static_cast<std::size_t>(*presetIndex)];

    // Unlike the database take, each height also shows in the stand's Data panel at once.
    links.Cycle.MoveStandsTo(preset.Heights, {.AllStands = false, .Send = true, .ShowAsActual = true});

    const std::string id = Utf16ToUtf8(preset.ID);
    links.Cycle.SetCurrentSpeaker(std::to_string(links.RunOrder.RunOrderPosition) + " : " + id);
    // Every run order take tells the teleprompter; whether the link is open is its own affair.
    if (links.Teleprompter != nullptr) links.Teleprompter->DdeSend(links.Messages[msg::kSpeakerTaken] + " " + id);
}

}  // namespace lecterna
