// Helpers for the preset database tests: building database texts and tables.
#pragma once

#include "presets/Preset.h"

#include <string>

namespace lecterna::test {

// One preset's section as the program writes it.
inline std::string PresetSection(int index, const TPreset& preset, const std::string& utf8Id) {
    std::string text = "[Preset" + std::to_string(index) + "]\r\n";
    for (int k = 0; k < kPresetHeightCount; ++k) {
        text += "P" + std::to_string(k) + "=" + std::to_string(preset.Heights[k]) + "\r\n";
    }
    return text + "ID=" + utf8Id + "\r\n";
}

inline TPreset MakePreset(std::initializer_list<int> heights, std::u16string id) {
    TPreset preset;
    int k = 0;
    for (int h : heights) preset.Heights[k++] = static_cast<std::uint8_t>(h);
    preset.ID = std::move(id);
    return preset;
}

}  // namespace lecterna::test
