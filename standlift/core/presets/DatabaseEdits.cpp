// Store, load and delete rules of the database window, kept apart from its widgets.
#include "presets/DatabaseEdits.h"

#include <filesystem>
#include <limits>

#include "shell/ProfileFile.h"
#include "shell/TextUtil.h"
#include "stands/PollCycle.h"

namespace lecterna {

std::uint8_t StoredHeight(std::string panelText) {
    RemoveLeadingSpaces(panelText);
    RemoveTrailingSpaces(panelText);
    // Values outside the 32-bit range give 0 rather than wrapping: "0x100000000" gives 0, while
    // "-1" passes through uint32 0xFFFFFFFF and keeps 255.
    const auto value = ParseProfileInteger(panelText, IntegerForms::DecimalOrHex0xOrDollar);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(*value) & 0xFFu);
}

void StorePreset(TPreset& preset, const StandTable& stands, bool fromTarget, std::u16string name) {
    for (std::size_t k = 0; k < kPresetHeightCount; ++k) {
        // Index k always runs over all eight stands; fromTarget only picks which text of stand k
        // is read.
        preset.Heights[k] = StoredHeight(fromTarget ? stands[k].LevelText : stands[k].DataText);
    }
    RemoveLeadingSpaces(name);
    RemoveTrailingSpaces(name);
    preset.ID = std::move(name);
}

void LoadPresetLevels(const TPreset& preset, StandTable& stands) {
    // The uint8_t is promoted to int here, so 44 is written as the text "44", not as a character.
    for (std::size_t k = 0; k < kPresetHeightCount; ++k) stands[k].LevelText = std::to_string(preset.Heights[k]);
}

void LoadPresetTargets(const TPreset& preset, PollCycle& cycle) {
    cycle.MoveStandsTo(preset.Heights, {.AllStands = true, .Send = false, .ShowAsActual = false});
}

DeleteKeyAction ClassifyDeleteKey(bool shift, bool ctrl, bool alt) {
    if (ctrl && !shift && !alt) return DeleteKeyAction::ClearAll;
    // Combinations not listed, such as Ctrl+Alt, Shift+Alt or all three, fall through to
    // DeletePreset along with no modifier.
    if ((alt && !shift && !ctrl) || (shift && !ctrl && !alt) || (ctrl && shift && !alt)) {
        return DeleteKeyAction::Nothing;
    }
    return DeleteKeyAction::DeletePreset;
}

std::string DatabaseCaption(const std::string& databaseFileName) {
    // stem() drops the folder and the last extension: "/data/show.ini" gives "Database: show".
    return "Database: " + std::filesystem::path(databaseFileName).stem().string();
}

}  // namespace lecterna
