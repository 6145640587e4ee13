// Port names as the program writes them ("COM3"): the parts every platform shares.
#include "platform/SerialDeviceName.h"

#include <cctype>
#include <limits>

namespace lecterna {

// An empty data folder yields an empty string, which IsPortsEntry reads as no ports/ folder;
// "/data" and "/data/" both give "/data/ports/".
std::string SerialPortsFolder(const std::string& dataFolder) {
    if (dataFolder.empty()) return {};
    std::string folder = dataFolder;
    if (folder.back() != '/') folder += '/';
    return folder + "ports/";
}

// At least one character must follow the letters: "COM" alone is too short, "com12" gives 12,
// "COM1x" and "COM0" give 0.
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
        // Checked after every digit, so a long run of digits returns 0 before the long can
        // overflow.
        if (number > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(number);
}

// The ports/ folder itself does not count: the device must be strictly longer than the prefix.
bool IsPortsEntry(const std::string& device, const std::string& dataFolder) {
    const std::string ports = SerialPortsFolder(dataFolder);
    return !ports.empty() && device.size() > ports.size() && device.compare(0, ports.size(), ports) == 0;
}

std::string ReturningDeviceName(const std::string& commPort, const std::string& dataFolder,
                                const std::string& returnEntry) {
    std::string device = SerialDeviceName(commPort, dataFolder);
    // Any device outside ports/, such as the /dev/ttyS fallback or an empty result, is replaced by
    // the entry the port was lost on.
    if (!returnEntry.empty() && !IsPortsEntry(device, dataFolder)) device = returnEntry;
    return device;
}

}  // namespace lecterna
