/*
 * Returns the index of the first preset whose ID equals name, with both upper-cased first when
 * upperCase is set; -1 when none matches.
 */
#include "presets/PresetNames.h"

namespace lecterna {

int FindPresetByName(const PresetTable& presets, std::u16string_view name, const UpperCaseFunction& upperCase) {
    const std::u16string wanted = upperCase ? upperCase(name) : std::u16string(name);
    for (int i = 0; i < kPresetCount; ++i) {
        const std::u16string& id = presets[static_cast<std::size_t>(i)].ID;
        if ((upperCase ? upperCase(id) : id) == wanted) return i;
    }
    return -1;
}

}  // namespace lecterna
