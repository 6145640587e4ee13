// libFuzzer target: any bytes as a preset database file, read, then saved over itself in
// memory and read again, as a database save does. Each preset reads as a look-up of its own
// section says, and the saved file reads back as the same table and compares equal to it,
// with no file written. Writing 4,500 keys per input makes this the slow half of the
// database fuzzing; fuzz_preset_database runs the read alone, fast.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "presets/PresetDatabase.h"
#include "shell/ProfileFile.h"

using namespace lecterna;

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "preset database save invariant broken: %s\n", what);
    std::abort();
}

// Every preset against a look-up of its own section: missing reads as empty, and a P0 that
// is a number reads as its low 8 bits.
void CheckEachSection(const ProfileFile& profile, const PresetTable& table) {
    for (int i = 0; i < kPresetCount; ++i) {
        const std::string section = "Preset" + std::to_string(i);
        const TPreset& preset = table[static_cast<std::size_t>(i)];
        if (!profile.HasSection(section)) {
            Require(preset == TPreset{}, "a preset without its section is not empty");
            continue;
        }
        const std::optional<std::string> p0 = profile.Read(section, "P0");
        const std::optional<std::int64_t> value =
            p0 ? ParseProfileInteger(*p0, IntegerForms::DecimalOrHex0xOrDollar) : std::nullopt;
        Require(preset.Heights[0] == static_cast<std::uint8_t>(value.value_or(0)), "a section's P0 read wrongly");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ProfileFile profile = ProfileFile::FromText(std::string_view(reinterpret_cast<const char*>(data), size));
    PresetTable table;
    ReadPresets(profile, table);
    CheckEachSection(profile, table);

    WritePresets(table, profile);
    const ProfileFile written = ProfileFile::FromText(profile.ToText());
    Require(!PresetsDiffer(table, written), "the saved file differs from the table");
    PresetTable again;
    ReadPresets(written, again);
    Require(again == table, "the saved file reads back as another table");
    CheckEachSection(written, again);
    return 0;
}
