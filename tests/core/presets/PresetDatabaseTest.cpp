// The preset database file rules: value forms, defaults, exact comparison, and saves that
// keep foreign content and never leave a half-written file.
#include "presets/PresetDatabase.h"
#include "shell/ProfileFile.h"

#include "PresetFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace lecterna {
namespace {

using test::MakePreset;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    // The search resumes one past each hit, so overlapping matches are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

PresetTable FilledTable() {
    PresetTable table;
    for (int i = 0; i < kPresetCount; ++i) {
        for (int k = 0; k < kPresetHeightCount; ++k)
            table[i].Heights[k] = static_cast<std::uint8_t>((i * 7 + k * 13) % 256);
        // The letter cycles through A to Z, so presets 1 and 27 both end in 'B'.
        table[i].ID = u"Speaker " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    }
    return table;
}

// ---- height values --------------------------------------------------------------------

struct HeightCase {
    const char* text;
    int stored;
    bool differs;  // the file still differs from the table right after reading it
};

// This makes gtest print the value text when naming a failing case.
void PrintTo(const HeightCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PresetHeightValue : public testing::TestWithParam<HeightCase> {};

TEST_P(PresetHeightValue, ReadsLowEightBitsAndComparesTheFullInteger) {
    const HeightCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    // The file holds only section 7 with its P3 line and an ID line.
    WriteBytes(path, std::string("[Preset7]\r\nP3=") + c.text + "\r\nID=No Name\r\n");

    // The table starts full, so the check on Heights[2] proves that reading overwrites values and
    // does not merge with them.
    PresetTable table = FilledTable();
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    EXPECT_EQ(table[7].Heights[3], c.stored);
    EXPECT_EQ(table[7].Heights[2], 0) << "missing key reads 0";
    // The comparison uses the full integer from the file, not the stored byte. "300" stores 44 but
    // differs, while "0x2C" equals 44 and does not. Text that is not a number reads as 0 and
    // compares equal to 0.
    EXPECT_EQ(DatabaseDiffers(table, path), c.differs);
}

// Further examples: "-256" and "256" keep low bits 0 and differ. "0x12C" is 300, storing 44 and
// differing. A quoted "9" reads as 9. "99999999999999999999" overflows, so it is not a number and
// reads 0 with no difference.
INSTANTIATE_TEST_SUITE_P(
    Values, PresetHeightValue,
    testing::Values(HeightCase{"44", 44, false}, HeightCase{"300", 44, true}, HeightCase{"-1", 255, true},
                    HeightCase{"256", 0, true}, HeightCase{"-256", 0, true}, HeightCase{"255", 255, false},
                    HeightCase{"0x2C", 44, false}, HeightCase{"0X2c", 44, false}, HeightCase{"$2C", 44, false},
                    HeightCase{"$ff", 255, false}, HeightCase{"0x12C", 44, true}, HeightCase{"+5", 5, false},
                    HeightCase{"  7  ", 7, false}, HeightCase{"\"9\"", 9, false}, HeightCase{"abc", 0, false},
                    HeightCase{"", 0, false}, HeightCase{"12abc", 0, false}, HeightCase{"1.5", 0, false},
                    HeightCase{"0x", 0, false}, HeightCase{"$", 0, false}, HeightCase{"--3", 0, false},
                    HeightCase{"99999999999999999999", 0, false}));

// ---- identifiers ----------------------------------------------------------------------

struct IdCase {
    const char* name;
    std::string line;  // the ID line of the file, or empty for none
    std::u16string id;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

class PresetIdValue : public testing::TestWithParam<IdCase> {};

TEST_P(PresetIdValue, ReadsAndComparesEqualAfterwards) {
    const IdCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    // The ID line is empty in the MissingKey case, which leaves only a blank line.
    WriteBytes(path, "[Preset2]\r\nP0=1\r\n" + c.line + "\r\n");

    PresetTable table;
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    EXPECT_EQ(table[2].ID, c.id);
    // Right after reading, the comparison must find no difference, so it applies the same
    // trimming, quoting and code-page rules as the reader.
    EXPECT_FALSE(DatabaseDiffers(table, path));
}

// A missing key gives "No Name" and an empty value gives an empty ID. Quotes keep the blanks
// inside them, while unquoted outer blanks are dropped.
INSTANTIATE_TEST_SUITE_P(
    Ids, PresetIdValue,
    testing::Values(IdCase{"Plain", "ID=Chair", u"Chair"}, IdCase{"MissingKey", "", u"No Name"},
                    IdCase{"EmptyValue", "ID=", u""}, IdCase{"BlanksAroundDropped", "ID=   Dr Who  ", u"Dr Who"},
                    IdCase{"QuotesKeepBlanks", "ID=\"  Q&A \"", u"  Q&A "},
                    IdCase{"KeyCaseIgnored", "id=Lower key", u"Lower key"},
                    IdCase{"Utf8", "ID=Zo\xC3\xAB \xE4\xB8\xAD \xF0\x9F\x98\x80", u"Zo\u00eb \u4e2d \U0001F600"},
                    // Not UTF-8: a database from an older installation, in its code page.
                    IdCase{"InvalidUtf8",
                           "ID=A\xFF"
                           "B",
                           u"A\u00FFB"},
                    IdCase{"EqualsSignInValue", "ID=a=b", u"a=b"}),
    [](const testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

TEST(PresetId, LongValueIsCutAt2047CodeUnits) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    // Preset 1 gets 2046 letters followed by a four-byte UTF-8 character that takes two UTF-16
    // units, so a cut at 2047 would split it.
    WriteBytes(path, "[Preset0]\r\nID=" + std::string(3000, 'x') + "\r\n[Preset1]\r\nID=" + std::string(2046, 'y') +
                         "\xF0\x9F\x98\x80" + "\r\n");
    PresetTable table;
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    EXPECT_EQ(table[0].ID, std::u16string(2047, u'x'));
    // Rather than keep half of the pair, the reader drops it and leaves 2046 units.
    EXPECT_EQ(table[1].ID, std::u16string(2046, u'y')) << "half a surrogate pair is not kept";
    EXPECT_FALSE(DatabaseDiffers(table, path)) << "the comparison cuts the same way";
}

TEST(PresetId, ComparisonIsCaseSensitive) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    WriteBytes(path, "[Preset9]\r\nID=Chair\r\n");
    PresetTable table;
    RetrieveDatabase(table, path);
    ASSERT_FALSE(DatabaseDiffers(table, path));
    // Changing only the case of the ID counts as a difference.
    table[9].ID = u"chair";
    EXPECT_TRUE(DatabaseDiffers(table, path));
}

// ---- sections, missing files, foreign content -------------------------------------------

TEST(PresetDatabaseRead, MissingSectionsReadAsEmptyPresets) {
    TempFolder folder;
    const std::string path = folder.File("half.db");
    std::string text;
    // Only sections 0 to 249 are written, each with P0 = i % 100 and P1 = 1.
    for (int i = 0; i < 250; ++i) text += test::PresetSection(i, MakePreset({i % 100, 1}, u"S"), "S");
    WriteBytes(path, text);

    // The table starts full, so every preset from 250 up must be reset to empty rather than left
    // as it was.
    PresetTable table = FilledTable();
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    EXPECT_EQ(table[249], MakePreset({249 % 100, 1}, u"S"));
    for (int i = 250; i < kPresetCount; ++i) ASSERT_EQ(table[i], TPreset{}) << i;
    EXPECT_FALSE(DatabaseDiffers(table, path)) << "still-empty presets match missing sections";
    table[300].Heights[0] = 1;
    EXPECT_TRUE(DatabaseDiffers(table, path));
    table[300] = TPreset{};
    // This uses an ID that is empty, which is not the same as the default name.
    table[499].ID = u"";
    EXPECT_TRUE(DatabaseDiffers(table, path)) << "an empty ID is not the default \"No Name\"";
}

TEST(PresetDatabaseRead, SectionAndKeyNamesIgnoreCase) {
    TempFolder folder;
    const std::string path = folder.File("case.db");
    WriteBytes(path, "[PRESET5]\r\np0=9\r\nP7=8\r\nid=Upper\r\n");
    PresetTable table;
    RetrieveDatabase(table, path);
    EXPECT_EQ(table[5], MakePreset({9, 0, 0, 0, 0, 0, 0, 8}, u"Upper"));
}

// Which section headers name a preset: the name as written for it, in any case and with
// blanks around it; nothing that only looks like one.
TEST(PresetDatabaseRead, OnlyTheSectionNameOfAPresetReadsIntoIt) {
    struct Case {
        const char* header;
        int preset;  // -1: no preset takes the section's values
    };
    // Blanks and tabs around the name and any letter case are accepted. A leading zero, a sign, a
    // number of 500 or more, a blank inside the name or extra characters all make a section that
    // fills no preset.
    const Case cases[] = {
        {"[Preset0]", 0},   {"[preset7]", 7},    {"[ PRESET499 ]", 499}, {"[\tPreset12\t]", 12}, {"[Preset07]", -1},
        {"[Preset00]", -1}, {"[Preset500]", -1}, {"[Preset-1]", -1},     {"[Preset+1]", -1},     {"[Preset 1]", -1},
        {"[Preset]", -1},   {"[Presets1]", -1},  {"[Preset1000]", -1},   {"[xPreset1]", -1},     {"[Preset1x]", -1},
    };
    for (const Case& c : cases) {
        // Parsing text directly tests ReadPresets without any file.
        const ProfileFile profile = ProfileFile::FromText(std::string(c.header) + "\r\nP0=33\r\nID=Taken\r\n");
        PresetTable table = FilledTable();
        ReadPresets(profile, table);
        for (int i = 0; i < kPresetCount; ++i) {
            // The whole table is checked, so a wrong header filling some other preset would also
            // fail.
            const TPreset expected = i == c.preset ? MakePreset({33}, u"Taken") : TPreset{};
            ASSERT_EQ(table[i], expected) << c.header << " preset " << i;
        }
    }
}

TEST(PresetDatabaseRead, AFirstSectionOfANameWinsOverItsRepeat) {
    const ProfileFile profile =
        ProfileFile::FromText("[Preset3]\r\nID=First\r\n[PRESET3]\r\nID=Second\r\nP0=5\r\n[Other]\r\n");
    PresetTable table;
    ReadPresets(profile, table);
    // The second section is ignored completely, including its P0, so the first section's missing
    // P0 reads as 0.
    EXPECT_EQ(table[3], MakePreset({0}, u"First"));
}

TEST(PresetDatabaseRead, MissingFileEmptiesTheTableAndComparesEqual) {
    TempFolder folder;
    PresetTable table = FilledTable();
    // A missing file empties the table and reports Missing.
    EXPECT_EQ(RetrieveDatabase(table, folder.File("none.db")), DatabaseReadResult::Missing);
    EXPECT_EQ(table, PresetTable{});
    table = FilledTable();
    // A missing file never differs, whatever the table holds.
    EXPECT_FALSE(DatabaseDiffers(table, folder.File("none.db")));
    EXPECT_FALSE(DatabaseFileExists(folder.File("none.db")));
    EXPECT_FALSE(DatabaseFileExists(folder.Path())) << "a folder is no database";
}

TEST(PresetDatabaseRead, UnreadableFileLeavesTheTableAndComparesEqual) {
    // Reading this file's first bytes fails with an I/O error on Linux.
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    PresetTable table = FilledTable();
    // Unlike a missing file, an unreadable one leaves the table exactly as it was.
    EXPECT_EQ(RetrieveDatabase(table, "/proc/self/mem"), DatabaseReadResult::Unreadable);
    EXPECT_EQ(table, FilledTable());
    EXPECT_FALSE(DatabaseDiffers(table, "/proc/self/mem"));
    // The file that could not be read cannot be saved either.
    EXPECT_FALSE(SaveDatabase(table, "/proc/self/mem"));
}

TEST(PresetDatabaseSave, MissingFileIsCreatedWithAll500SectionsInOrder) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    PresetTable table;
    table[0] = MakePreset({30, 35, 40, 45, 50, 55, 60, 65}, u"Chair");
    ASSERT_TRUE(SaveDatabase(table, path));

    const std::string text = ReadBytes(path);
    // Each section is written as P0 to P7 and then ID, with CRLF line ends. Empty presets get 0
    // heights and the "No Name" default.
    EXPECT_TRUE(
        text.starts_with("[Preset0]\r\nP0=30\r\nP1=35\r\nP2=40\r\nP3=45\r\nP4=50\r\nP5=55\r\nP6=60\r\nP7=65\r\n"
                         "ID=Chair\r\n[Preset1]\r\nP0=0\r\n"))
        << text.substr(0, 200);
    EXPECT_TRUE(text.ends_with(
        "[Preset499]\r\nP0=0\r\nP1=0\r\nP2=0\r\nP3=0\r\nP4=0\r\nP5=0\r\nP6=0\r\nP7=0\r\nID=No Name\r\n"));
    EXPECT_EQ(CountOf(text, "[Preset"), 500);
    EXPECT_EQ(CountOf(text, "\r\nP7="), 500);
    EXPECT_EQ(CountOf(text, "\r\nID="), 500);
    // Each header must come after the one before it, so the sections are written in index order.
    std::size_t last = 0;
    for (int i = 1; i < kPresetCount; ++i) {
        const std::size_t at = text.find("[Preset" + std::to_string(i) + "]\r\n");
        ASSERT_NE(at, std::string::npos) << i;
        ASSERT_GT(at, last) << "section " << i << " out of order";
        last = at;
    }
}

TEST(PresetDatabaseSave, EditingOnlyPreset0StillWritesEverySection) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    WriteBytes(path, "[Preset0]\r\nP0=1\r\nID=Only\r\n");
    PresetTable table;
    RetrieveDatabase(table, path);
    table[0].Heights[0] = 2;
    ASSERT_TRUE(SaveDatabase(table, path));
    const std::string text = ReadBytes(path);
    EXPECT_EQ(CountOf(text, "[Preset"), 500);
    EXPECT_EQ(CountOf(text, "\r\nP0="), 500);
    // P0 and ID are rewritten where they stood, and the missing P1 to P7 follow after the
    // section's existing keys.
    EXPECT_TRUE(text.starts_with("[Preset0]\r\nP0=2\r\nID=Only\r\nP1=0\r\n")) << "existing keys are replaced in place";
    EXPECT_FALSE(DatabaseDiffers(table, path));
}

TEST(PresetDatabaseSave, ForeignSectionsKeysAndCommentsSurviveByteForByte) {
    TempFolder folder;
    const std::string path = folder.File("venue.db");
    // The file mixes foreign sections, odd spacing, quotes, comments and a key line without '='.
    // All of it must come through byte for byte.
    const std::string head = "; Lecterna preset database\r\n[Venue]\r\nName = Main Hall \r\nSeats=\"350\"\r\n\r\n";
    const std::string preset3 = "[preset3]\r\nP0 = 1\r\nColour=blue\r\n";
    const std::string preset3Tail = "; keep this note\r\n\r\n";
    const std::string tail = "[Foreign]\r\nkey = value with  two  blanks\r\nP0=77\r\nno equals sign here\r\n";
    WriteBytes(path, head + preset3 + "ID=Old\r\n" + preset3Tail + tail);

    PresetTable table;
    ASSERT_EQ(RetrieveDatabase(table, path), DatabaseReadResult::Read);
    table[3].ID = u"New";
    ASSERT_TRUE(SaveDatabase(table, path));

    const std::string text = ReadBytes(path);
    // "P0 = 1" keeps its blanks because its value is unchanged. Only ID is rewritten, and the new
    // keys follow the section's last key, ahead of its trailing comment and blank line.
    EXPECT_TRUE(text.starts_with(head + "[preset3]\r\nP0 = 1\r\nColour=blue\r\nID=New\r\nP1=0\r\n"))
        << text.substr(0, 300);
    EXPECT_NE(text.find("ID=New\r\nP1=0\r\nP2=0\r\nP3=0\r\nP4=0\r\nP5=0\r\nP6=0\r\nP7=0\r\n" + preset3Tail + tail),
              std::string::npos)
        << "the rest of the file stays where it was";
    EXPECT_EQ(CountOf(text, "Colour=blue"), 1);
    // CountOf is case-sensitive, so the count of 499 shows that [preset3] was reused rather than
    // added again in a new spelling.
    EXPECT_EQ(CountOf(text, "[Preset"), 499) << "plus the existing [preset3]";

    PresetTable again = FilledTable();
    RetrieveDatabase(again, path);
    EXPECT_EQ(again, table);
    EXPECT_FALSE(DatabaseDiffers(table, path));
}

TEST(PresetDatabaseSave, SavingAgainChangesNoByte) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    const PresetTable table = FilledTable();
    ASSERT_TRUE(SaveDatabase(table, path));
    const std::string first = ReadBytes(path);
    ASSERT_TRUE(SaveDatabase(table, path));
    // A second save of the same table rewrites identical bytes.
    EXPECT_EQ(ReadBytes(path), first);
}

TEST(PresetDatabaseSave, RoundTripKeepsEveryPresetExactly) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    PresetTable table = FilledTable();
    // These IDs have blanks at the ends, quotes, a leading ';' or '[', a tab, characters outside
    // the BMP, or no text at all. The writer must store each so that the reader returns it
    // exactly.
    table[1].ID = u"  blanks around  ";
    table[2].ID = u"\"quoted\"";
    table[3].ID = u"Zo\u00eb \u4e2d \U0001F600";
    table[4].ID = u"";
    table[5].ID = u"; not a comment";
    table[6].ID = u"[not a section]";
    table[7].ID = u"tab\there";
    table[8].Heights = {0, 255, 128, 1, 99, 100, 254, 7};
    ASSERT_TRUE(SaveDatabase(table, path));
    EXPECT_FALSE(DatabaseDiffers(table, path));
    PresetTable read;
    RetrieveDatabase(read, path);
    EXPECT_EQ(read, table);
}

TEST(PresetDatabaseSave, LineBreaksInAnIdCannotAddKeysOrSections) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    PresetTable table;
    // Without the rule checked below, this ID would inject a header and a key into the file.
    table[0].ID = u"Evil\r\n[Preset1]\r\nP0=99";
    ASSERT_TRUE(SaveDatabase(table, path));
    PresetTable read;
    RetrieveDatabase(read, path);
    EXPECT_EQ(read[1], TPreset{});
    EXPECT_EQ(CountOf(ReadBytes(path), "\n[Preset1]"), 1) << "one header line, ours";
    // Each CR and each LF becomes one blank, so "\r\n" turns into two blanks.
    EXPECT_EQ(read[0].ID, u"Evil  [Preset1]  P0=99") << "line breaks are written as blanks";
}

TEST(PresetDatabaseSave, ReadOnlyFileIsLeftIntact) {
    TempFolder folder;
    const std::string path = folder.File("locked.db");
    const std::string old = "[Preset0]\r\nP0=5\r\nID=Locked\r\n";
    WriteBytes(path, old);
    // With permissions 0444 the file cannot be opened for writing.
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    EXPECT_FALSE(SaveDatabase(FilledTable(), path));
    // The failed save leaves the old bytes untouched.
    EXPECT_EQ(ReadBytes(path), old);
}

TEST(PresetDatabaseSave, WriteFailingPartWayLeavesTheOldFileWhole) {
    TempFolder folder;
    const std::string path = folder.File("DBase0.db");
    const std::string old = "[Preset0]\r\nP0=5\r\nID=Before\r\n[Other]\r\nx=1\r\n";
    WriteBytes(path, old);
    {
        // The full database is about 50 kB: the write stops after 4 kB.
        test::ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(SaveDatabase(FilledTable(), path));
    }
    EXPECT_EQ(ReadBytes(path), old);
    // The file was not read this run, so its backup stays beside it; nothing else does.
    EXPECT_EQ(ReadBytes(path + ".bak"), old);
    EXPECT_EQ(test::CountFolderEntries(folder.Path()), 2) << "no temporary file left behind";
}

TEST(PresetDatabaseSave, MissingFolderFails) {
    TempFolder folder;
    EXPECT_FALSE(SaveDatabase(FilledTable(), folder.File("no/such/folder/DBase0.db")));
    EXPECT_FALSE(SaveDatabase(FilledTable(), folder.Path()));
}

// ClearDatabase gives every preset the default name "No Name" and zero heights, not an empty ID.
TEST(PresetDatabase, ClearEmptiesEveryPreset) {
    PresetTable table = FilledTable();
    ClearDatabase(table);
    for (const TPreset& preset : table) {
        ASSERT_EQ(preset.ID, u"No Name");
        ASSERT_EQ(preset.Heights, (std::array<std::uint8_t, 8>{}));
    }
}

}  // namespace
}  // namespace lecterna
