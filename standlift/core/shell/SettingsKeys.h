// Section and key names of the settings file standlift.ini, in one place.
#pragma once

#include <string_view>

namespace lecterna::settings_keys {

inline constexpr std::string_view kMain = "Main";
inline constexpr std::string_view kDatabase = "Database";
inline constexpr std::string_view kRunScreen = "Run Screen";
inline constexpr std::string_view kRunOrder = "Run Order";

// Window geometry, in sections Main, Database and Run Screen.
inline constexpr std::string_view kTop = "Top";
inline constexpr std::string_view kLeft = "Left";
inline constexpr std::string_view kWidth = "Width";
inline constexpr std::string_view kHeight = "Height";
inline constexpr std::string_view kVisible = "Visible";

// Main.
inline constexpr std::string_view kCuewiseLinkEnabled = "Cuewise Link Enabled";
inline constexpr std::string_view kScaleFactor = "Scale Factor";
inline constexpr std::string_view kStandsDisplayed = "Stands Displayed";
inline constexpr std::string_view kComPortNumber = "Com Port Number";

// Database.
inline constexpr std::string_view kHandControl = "Hand Control";
inline constexpr std::string_view kDatabaseFilename = "Database Filename";
inline constexpr std::string_view kDatabaseSetup = "Database Setup";

// Run Screen.
inline constexpr std::string_view kRunOrderFilename = "Run Order Filename";
inline constexpr std::string_view kRowCount = "Row Count";

// Grid column widths: "C" + column (C0..C8 in Database, C0 in Run Screen).
inline constexpr std::string_view kColumnPrefix = "C";

// Run Order entries: "R" + position, no leading zeros; the value "X" ends the list.
inline constexpr std::string_view kRunOrderEntryPrefix = "R";
inline constexpr std::string_view kRunOrderEnd = "X";

}  // namespace lecterna::settings_keys
