// Every value kept in the settings file standlift.ini, with its reader and writer.
// Values are read once at start and written back whole once at close; values for windows
// are only carried here (their windows apply and update them).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lecterna {

class ProfileFile;

// A secondary window's stored place: client size (inside the frame) and whether it was shown.
struct WindowGeometry {
    int Top = 0;
    int Left = 0;
    int Width = 300;
    int Height = 200;
    bool Visible = false;
};

struct Settings {
    static constexpr int kDatabaseColumns = 9;

    // Main.
    int MainTop = 100;
    int MainLeft = 100;
    bool CuewiseLinkEnabled = false;
    int ScaleFactor = 94;  // read as stored, even below 1: the protocol layer guards it
    int StandsDisplayed = 8;
    int ComPortNumber = 1;

    // Database.
    bool HandControlSerial = true;
    std::string DatabaseFileName;  // LoadSettings' default: DataFolder + "DBase0.db"
    bool DatabaseFromTarget = false;
    WindowGeometry DatabaseWindow;
    std::array<int, kDatabaseColumns> DatabaseColumnWidths{20, 20, 20, 20, 20, 20, 20, 20, 20};

    // Run Screen.
    std::string RunOrderFileName;
    WindowGeometry RunWindow;
    int RunColumn0Width = 20;
    int RunRowCount = 1;  // header row included

    // Run Order.
    std::vector<std::string> RunOrderList;
};

// Reads every key with its default; `dataFolder` ends with "/" and gives the default
// database file. Stands Displayed is clamped to 1..8; nothing else is range-tested.
Settings LoadSettings(const ProfileFile& file, const std::string& dataFolder);
// Reads `settingsFileName`; a missing file reads as an empty one.
Settings LoadSettings(const std::string& settingsFileName, const std::string& dataFolder);

// Writes every key into `file` in the fixed order of the close, rewriting section
// "Run Order" whole; keys the program does not know stay untouched.
void ApplySettings(const Settings& settings, ProfileFile& file);

struct SaveSettingsResult {
    bool ok = false;
    std::string error;  // "Unable to write to " + path when the file could not be written
};

// Loads the file as it is now (so keys the program does not know survive), applies the
// settings and replaces the file in one atomic write. A file that exists but cannot be
// read, or cannot be replaced, fails with the error text and stays as it was.
SaveSettingsResult SaveSettings(const Settings& settings, const std::string& settingsFileName);

}  // namespace lecterna
