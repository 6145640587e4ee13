// The database take as the poll step carries it out.
#include "presets/DatabaseTake.h"

#include "link/TeleprompterLink.h"
#include "shell/MessageNumbers.h"
#include "shell/MessageTable.h"
#include "shell/TextCodec.h"
#include "stands/PollCycle.h"

namespace lecterna {

void ExecuteDatabaseTake(bool local, const DatabaseTakeLinks& links) {
    const int row = links.Database.DatabaseRow;
    if (!IsPresetRow(row)) return;
    const TPreset& preset = links.Presets[static_cast<std::size_t>(row - 1)];

    // Only the stands in use move; the others keep their targets.
    links.Cycle.MoveStandsTo(preset.Heights, {.AllStands = false, .Send = true, .ShowAsActual = false});

    const std::string id = Utf16ToUtf8(preset.ID);
    links.Cycle.SetCurrentSpeaker(id);
    if (local && links.Teleprompter != nullptr) {
        links.Teleprompter->DdeSend(links.Messages[msg::kSpeakerTaken] + " " + id);
    }
}

}  // namespace lecterna
