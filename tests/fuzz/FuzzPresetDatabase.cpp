// libFuzzer target: any bytes as a preset database file, read from memory as every database
// open reads it. Reading must not fail, IDs stay within 2047 code units, and every preset
// the file does not fill reads as the empty preset, whatever the table held before: the
// table is kept from one input to the next, so a value left over from the last file shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "presets/PresetDatabase.h"
#include "shell/ProfileFile.h"

using namespace lecterna;

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "preset database invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TPreset kEmpty{};
    static PresetTable table;
    const ProfileFile profile = ProfileFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    ReadPresets(profile, table);
    std::size_t filled = 0;
    for (const TPreset& preset : table) {
        Require(preset.ID.size() <= 2047, "an ID longer than 2047 code units");
        if (preset != kEmpty) ++filled;
    }
    // Every filled preset comes from a section of this file.
    Require(filled <= profile.Sections().size(), "more presets filled than the file has sections");
    if (!profile.HasSection("Preset0")) Require(table[0] == kEmpty, "preset 0 kept a value without its section");
    return 0;
}
