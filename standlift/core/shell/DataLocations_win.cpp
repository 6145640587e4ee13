// The program's own folder on Windows: the running program file's.
#include "shell/DataLocations.h"

#include "platform/ProgramFile_win.h"
#include "platform/WideText_win.h"

namespace lecterna {

std::string CurrentExeFolder() {
    const std::string path = Utf8FromWide(RunningProgramFile());
    return path.substr(0, path.find_last_of("\\/") + 1);
}

}  // namespace lecterna
