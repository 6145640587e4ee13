// libFuzzer target: any bytes as a preset database file, parsed from memory. Reading must
// not fail, IDs stay within 2047 code units and sections the file lacks read as the empty
// preset. Some inputs are also checked preset by preset against look-ups of their section
// names, and written back into the same profile and read again: unchanged, comparing equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// Writing all 500 presets back (4,500 keys) costs about a hundred reads, so it runs for one
// input in 128. The choice hangs on the input's bytes alone, so a saved input repeats
// exactly what it did.
bool WriteBackThisOne(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % 128 == 0;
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
    static const TPreset kEmpty{};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileFile profile = ProfileFile::FromText(text);
    PresetTable table;
    table[0].ID = u"left over from an earlier read";
    ReadPresets(profile, table);
    std::size_t filled = 0;
    for (const TPreset& preset : table) {
        Require(preset.ID.size() <= 2047, "an ID longer than 2047 code units");
        if (preset != kEmpty) ++filled;
    }
    // Nothing is left over from the table's earlier contents: every filled preset comes
    // from a section of the file.
    Require(filled <= profile.Sections().size(), "more presets filled than the file has sections");
    if (!WriteBackThisOne(text)) return 0;

    CheckEachSection(profile, table);
    WritePresets(table, profile);
    const ProfileFile written = ProfileFile::FromText(profile.ToText());
    Require(!PresetsDiffer(table, written), "the written file differs from the table");
    PresetTable again;
    ReadPresets(written, again);
    Require(again == table, "the written file reads back as another table");
    CheckEachSection(written, again);
    return 0;
}
