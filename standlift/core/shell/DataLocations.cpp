// Data folder and file names, and the lookup of the help file. The program's own folder is
// asked of the system in DataLocations_posix.cpp or DataLocations_win.cpp.
#include "shell/DataLocations.h"

#include "platform/ShellFolders.h"
#include "shell/FileRead.h"

#include <dirent.h>

#include <cctype>
#include <vector>

namespace lecterna {

namespace {

// Adds "/" only when the folder is not empty and does not already end in one, so "/opt/app"
// becomes "/opt/app/" while "" stays "" and "/opt/app/" is unchanged.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Strings of different lengths never match; each byte goes through unsigned char before
// std::tolower, since passing it a negative char value other than EOF is undefined.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Trailing slashes are stripped first so that exactly one "/" joins the fixed part, e.g.
// "C:/ProgramData//" gives "C:/ProgramData/Quorvex/Lecterna/".
DataLocations MakeDataLocations(const std::string& exeFolder, const std::string& commonAppDataFolder) {
    std::string common = commonAppDataFolder;
    while (!common.empty() && common.back() == '/') common.pop_back();

    DataLocations d;
    d.ExeFolder = WithSlash(exeFolder);
    d.DataFolder = common + "/Quorvex/Lecterna/";
    d.DatabaseFolder = d.DataFolder + "Database";
    d.RunOrderFolder = d.DataFolder + "RunOrder";
    d.SettingsFileName = d.DataFolder + "standlift.ini";
    d.MessageFileName = d.DataFolder + "standlift.msg";
    d.DefaultDatabaseFileName = d.DataFolder + "DBase0.db";
    return d;
}

DataLocations DetectDataLocations() {
    // CurrentExeFolder may return empty, and WithSlash keeps that empty, so ExeFolder is then "".
    return MakeDataLocations(CurrentExeFolder(), GetWindowsDirectoryPath(csidl::CommonAppData));
}

std::optional<std::string> FindHelpFile(const std::string& exeFolder) {
    constexpr std::string_view kHelpFile = "Standlift.chm";
    // An empty folder falls back to "./", so the lookup is relative to the working directory.
    const std::string folder = WithSlash(exeFolder.empty() ? std::string("./") : exeFolder);
    // The usual spelling first, so that the folder is listed only when it differs.
    if (IsRegularFile(folder + std::string(kHelpFile))) return folder + std::string(kHelpFile);

    // The listing is reached only when the exact name is absent; a folder that cannot be opened
    // gives nullopt.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        // IsRegularFile follows links and rejects folders, so a same-named folder is skipped and
        // the scan goes on; the first match in readdir order wins.
        if (EqualsIgnoringAsciiCase(entry->d_name, kHelpFile) && IsRegularFile(folder + entry->d_name)) {
            found = folder + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace lecterna
