// Port name to device path: ports/COMn in the data folder first, then the /dev/ttyS{n-1}
// convention (the one Wine follows), absolute paths unchanged.
#include "platform/SerialDeviceName.h"

#include <sys/stat.h>

#include <cctype>
#include <limits>

namespace lecterna {

std::string SerialPortsFolder(const std::string& dataFolder) {
    if (dataFolder.empty()) return {};
    std::string folder = dataFolder;
    if (folder.back() != '/') folder += '/';
    return folder + "ports/";
}

int ComPortNumberOf(const std::string& commPort) {
    if (commPort.size() < 4) return 0;
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(commPort[i])) != "COM"[i]) return 0;
    }
    long number = 0;
    for (std::size_t i = 3; i < commPort.size(); ++i) {
        const char c = commPort[i];
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(number);
}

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
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace lecterna
