// One stored preset and the fixed table of 500 that the windows, the run order, the
// teleprompter link and the reports share. Plain data: the file rules live in PresetDatabase.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lecterna {

inline constexpr int kPresetCount = 500;
inline constexpr int kPresetHeightCount = 8;
inline constexpr char16_t kEmptyPresetId[] = u"No Name";

struct TPreset {
    // Element k is the height of stand k + 1, in height units.
    std::array<std::uint8_t, kPresetHeightCount> Heights{};
    // Normally the speaker's name; the teleprompter selects presets by it.
    std::u16string ID = kEmptyPresetId;

    friend bool operator==(const TPreset&, const TPreset&) = default;
};

// Every entry always exists; a free one is simply the empty preset (the default value).
using PresetTable = std::array<TPreset, kPresetCount>;

}  // namespace lecterna
