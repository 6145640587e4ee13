// Port name to device path: ports/COMn in the data folder first (any case), then the /dev/ttyS{n-1}
// convention (the one Wine follows), absolute paths unchanged.
#include "platform/SerialDeviceName.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

namespace lecterna {

namespace {

// The name of the entry in `ports` that equals `canonical` without regard to case, the
// first in the folder's own order; empty when there is none.
std::string PortsEntryByName(const std::string& ports, const std::string& canonical) {
    DIR* folder = ::opendir(ports.c_str());
    if (folder == nullptr) return {};
    std::string found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() != canonical.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == canonical[i];
        if (same) {
            found = name;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace

std::string SerialDeviceName(const std::string& commPort, const std::string& dataFolder) {
    if (!commPort.empty() && commPort.front() == '/') return commPort;
    const int number = ComPortNumberOf(commPort);
    if (number < 1) return {};
    const std::string canonical = "COM" + std::to_string(number);
    const std::string ports = SerialPortsFolder(dataFolder);
    if (!ports.empty()) {
        // lstat: a link that points nowhere is still the operator's choice; opening it
        // fails rather than silently falling back to another device.
        struct stat entry {};
        const std::string candidate = ports + canonical;
        if (::lstat(candidate.c_str(), &entry) == 0) return candidate;
        // Port names are not case-sensitive: a "com7" entry is COM7 too.
        const std::string written = PortsEntryByName(ports, canonical);
        if (!written.empty()) return ports + written;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace lecterna
