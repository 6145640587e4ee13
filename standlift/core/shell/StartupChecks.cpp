// Required-file checks run before any window exists.
#include "shell/StartupChecks.h"

#include "shell/DataLocations.h"
#include "shell/FileRead.h"

namespace lecterna {

std::optional<std::string> CheckRequiredFiles(const DataLocations& locations) {
    if (!IsRegularFile(locations.SettingsFileName)) return "File Not Found: standlift.ini";
    if (!FindHelpFile(locations.ExeFolder)) return "File Not Found: standlift.chm";
    // The message names the folder, not the file.
    if (!IsRegularFile(locations.MessageFileName)) return "File Not Found: " + locations.DataFolder;
    return std::nullopt;
}

}  // namespace lecterna
