// Reading and writing standlift.ini: defaults, the Stands Displayed clamp, the run order
// list and the fixed key order of the close.
#include "shell/Settings.h"

#include "shell/FileRead.h"
#include "shell/OperatorPrompt.h"
#include "shell/ProfileFile.h"
#include "shell/SettingsKeys.h"

#include <limits>

namespace lecterna {

namespace keys = settings_keys;

namespace {

// An integer key; a value that is not a number, or does not fit an int, reads as the default.
int ReadInt(const ProfileFile& file, std::string_view section, std::string_view key, int defaultValue) {
    // Read has already trimmed and unquoted the text, so a missing key returns the default before
    // any parsing. Parsing into 64 bits lets the range test run before narrowing: "0x10" gives 16,
    // while "4294967296" gives the default rather than a wrapped value.
    const auto text = file.Read(section, key);
    if (!text) return defaultValue;
    const auto value = ParseProfileInteger(*text, IntegerForms::DecimalOrHex0x);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(*value);
}

// std::to_string writes no leading zeros, so column 3 gives "C3" and entry 12 gives "R12", the
// forms the readers and writers below both use.
std::string ColumnKey(int column) { return std::string(keys::kColumnPrefix) + std::to_string(column); }
std::string RunOrderKey(std::size_t i) { return std::string(keys::kRunOrderEntryPrefix) + std::to_string(i); }

// Each field falls back on its own to WindowGeometry's member defaults (0, 0, 300, 200, hidden). A
// section that lacks only Width keeps its stored Top, Left, Height and Visible. Nothing is
// range-tested here.
WindowGeometry ReadGeometry(const ProfileFile& file, std::string_view section) {
    const WindowGeometry defaults;
    WindowGeometry g;
    g.Top = ReadInt(file, section, keys::kTop, defaults.Top);
    g.Left = ReadInt(file, section, keys::kLeft, defaults.Left);
    g.Width = ReadInt(file, section, keys::kWidth, defaults.Width);
    g.Height = ReadInt(file, section, keys::kHeight, defaults.Height);
    g.Visible = file.ReadBool(section, keys::kVisible, defaults.Visible);
    return g;
}

}  // namespace

// Defaults come from a default-constructed Settings, so changing a member initializer in
// Settings.h changes what a missing key reads as.
Settings LoadSettings(const ProfileFile& file, const std::string& dataFolder) {
    const Settings defaults;
    Settings s;

    s.MainTop = ReadInt(file, keys::kMain, keys::kTop, defaults.MainTop);
    s.MainLeft = ReadInt(file, keys::kMain, keys::kLeft, defaults.MainLeft);
    s.CuewiseLinkEnabled = file.ReadBool(keys::kMain, keys::kCuewiseLinkEnabled, defaults.CuewiseLinkEnabled);
    s.ScaleFactor = ReadInt(file, keys::kMain, keys::kScaleFactor, defaults.ScaleFactor);
    s.StandsDisplayed = ReadInt(file, keys::kMain, keys::kStandsDisplayed, defaults.StandsDisplayed);
    // A stored 12 becomes 8, and 0 or -3 becomes 1. A value that is not a number has already
    // become the default of 8.
    if (s.StandsDisplayed > 8)
        s.StandsDisplayed = 8;
    else if (s.StandsDisplayed < 1)
        s.StandsDisplayed = 1;
    s.ComPortNumber = ReadInt(file, keys::kMain, keys::kComPortNumber, defaults.ComPortNumber);
    s.HandControlSerial = file.ReadBool(keys::kDatabase, keys::kHandControl, defaults.HandControlSerial);
    s.RunOrderFileName = file.ReadString(keys::kRunScreen, keys::kRunOrderFilename, "");
    // The folder is joined directly to the file name: "/data/" gives "/data/DBase0.db". This is
    // why the folder must end with its separator.
    s.DatabaseFileName = file.ReadString(keys::kDatabase, keys::kDatabaseFilename, dataFolder + "DBase0.db");
    s.DatabaseFromTarget = file.ReadBool(keys::kDatabase, keys::kDatabaseSetup, defaults.DatabaseFromTarget);

    // The run order window's keys.
    s.RunWindow = ReadGeometry(file, keys::kRunScreen);
    s.RunColumn0Width = ReadInt(file, keys::kRunScreen, ColumnKey(0), defaults.RunColumn0Width);
    // The row count is taken as stored, with no lower or upper bound applied here.
    s.RunRowCount = ReadInt(file, keys::kRunScreen, keys::kRowCount, defaults.RunRowCount);
    // "X" (exactly) ends the list, and so does the first missing key.
    for (std::size_t i = 0;; ++i) {
        // The end marker doubles as the default, so a missing key also reads as "X" and stops the
        // loop. With R0, R1 and R3 present, only two entries load, and R3 is lost at the next save
        // because ApplySettings erases the section.
        std::string entry = file.ReadString(keys::kRunOrder, RunOrderKey(i), keys::kRunOrderEnd);
        if (entry == keys::kRunOrderEnd) break;
        s.RunOrderList.push_back(std::move(entry));
    }

    // The database window's keys.
    s.DatabaseWindow = ReadGeometry(file, keys::kDatabase);
    // Database reads C0..C8, each falling back to its own default of 20. Run Screen reads only C0.
    for (int c = 0; c < Settings::kDatabaseColumns; ++c)
        s.DatabaseColumnWidths[static_cast<std::size_t>(c)] =
            ReadInt(file, keys::kDatabase, ColumnKey(c), defaults.DatabaseColumnWidths[static_cast<std::size_t>(c)]);
    return s;
}

Settings LoadSettings(const std::string& settingsFileName, const std::string& dataFolder) {
    return LoadSettings(ProfileFile::Load(settingsFileName), dataFolder);
}

// Existing keys are replaced in place, and new keys go after their section's last key, so this
// call order sets the key order in a fresh file. New sections go at the end in the order they are
// first written, which in a fresh file gives Main, Database, Run Screen, Run Order.
void ApplySettings(const Settings& s, ProfileFile& file) {
    file.WriteInteger(keys::kMain, keys::kTop, s.MainTop);
    file.WriteInteger(keys::kMain, keys::kLeft, s.MainLeft);
    file.WriteInteger(keys::kMain, keys::kComPortNumber, s.ComPortNumber);
    file.WriteBool(keys::kDatabase, keys::kHandControl, s.HandControlSerial);
    file.WriteBool(keys::kMain, keys::kCuewiseLinkEnabled, s.CuewiseLinkEnabled);
    file.WriteInteger(keys::kMain, keys::kScaleFactor, s.ScaleFactor);
    file.WriteInteger(keys::kMain, keys::kStandsDisplayed, s.StandsDisplayed);
    file.WriteBool(keys::kDatabase, keys::kDatabaseSetup, s.DatabaseFromTarget);

    file.WriteInteger(keys::kRunScreen, ColumnKey(0), s.RunColumn0Width);
    file.WriteInteger(keys::kRunScreen, keys::kTop, s.RunWindow.Top);
    file.WriteInteger(keys::kRunScreen, keys::kLeft, s.RunWindow.Left);
    file.WriteInteger(keys::kRunScreen, keys::kWidth, s.RunWindow.Width);
    file.WriteInteger(keys::kRunScreen, keys::kHeight, s.RunWindow.Height);
    file.WriteInteger(keys::kRunScreen, keys::kRowCount, s.RunRowCount);
    file.WriteBool(keys::kRunScreen, keys::kVisible, s.RunWindow.Visible);
    file.WriteString(keys::kRunScreen, keys::kRunOrderFilename, s.RunOrderFileName);

    // Erasing first drops entries beyond the new list, for example an old R5 when three remain,
    // and drops any duplicate section of this name. No "X" is written, because the first missing
    // key already ends the list on reading.
    file.EraseSection(keys::kRunOrder);
    for (std::size_t i = 0; i < s.RunOrderList.size(); ++i)
        file.WriteString(keys::kRunOrder, RunOrderKey(i), s.RunOrderList[i]);

    for (int c = 0; c < Settings::kDatabaseColumns; ++c)
        file.WriteInteger(keys::kDatabase, ColumnKey(c), s.DatabaseColumnWidths[static_cast<std::size_t>(c)]);
    file.WriteInteger(keys::kDatabase, keys::kTop, s.DatabaseWindow.Top);
    file.WriteInteger(keys::kDatabase, keys::kLeft, s.DatabaseWindow.Left);
    file.WriteInteger(keys::kDatabase, keys::kWidth, s.DatabaseWindow.Width);
    file.WriteInteger(keys::kDatabase, keys::kHeight, s.DatabaseWindow.Height);
    file.WriteBool(keys::kDatabase, keys::kVisible, s.DatabaseWindow.Visible);
    file.WriteString(keys::kDatabase, keys::kDatabaseFilename, s.DatabaseFileName);
}

// Load overwrites the status. A missing file reads as an empty profile and goes on to be created
// by Save; only Unreadable stops the save.
SaveSettingsResult SaveSettings(const Settings& settings, const std::string& settingsFileName) {
    FileReadStatus read = FileReadStatus::Read;
    ProfileFile file = ProfileFile::Load(settingsFileName, &read);
    // A file that exists but cannot be read must not be replaced by the known keys alone.
    if (read == FileReadStatus::Unreadable) return {false, UnableToWriteMessage(settingsFileName)};
    ApplySettings(settings, file);
    // Both failures give the same message, and in both cases the file on disk is left as it was.
    if (!file.Save(settingsFileName)) return {false, UnableToWriteMessage(settingsFileName)};
    return {true, {}};
}

}  // namespace lecterna
