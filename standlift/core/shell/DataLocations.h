// The folders and file names fixed at start-up: where the program lives and where its
// data folder lies below the common application-data folder.
#pragma once

#include <optional>
#include <string>

namespace lecterna {

struct DataLocations {
    std::string ExeFolder;                // the program's folder, ending with "/"
    std::string DataFolder;               // common application data + "/Quorvex/Lecterna/"
    std::string DatabaseFolder;           // DataFolder + "Database", no trailing "/"
    std::string RunOrderFolder;           // DataFolder + "RunOrder", no trailing "/"
    std::string SettingsFileName;         // DataFolder + "standlift.ini"
    std::string MessageFileName;          // DataFolder + "standlift.msg"
    std::string DefaultDatabaseFileName;  // DataFolder + "DBase0.db"
};

// Builds every name from the program's folder and the common application-data folder
// (either may come without a trailing "/"; an empty common folder gives "/Quorvex/...").
DataLocations MakeDataLocations(const std::string& exeFolder, const std::string& commonAppDataFolder);

// The locations of this process: its program file's folder and the common
// application-data folder that GetWindowsDirectoryPath reports.
DataLocations DetectDataLocations();

// The folder of the running program file, ending with "/"; empty when unknown.
std::string CurrentExeFolder();

// The help file "Standlift.chm" in `exeFolder`, its name compared without regard to case;
// nullopt when there is none.
std::optional<std::string> FindHelpFile(const std::string& exeFolder);

}  // namespace lecterna
