// Port name to device path: ports/COMn in the data folder first (any case), then the /dev/ttyS{n-1}
// convention (the one Wine follows), absolute paths unchanged.
#include "platform/SerialDeviceName_posix.h"
#include "platform/SerialDeviceName.h"

#include "shell/CoreLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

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

// The file system of /dev/pts, whose pseudo-terminals sysfs does not list.
constexpr long kDevptsMagic = 0x1cd1;
// Pseudo-terminal secondaries have these character majors wherever their node lies.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;

// The class sysfs files the character device `device` under; empty when it lists none.
std::string SysfsClassOf(const std::string& sysfsRoot, dev_t device) {
    std::error_code error;
    const std::filesystem::path entry = std::filesystem::path(sysfsRoot) / "dev/char" /
                                        (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    const std::filesystem::path subsystem = std::filesystem::read_symlink(entry / "subsystem", error);
    return error ? std::string() : subsystem.filename().string();
}

}  // namespace

bool IsTerminalDevice(const std::string& path, const std::string& sysfsRoot) {
    // O_PATH: the device itself is not opened, so nothing it does on open can happen.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    struct statfs fs {};
    const bool character = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    const bool onDevpts = character && ::fstatfs(fd, &fs) == 0 && fs.f_type == kDevptsMagic;
    ::close(fd);
    if (!character) return false;
    if (onDevpts || (major(st.st_rdev) >= kFirstPtyMajor && major(st.st_rdev) <= kLastPtyMajor)) return true;
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(sysfsRoot) / "dev/char", error)) {
        CoreLog("no " + sysfsRoot + "/dev/char to tell whether " + path + " is a terminal; trusting it");
        return true;
    }
    return SysfsClassOf(sysfsRoot, st.st_rdev) == "tty";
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
        // Port names are not case-sensitive: a "com7" entry is COM7 too.
        const std::string written = PortsEntryByName(ports, canonical);
        if (!written.empty()) return ports + written;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace lecterna
