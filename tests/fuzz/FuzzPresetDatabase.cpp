// libFuzzer target: any bytes as a preset database file. Reading must not fail, IDs stay
// within 2047 code units, and the table read survives being written back into the same
// file and read again: unchanged, and comparing equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "presets/PresetDatabase.h"
#include "shell/ProfileFile.h"

using namespace lecterna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileFile profile = ProfileFile::FromText(text);
    PresetTable table;
    ReadPresets(profile, table);
    for (const TPreset& preset : table) {
        if (preset.ID.size() > 2047) __builtin_trap();
    }
    WritePresets(table, profile);
    const ProfileFile written = ProfileFile::FromText(profile.ToText());
    if (PresetsDiffer(table, written)) __builtin_trap();
    PresetTable again;
    ReadPresets(written, again);
    if (again != table) __builtin_trap();
    return 0;
}
