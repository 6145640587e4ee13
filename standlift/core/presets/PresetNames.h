// Finding a preset by its name, as a teleprompter poke or a remote names a speaker: the
// first preset whose ID equals the name once both are upper-cased, one character for one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "presets/Preset.h"

namespace lecterna {

using UpperCaseFunction = std::function<std::u16string(std::u16string_view)>;

// Index 0..499 of the first match; -1 when none. Without `upperCase` the names must be equal.
int FindPresetByName(const PresetTable& presets, std::u16string_view name, const UpperCaseFunction& upperCase);

}  // namespace lecterna
