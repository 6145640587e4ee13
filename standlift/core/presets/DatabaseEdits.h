// The database window's edits of the preset table, without the window: storing the
// stands' shown heights under a name, loading a preset into the target fields or the
// targets, the Delete key's modifier rules and the window caption.
#pragma once

#include <cstdint>
#include <string>

#include "presets/DatabaseState.h"
#include "presets/Preset.h"
#include "stands/StandTable.h"

namespace lecterna {

class PollCycle;

// A height as typed in a stand panel: blanks (U+0020) at both ends are ignored; a text
// that is not a 32-bit integer (decimal, "0x" or "$" hexadecimal) gives 0; only the low
// 8 bits are kept, so 300 gives 44 and -1 gives 255.
std::uint8_t StoredHeight(std::string panelText);

// Store: the heights of all eight stands as shown, the target (Level) texts when
// `fromTarget`, else the actual (Data) texts, whatever the number of stands in use; the
// ID is `name` without blanks at either end, and may become empty.
void StorePreset(TPreset& preset, const StandTable& stands, bool fromTarget, std::u16string name);

// Writes the preset's heights as decimal text into the Level texts of all eight stands.
// Targets, glasses and the stands themselves are left alone: a later Take sends the texts.
void LoadPresetLevels(const TPreset& preset, StandTable& stands);

// Load: the target of every stand, in use or not, becomes the preset's height and is
// shown; nothing is sent.
void LoadPresetTargets(const TPreset& preset, PollCycle& cycle);

// The Delete key in the grid, by the modifier keys held.
enum class DeleteKeyAction {
    DeletePreset,  // none, or a combination not listed below
    ClearAll,      // Ctrl alone
    Nothing,       // Alt alone, Shift alone, Ctrl+Shift
};
DeleteKeyAction ClassifyDeleteKey(bool shift, bool ctrl, bool alt);

// "Database: " and the database file's name without folder and extension.
std::string DatabaseCaption(const std::string& databaseFileName);

}  // namespace lecterna
