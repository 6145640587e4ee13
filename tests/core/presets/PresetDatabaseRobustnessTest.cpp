// Damaged and hostile database files: each loads without a crash by the ordinary rules,
// and whatever was read survives a save and a second read unchanged. Ends with a bounded
// random-input run of the reader (fixed seed, so every run tests the same inputs).
#include "presets/PresetDatabase.h"

#include "PresetFiles.h"
#include "TempFolder.h"

#include "shell/ProfileFile.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>

namespace lecterna {
namespace {

using test::MakePreset;
using test::TempFolder;
using test::WriteBytes;

// Whatever a file gave must come back the same from a file we wrote, and compare equal.
void ExpectStableAfterSave(const PresetTable& table, const std::string& path, const std::string& copy) {
    // The reader cuts IDs at 2047 code units, so a longer ID could not come back unchanged. That
    // limit is checked before any save.
    for (const TPreset& preset : table) ASSERT_LE(preset.ID.size(), 2047u);
    // The table is saved first into a fresh file, then below into the file it was read from.
    ASSERT_TRUE(SaveDatabase(table, copy));
    // The comparison must find no difference straight after a save, or the caller would think
    // there are unsaved edits.
    EXPECT_FALSE(DatabaseDiffers(table, copy));
    PresetTable again;
    ASSERT_EQ(RetrieveDatabase(again, copy), DatabaseReadResult::Read);
    EXPECT_EQ(again, table);

    // Saved into the damaged file itself, which keeps its foreign lines.
    ASSERT_TRUE(SaveDatabase(table, path));
    EXPECT_FALSE(DatabaseDiffers(table, path));
    PresetTable inPlace;
    ASSERT_EQ(RetrieveDatabase(inPlace, path), DatabaseReadResult::Read);
    EXPECT_EQ(inPlace, table);
}

// This builds all kPresetCount sections. Preset i gets P0 = i % 100, so preset 249 has 49 and
// preset 499 has 99. Its ID comes from the third argument.
std::string ValidDatabase() {
    std::string text;
    for (int i = 0; i < kPresetCount; ++i) {
        text += test::PresetSection(i, MakePreset({i % 100, 2, 3, 4, 5, 6, 7, 8}, u""), "Speaker " + std::to_string(i));
    }
    return text;
}

class DamagedDatabase : public testing::Test {
protected:
    TempFolder folder;
    std::string path = folder.File("damaged.db");
    std::string copy = folder.File("copy.db");
    PresetTable table;

    // Load writes the given bytes to the test file and reads them into the shared table, returning
    // the read result.
    DatabaseReadResult Load(const std::string& bytes) {
        WriteBytes(path, bytes);
        return RetrieveDatabase(table, path);
    }
};

// Nothing but a regular file is read or written: a FIFO (which would hold the reader for
// good) or an endless device is a file that cannot be read, and the table stays.
TEST_F(DamagedDatabase, SpecialFilesAreNeitherReadNorWritten) {
    // A FIFO with no writer would block a reader that opened it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    table[4] = MakePreset({1, 2, 3, 4, 5, 6, 7, 8}, u"Chair");
    const PresetTable before = table;
    // /dev/zero never ends. It is listed to show that both kinds of special file are rejected
    // before any read.
    for (const std::string& special : {path, std::string("/dev/zero")}) {
        EXPECT_EQ(RetrieveDatabase(table, special), DatabaseReadResult::Unreadable) << special;
        EXPECT_EQ(table, before);
        // The file counts as existing, yet it is not read and compares as unchanged.
        EXPECT_TRUE(DatabaseFileExists(special));
        EXPECT_FALSE(DatabaseDiffers(table, special));
    }
    // Saving into the FIFO fails too, so special files are never written.
    EXPECT_FALSE(SaveDatabase(table, path));
}

TEST_F(DamagedDatabase, EmptyFileGivesEmptyPresets) {
    // A value set before the read must be gone afterwards: an empty file resets every preset.
    table[4].ID = u"before";
    ASSERT_EQ(Load(""), DatabaseReadResult::Read);
    EXPECT_EQ(table, PresetTable{});
    EXPECT_FALSE(DatabaseDiffers(table, path));
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, BinaryBytes) {
    // Seed 7 gives the same 64 KiB of noise on every run.
    std::mt19937 random(7);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // The leading CRLF puts the section header on its own line after the noise.
    bytes += "\r\n[Preset1]\r\nP0=12\r\n";
    ASSERT_EQ(Load(bytes), DatabaseReadResult::Read);
    EXPECT_EQ(table[1].Heights[0], 12);
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, TruncatedInsideAValueKeepsWhatCameBefore) {
    const std::string full = ValidDatabase();
    // The cut falls just after "P0=5" of preset 250, whose full value is 50.
    const std::size_t cut = full.find("[Preset250]\r\nP0=50\r\nP1=2") + std::string("[Preset250]\r\nP0=5").size();
    ASSERT_EQ(Load(full.substr(0, cut)), DatabaseReadResult::Read);
    EXPECT_EQ(table[249], MakePreset({49, 2, 3, 4, 5, 6, 7, 8}, u"Speaker 249"));
    // P0 reads 5, and the ID, which was cut off, takes its default.
    EXPECT_EQ(table[250], MakePreset({5}, u"No Name")) << "the cut value is read as far as it goes";
    EXPECT_EQ(table[251], TPreset{});
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, TenMegabytesOfForeignLines) {
    std::string bytes = ValidDatabase();
    bytes += "[Junk]\r\n";
    // Each line is 196 bytes with its line end, and they are added until the file reaches at least
    // 10 MiB.
    const std::string line = "key" + std::string(90, 'k') + "=" + std::string(100, 'v') + "\r\n";
    while (bytes.size() < 10 * 1024 * 1024) bytes += line;
    ASSERT_EQ(Load(bytes), DatabaseReadResult::Read);
    EXPECT_EQ(table[499], MakePreset({99, 2, 3, 4, 5, 6, 7, 8}, u"Speaker 499"));
    EXPECT_FALSE(DatabaseDiffers(table, path));
    ASSERT_TRUE(SaveDatabase(table, path));
    // Saving with nothing changed leaves the file the same size, so no foreign line is dropped.
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size()) << "nothing to change, nothing lost";
}

TEST_F(DamagedDatabase, DuplicateSectionsAndKeysReadTheFirst) {
    // The first [Preset3] wins and, within it, the first P0. The later sections, including the one
    // spelt in lower case, are ignored.
    ASSERT_EQ(Load("[Preset3]\r\nP0=1\r\nP0=2\r\nID=First\r\n[Preset3]\r\nP0=3\r\nP1=4\r\nID=Second\r\n"
                   "[preset3]\r\nID=Third\r\n"),
              DatabaseReadResult::Read);
    EXPECT_EQ(table[3], MakePreset({1}, u"First"));
    EXPECT_FALSE(DatabaseDiffers(table, path));
    // The edit is saved into that first section, so rereading gives P0 1 from the original line
    // and P1 9 from the edit.
    table[3].Heights[1] = 9;
    ASSERT_TRUE(SaveDatabase(table, path));
    PresetTable again;
    RetrieveDatabase(again, path);
    EXPECT_EQ(again[3], MakePreset({1, 9}, u"First")) << "the write goes where the read came from";
}

TEST_F(DamagedDatabase, HundredThousandCharacterLines) {
    const std::string longId(100'000, 'n');
    const std::string longJunk(100'000, '#');
    // This is a 100,000-digit number, too large for any integer type.
    const std::string longNumber = "1" + std::string(99'999, '0');
    // The line of '#' has no '=' and is skipped. The header made of 100,000 nines names no preset,
    // so its ID is not read.
    ASSERT_EQ(Load("[Preset0]\r\nID=" + longId + "\r\n" + longJunk + "\r\nP0=" + longNumber + "\r\n[Preset" +
                   std::string(100'000, '9') + "]\r\nID=x\r\n"),
              DatabaseReadResult::Read);
    EXPECT_EQ(table[0].ID, std::u16string(2047, u'n'));
    EXPECT_EQ(table[0].Heights[0], 0) << "a number too large for any integer is not a number";
    EXPECT_EQ(table[1], TPreset{});
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, InvalidUtf8) {
    ASSERT_EQ(Load("[Preset0]\r\nID=\xC3(\xA0\xA1\xF0\x28\x8C\xBC\xED\xA0\x80\xC0\xAF\r\nP1=\xFF\r\n"
                   "[Pre\xFFset1]\r\nID=x\r\n"),
              DatabaseReadResult::Read);
    // Not UTF-8, so read in the legacy code page: every byte is some character.
    EXPECT_EQ(table[0].ID.substr(0, 3), u"\u00C3(\u00A0");
    EXPECT_NE(table[0].ID.find(u'('), std::u16string::npos) << "good text after a bad byte is kept";
    // The value 0xFF is not a number and reads as 0.
    EXPECT_EQ(table[0].Heights[1], 0);
    // A stray byte inside "Preset" means the header names no preset.
    EXPECT_EQ(table[1], TPreset{});
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, NulBytesAndBareLineEnds) {
    using namespace std::string_literals;
    // A lone CR and a lone LF each end a line, and empty lines are skipped. The NUL stays inside
    // the ID as a character, and "0x10" reads as hex 16.
    ASSERT_EQ(Load("[Preset0]\rP0=4\rID=a\0b\r[Preset1]\nP2=0x10\n\n\n"s), DatabaseReadResult::Read);
    EXPECT_EQ(table[0], MakePreset({4}, std::u16string(u"a\0b", 3)));
    // Preset 1 has no ID line, so it takes the default name.
    EXPECT_EQ(table[1], MakePreset({0, 0, 16}, u"No Name"));
    ExpectStableAfterSave(table, path, copy);
}

TEST_F(DamagedDatabase, Utf16FileWithMark) {
    const std::u16string text = u"[Preset0]\r\nP0=12\r\nID=Zo\u00eb\r\n";
    // The FF FE mark starts a UTF-16 little-endian file, so each code unit is written low byte
    // first.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    ASSERT_EQ(Load(bytes), DatabaseReadResult::Read);
    EXPECT_EQ(table[0], MakePreset({12}, u"Zo\u00eb"));
    ExpectStableAfterSave(table, path, copy);
    // After the saves, the file still starts with the mark, followed by '[' and 'P' as two-byte
    // units.
    EXPECT_TRUE(test::ReadBytes(path).starts_with(std::string_view("\xFF\xFE[\0P\0", 6)))
        << "stays UTF-16 with its mark";
}

// ---- bounded random input -------------------------------------------------------------

// Database-like text made of fragments that matter to the reader, mixed with noise.
std::string RandomDatabaseText(std::mt19937& random) {
    // The values cover plain, over-255, negative, hex, empty, blank-padded, quoted and overflowing
    // numbers, non-ASCII bytes, and text that looks like a key, a section or a comment.
    static const char* const kValues[] = {"0",
                                          "44",
                                          "300",
                                          "-1",
                                          "0x1F",
                                          "$ff",
                                          "0x",
                                          "$",
                                          "abc",
                                          "",
                                          " 12 ",
                                          "\"7\"",
                                          "'8'",
                                          "99999999999999999999",
                                          "-9223372036854775808",
                                          "\xC3\xA9",
                                          "\xFF\xFE",
                                          "a=b",
                                          "[x]",
                                          ";c"};
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "", "\r\r\n"};
    // pick(n) gives a value from 0 to n-1, taken from the shared generator.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string text;
    // One input in ten starts with a byte-order mark, either the UTF-8 one or the UTF-16
    // little-endian one.
    if (pick(10) == 0) text += pick(2) ? "\xEF\xBB\xBF" : "\xFF\xFE";
    const int lines = pick(60);
    for (int l = 0; l < lines; ++l) {
        switch (pick(8)) {
        case 0:
        case 1:
            // Preset numbers run from -10 to 509, so some fall outside 0 to 499. One header in
            // four uses mixed case, and one in eight lacks its closing bracket.
            text += (pick(4) ? "[Preset" : "[pReSeT") + std::to_string(pick(520) - 10) + (pick(8) ? "]" : "");
            break;
        case 2:
        case 3:
        case 4:
            text += (pick(2) ? "P" : "p") + std::to_string(pick(10)) + (pick(2) ? "=" : " = ") + kValues[pick(20)];
            break;
        case 5:
            // One ID in three gets 3000 extra characters, well past the 2047-unit cap.
            text += (pick(2) ? "ID=" : "id =") + std::string(kValues[pick(20)]) + std::string(pick(3) ? 0 : 3000, 'i');
            break;
        case 6: {
            const int n = pick(40);
            for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(random()));
            break;
        }
        default:
            text += pick(2) ? "; comment" : "[Other]\r\nkey=value";
            break;
        }
        // The line ends include none at all, which joins this line onto the next one.
        text += kEnds[pick(5)];
    }
    return text;
}

TEST(PresetDatabaseRandomInput, EveryInputReadsAndSurvivesASaveUnchanged) {
    TempFolder folder;
    const std::string path = folder.File("random.db");
    const std::string copy = folder.File("copy.db");
    // The fixed seed gives the same 80 inputs on every run.
    std::mt19937 random(20261216);
    for (int round = 0; round < 80; ++round) {
        const std::string text = RandomDatabaseText(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", input " + testing::PrintToString(text));

        // In memory: read, write back into the same profile, read the written text again.
        ProfileFile profile = ProfileFile::FromText(text);
        PresetTable table;
        ReadPresets(profile, table);
        // The presets are written back into the profile they came from, keeping the foreign
        // content that the file tests rely on.
        WritePresets(table, profile);
        const ProfileFile written = ProfileFile::FromText(profile.ToText());
        // Rereading the written text must match both by comparison and by value.
        ASSERT_FALSE(PresetsDiffer(table, written));
        PresetTable again;
        ReadPresets(written, again);
        ASSERT_EQ(again, table);

        // Through files, for a sample of the inputs (each save is flushed to disk).
        if (round % 16 == 0) {
            WriteBytes(path, text);
            PresetTable fromFile;
            ASSERT_EQ(RetrieveDatabase(fromFile, path), DatabaseReadResult::Read);
            // Reading from the file must give the same table as parsing the same text in memory.
            ASSERT_EQ(fromFile, table);
            ExpectStableAfterSave(fromFile, path, copy);
            // The helper's ASSERTs return only from the helper, so this stops the loop at the
            // first failing round.
            ASSERT_FALSE(HasFailure());
        }
    }
}

}  // namespace
}  // namespace lecterna
