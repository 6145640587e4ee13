// What a run order entry names. An entry should be the decimal index of a preset, but an
// edited file or settings file, or a foreign drag source, can put anything there; the grid,
// the take and the printed report all decide through these two functions.
#pragma once

#include "presets/Preset.h"

#include <optional>
#include <string>
#include <string_view>

namespace lecterna {

// The preset an entry names: set only for an optional sign and decimal digits (nothing
// else, not even blanks) whose value is 0..499. Anything else names no preset, so a take
// of it reads nothing and sends nothing.
std::optional<int> RunOrderPresetIndex(std::string_view entry);

// The identifier shown and printed for an entry: the named preset's ID; for text that is
// not a number, the ID of preset 0 (the grid has always shown it so); for a number outside
// 0..499, an empty text, since no preset is named.
std::u16string RunOrderEntryIdentifier(std::string_view entry, const PresetTable& table);

}  // namespace lecterna
