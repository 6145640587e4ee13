// Settings file: defaults, clamps, number forms, the run order list, the key order of
// the close and the failure to write.
#include "shell/Settings.h"

#include "TempFolder.h"
#include "shell/ProfileFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace lecterna {
namespace {

const std::string kDataFolder = "/srv/data/Quorvex/Lecterna/";

// Parses settings from text alone, with no file on disk, using the fixed data folder for defaults
// that name a path.
Settings LoadText(const std::string& text) { return LoadSettings(ProfileFile::FromText(text), kDataFolder); }

TEST(Settings, EmptyFileGivesEveryDefault) {
    const Settings s = LoadText("");
    EXPECT_EQ(s.MainTop, 100);
    EXPECT_EQ(s.MainLeft, 100);
    EXPECT_FALSE(s.CuewiseLinkEnabled);
    EXPECT_EQ(s.ScaleFactor, 94);
    EXPECT_EQ(s.StandsDisplayed, 8);
    EXPECT_EQ(s.ComPortNumber, 1);
    EXPECT_TRUE(s.HandControlSerial);
    // The default database path is the data folder followed by "DBase0.db".
    EXPECT_EQ(s.DatabaseFileName, kDataFolder + "DBase0.db");
    EXPECT_FALSE(s.DatabaseFromTarget);
    EXPECT_EQ(s.RunOrderFileName, "");
    for (const WindowGeometry& g : {s.DatabaseWindow, s.RunWindow}) {
        EXPECT_EQ(g.Top, 0);
        EXPECT_EQ(g.Left, 0);
        EXPECT_EQ(g.Width, 300);
        EXPECT_EQ(g.Height, 200);
        EXPECT_FALSE(g.Visible);
    }
    for (int w : s.DatabaseColumnWidths) EXPECT_EQ(w, 20);
    EXPECT_EQ(s.RunColumn0Width, 20);
    EXPECT_EQ(s.RunRowCount, 1);
    EXPECT_TRUE(s.RunOrderList.empty());
}

TEST(Settings, StandsDisplayedIsClampedToOneToEight) {
    // Values below 1 become 1 and values above 8 become 8. Text that does not parse, an empty
    // value and the 11-digit value all end at 8, while the hex form is accepted and gives 3.
    const std::pair<const char*, int> cases[] = {{"0", 1},  {"-3", 1},  {"1", 1}, {"5", 5},   {"8", 8},
                                                 {"12", 8}, {"abc", 8}, {"", 8},  {"0x3", 3}, {"99999999999", 8}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(LoadText(std::string("[Main]\nStands Displayed=") + value + "\n").StandsDisplayed, expected)
            << '"' << value << '"';
}

TEST(Settings, OtherValuesAreUsedUnchecked) {
    // Section and key names here differ in case from the ones the settings use, and still match.
    const Settings s = LoadText(
        "[main]\ncom port number=0x10\nscale factor=0\nTop=-5\n"
        "[Database]\nWidth=-20\nHand Control=0\nDatabase Setup=7\nC8=0X20\n"
        "[Run Screen]\nRow Count=$5\nVisible=yes\n");
    // "0x10" is read as 16, and zero or negative values are kept as they are. "0X20", with an
    // uppercase prefix, gives 32 for column C8.
    EXPECT_EQ(s.ComPortNumber, 16);
    EXPECT_EQ(s.ScaleFactor, 0);
    EXPECT_EQ(s.MainTop, -5);
    EXPECT_EQ(s.DatabaseWindow.Width, -20);
    EXPECT_FALSE(s.HandControlSerial);
    EXPECT_TRUE(s.DatabaseFromTarget);
    EXPECT_EQ(s.DatabaseColumnWidths[8], 32);
    EXPECT_EQ(s.RunRowCount, 1);  // "$" is no settings form
    EXPECT_FALSE(s.RunWindow.Visible);
    // A COM port of 0 is taken as it stands rather than replaced by the default 1.
    EXPECT_EQ(LoadText("[Main]\nCom Port Number=0\n").ComPortNumber, 0);
}

TEST(Settings, RunOrderListEndsAtTheFirstMissingKeyOrAnExactX) {
    struct Case {
        const char* name;
        std::string section;
        std::vector<std::string> list;
    };
    // R0, R1, R2 and so on are read in order until a key is missing or a value is exactly an
    // uppercase X. Quotes are stripped first, so a quoted X also ends the list. A lowercase x and
    // an empty value are ordinary entries, and R01 is a different key from R1.
    const Case cases[] = {
        {"Gap", "R0=4\nR1=7\nR3=9\n", {"4", "7"}},
        {"UpperX", "R0=4\nR1=X\nR2=9\n", {"4"}},
        {"LowerXIsAnEntry", "R0=x\nR1=2\n", {"x", "2"}},
        {"EmptyEntry", "R0=\nR1=3\n", {"", "3"}},
        {"QuotedX", "R0=\"X\"\n", {}},
        {"NoR0", "R1=3\n", {}},
        {"LeadingZeroKeysAreOtherKeys", "R0=1\nR01=2\n", {"1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadText("[Run Order]\n" + c.section).RunOrderList, c.list) << c.name;
}

// The full text of a save into an empty file: every key, in the order of the close.
TEST(Settings, SaveIntoAnEmptyFileWritesEveryKeyInOrder) {
    // Everything except the database path and the run order keeps the default from Settings'
    // initializers.
    Settings s;
    s.DatabaseFileName = "/d/DBase0.db";
    s.RunOrderList = {"3", "1"};
    ProfileFile f;
    ApplySettings(s, f);
    // A new file uses CRLF. [Run Order] holds one key per list entry, numbered from R0 and no
    // further.
    EXPECT_EQ(f.ToText(),
              "[Main]\r\nTop=100\r\nLeft=100\r\nCom Port Number=1\r\nCuewise Link Enabled=0\r\n"
              "Scale Factor=94\r\nStands Displayed=8\r\n"
              "[Database]\r\nHand Control=1\r\nDatabase Setup=0\r\n"
              "C0=20\r\nC1=20\r\nC2=20\r\nC3=20\r\nC4=20\r\nC5=20\r\nC6=20\r\nC7=20\r\nC8=20\r\n"
              "Top=0\r\nLeft=0\r\nWidth=300\r\nHeight=200\r\nVisible=0\r\nDatabase Filename=/d/DBase0.db\r\n"
              "[Run Screen]\r\nC0=20\r\nTop=0\r\nLeft=0\r\nWidth=300\r\nHeight=200\r\nRow Count=1\r\nVisible=0\r\n"
              "Run Order Filename=\r\n"
              "[Run Order]\r\nR0=3\r\nR1=1\r\n");
}

TEST(Settings, SaveRewritesRunOrderAndKeepsForeignKeys) {
    ProfileFile f = ProfileFile::FromText(
        "; site notes\r\n[Main]\r\nTop=1\r\nOperator=Kim\r\n[Run Order]\r\nR0=4\r\nR1=7\r\nR3=9\r\n"
        "[Site]\r\nRoom=Hall B\r\n");
    Settings s = LoadSettings(f, kDataFolder);
    // Reading stops at the gap, so R3=9 is not in the list.
    ASSERT_EQ(s.RunOrderList, (std::vector<std::string>{"4", "7"}));
    ApplySettings(s, f);
    const ProfileFile reread = ProfileFile::FromText(f.ToText());
    EXPECT_EQ(reread.Read("Main", "Operator"), "Kim");
    EXPECT_EQ(reread.Read("Site", "Room"), "Hall B");
    // R3 is not written back; only the list's own entries remain under [Run Order].
    EXPECT_EQ(reread.Read("Run Order", "R3"), std::nullopt);
    EXPECT_EQ(LoadSettings(reread, kDataFolder).RunOrderList, s.RunOrderList);
    // rfind with start 0 tests that the output still begins with the untouched opening lines.
    EXPECT_EQ(f.ToText().rfind("; site notes\r\n[Main]\r\nTop=1\r\nOperator=Kim\r\n", 0), 0u);
}

TEST(Settings, EmptyRunOrderLeavesNoRunOrderSection) {
    ProfileFile f = ProfileFile::FromText("[Run Order]\r\nR0=4\r\n");
    // A default Settings has an empty run order, and that removes the section, header included,
    // rather than leaving it empty.
    ApplySettings(Settings{}, f);
    EXPECT_FALSE(f.HasSection("Run Order"));
    EXPECT_EQ(f.ToText().find("Run Order]"), std::string::npos);
}

// Compares each field of a window's geometry on its own, tagged with the window's name, so a
// failure shows which window and field differ.
void ExpectSamePlace(const WindowGeometry& back, const WindowGeometry& saved, const char* window) {
    EXPECT_EQ(back.Top, saved.Top) << window;
    EXPECT_EQ(back.Left, saved.Left) << window;
    EXPECT_EQ(back.Width, saved.Width) << window;
    EXPECT_EQ(back.Height, saved.Height) << window;
    EXPECT_EQ(back.Visible, saved.Visible) << window;
}

TEST(Settings, SaveThenLoadGivesTheSameValues) {
    test::TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    test::WriteBytes(path, "[Foreign]\nkept=1\n");

    // The values sit at awkward spots: a negative position, the largest COM port tried, paths with
    // outer spaces and double quotes, and an empty run order entry between two others.
    Settings s;
    s.MainTop = -40;
    s.MainLeft = 1900;
    s.CuewiseLinkEnabled = true;
    s.ScaleFactor = 120;
    s.StandsDisplayed = 3;
    s.ComPortNumber = 255;
    s.HandControlSerial = false;
    s.DatabaseFileName = "/srv/db/ Spaced name .db";
    s.DatabaseFromTarget = true;
    s.DatabaseWindow = {10, 20, 640, 480, true};
    s.DatabaseColumnWidths = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.RunOrderFileName = "/srv/run/Gala \"final\".run";
    s.RunWindow = {30, 40, 354, 188, true};
    s.RunColumn0Width = 44;
    s.RunRowCount = 4;
    s.RunOrderList = {"12", "", "499"};

    const SaveSettingsResult result = SaveSettings(s, path);
    ASSERT_TRUE(result.ok) << result.error;
    const Settings back = LoadSettings(path, kDataFolder);
    EXPECT_EQ(back.MainTop, s.MainTop);
    EXPECT_EQ(back.MainLeft, s.MainLeft);
    EXPECT_EQ(back.CuewiseLinkEnabled, s.CuewiseLinkEnabled);
    EXPECT_EQ(back.ScaleFactor, s.ScaleFactor);
    EXPECT_EQ(back.StandsDisplayed, s.StandsDisplayed);
    EXPECT_EQ(back.ComPortNumber, s.ComPortNumber);
    EXPECT_EQ(back.HandControlSerial, s.HandControlSerial);
    EXPECT_EQ(back.DatabaseFileName, s.DatabaseFileName);
    EXPECT_EQ(back.DatabaseFromTarget, s.DatabaseFromTarget);
    ExpectSamePlace(back.DatabaseWindow, s.DatabaseWindow, "database window");
    EXPECT_EQ(back.DatabaseColumnWidths, s.DatabaseColumnWidths);
    EXPECT_EQ(back.RunOrderFileName, s.RunOrderFileName);
    ExpectSamePlace(back.RunWindow, s.RunWindow, "run order window");
    EXPECT_EQ(back.RunColumn0Width, 44);
    EXPECT_EQ(back.RunRowCount, 4);
    EXPECT_EQ(back.RunOrderList, s.RunOrderList);
    // The save must keep sections it does not own.
    EXPECT_EQ(ProfileFile::Load(path).Read("Foreign", "kept"), "1");
}

TEST(Settings, UnwritableFileGivesTheErrorTextAndStaysAsItWas) {
    test::TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    test::WriteBytes(path, "[Main]\nTop=5\n");
    ::chmod(path.c_str(), 0444);
    const SaveSettingsResult result = SaveSettings(Settings{}, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Unable to write to " + path);
    EXPECT_EQ(test::ReadBytes(path), "[Main]\nTop=5\n");

    const std::string inMissingFolder = dir.File("gone/standlift.ini");
    // A folder that does not exist gives the same message form.
    EXPECT_EQ(SaveSettings(Settings{}, inMissingFolder).error, "Unable to write to " + inMissingFolder);
}

TEST(Settings, MissingFileIsCreatedAtSave) {
    test::TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    Settings s;
    s.StandsDisplayed = 2;
    ASSERT_TRUE(SaveSettings(s, path).ok);
    // Saving to a path with no file creates it, and the written value loads back.
    EXPECT_EQ(LoadSettings(path, kDataFolder).StandsDisplayed, 2);
}

TEST(Settings, ShippedDefaultFileReadsAsAStartingSetup) {
    // The shipped file must give the same values as a starting setup that the defaults give for
    // these fields.
    const Settings s = LoadSettings(LECTERNA_DATA_DIR "/standlift.ini", kDataFolder);
    EXPECT_EQ(s.ComPortNumber, 1);
    EXPECT_EQ(s.StandsDisplayed, 8);
    EXPECT_EQ(s.ScaleFactor, 94);
    EXPECT_TRUE(s.HandControlSerial);
    EXPECT_EQ(s.DatabaseFileName, kDataFolder + "DBase0.db");
    EXPECT_TRUE(s.RunOrderList.empty());
}

}  // namespace
}  // namespace lecterna
