// Data folder and file names, and the lookup of the program's own folder and help file.
#include "shell/DataLocations.h"

#include "platform/ShellFolders.h"
#include "shell/FileRead.h"

#include <dirent.h>
#ifdef _WIN32
#include <windows.h>
#include "platform/ProgramFile_win.h"
#include "platform/WideText_win.h"
#else
#include <unistd.h>
#endif

#include <cctype>
#include <vector>

namespace lecterna {

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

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

#ifdef _WIN32
std::string CurrentExeFolder() {
    const std::string path = Utf8FromWide(RunningProgramFile());
    return path.substr(0, path.find_last_of("\\/") + 1);
}
#else
std::string CurrentExeFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<std::size_t>(n));
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}
#endif

DataLocations DetectDataLocations() {
    return MakeDataLocations(CurrentExeFolder(), GetWindowsDirectoryPath(csidl::CommonAppData));
}

std::optional<std::string> FindHelpFile(const std::string& exeFolder) {
    constexpr std::string_view kHelpFile = "Standlift.chm";
    const std::string folder = WithSlash(exeFolder.empty() ? std::string("./") : exeFolder);
    // The usual spelling first, so that the folder is listed only when it differs.
    if (IsRegularFile(folder + std::string(kHelpFile))) return folder + std::string(kHelpFile);

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (EqualsIgnoringAsciiCase(entry->d_name, kHelpFile) && IsRegularFile(folder + entry->d_name)) {
            found = folder + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace lecterna
