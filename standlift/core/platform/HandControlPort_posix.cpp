// The hand control's adapter from sysfs (/sys/class/tty/<tty>/device, climbing to the USB
// device that carries idVendor, idProduct and serial) and its ports/COMn name. Every
// file-system error is absorbed and noted: entries may vanish while they are read.
#include "platform/HandControlPort.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/SerialDeviceName.h"

namespace lecterna {

namespace fs = std::filesystem;

namespace {

// How far above the tty's device the USB device may sit: the tty's own device (an FTDI
// port), its interface, then the device itself.
constexpr int kUsbDeviceClimb = 3;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A sysfs attribute's first line without surrounding white space; nothing when unreadable.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (in.bad()) return std::nullopt;
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!line.empty() && isSpace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const auto first = std::find_if_not(line.begin(), line.end(), [&](char c) { return isSpace(c); });
    return std::string(first, line.end());
}

// Orders tty names so that ttyUSB2 comes before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    const auto digits = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        return i;
    };
    const std::size_t da = digits(a);
    const std::size_t db = digits(b);
    if (a.compare(0, da, b, 0, db) != 0) return a < b;
    if (a.size() - da != b.size() - db) return a.size() - da < b.size() - db;
    return a < b;
}

struct Adapter {
    std::string Tty;
    std::optional<std::string> Serial;  // nothing or empty: no serial number
};

// The USB device above a tty's device link, when it has one.
std::optional<fs::path> UsbDeviceOf(const fs::path& ttyEntry, const fs::path& sysfsRoot) {
    std::error_code ec;
    fs::path device = fs::canonical(ttyEntry / "device", ec);
    if (ec) return std::nullopt;  // not a device-backed tty (virtual consoles, ptys)
    for (int level = 0; level < kUsbDeviceClimb && !device.empty(); ++level) {
        if (fs::exists(device / "idVendor", ec) && fs::exists(device / "idProduct", ec)) return device;
        const fs::path parent = device.parent_path();
        // Never climb out of sysfs: a fake tree's parent folders are not devices.
        if (parent.string().rfind(sysfsRoot.string() + "/", 0) != 0) break;
        device = parent;
    }
    return std::nullopt;
}

std::vector<Adapter> HandControlAdapters(const HandControlSearch& search, std::vector<std::string>& notes) {
    std::vector<Adapter> adapters;
    std::error_code ec;
    const fs::path sysfsRoot = fs::weakly_canonical(search.SysfsRoot, ec);
    if (ec) {
        notes.push_back("sysfs root " + search.SysfsRoot + ": " + ec.message());
        return adapters;
    }
    const fs::path ttys = sysfsRoot / "class" / "tty";
    fs::directory_iterator it(ttys, ec);
    if (ec) {
        notes.push_back(ttys.string() + ": " + ec.message());
        return adapters;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            notes.push_back(ttys.string() + ": " + ec.message());
            break;
        }
        const std::string tty = it->path().filename().string();
        const std::optional<fs::path> usb = UsbDeviceOf(it->path(), sysfsRoot);
        if (!usb) continue;
        const std::optional<std::string> vendor = ReadAttribute(*usb / "idVendor");
        const std::optional<std::string> product = ReadAttribute(*usb / "idProduct");
        if (!vendor || !product) {
            notes.push_back(tty + ": USB identity unreadable");
            continue;
        }
        if (Lower(*vendor) != kHandControlVendor || Lower(*product) != kHandControlProduct) continue;
        adapters.push_back({tty, ReadAttribute(*usb / "serial")});
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const Adapter& a, const Adapter& b) { return NaturalLess(a.Tty, b.Tty); });
    return adapters;
}

// The adapter with the hand control's serial number, else the first without one.
std::optional<Adapter> ChooseAdapter(const std::vector<Adapter>& adapters) {
    for (const Adapter& adapter : adapters)
        if (adapter.Serial && *adapter.Serial == kHandControlSerial) return adapter;
    for (const Adapter& adapter : adapters)
        if (!adapter.Serial || adapter.Serial->empty()) return adapter;
    return std::nullopt;
}

// n when name is "COMn" in any case with n in 1..255 written without leading zeros.
int PortsEntryNumber(const std::string& name) {
    const int number = ComPortNumberOf(name);
    if (number < 1 || number > 255) return 0;
    return name.size() == 3 + std::to_string(number).size() ? number : 0;
}

// The adapter's stable /dev/serial/by-id/ path, or its /dev node when it has none.
std::string LinkTarget(const HandControlSearch& search, const fs::path& node, const fs::path& nodeResolved) {
    std::error_code ec;
    const fs::path byId = fs::path(search.DevRoot) / "serial" / "by-id";
    std::vector<std::string> names;
    for (fs::directory_iterator it(byId, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::error_code resolveError;
        if (fs::canonical(byId / name, resolveError) == nodeResolved && !resolveError) return (byId / name).string();
    }
    return node.string();
}

void FindPortName(const HandControlSearch& search, HandControlLocation& location) {
    if (search.DataFolder.empty()) {
        location.Notes.push_back("no data folder: the adapter gets no port name");
        return;
    }
    const fs::path ports = SerialPortsFolder(search.DataFolder);
    const fs::path node = location.Device;
    std::error_code ec;
    const fs::path nodeResolved = fs::weakly_canonical(node, ec);
    if (ec) {
        location.Notes.push_back(node.string() + ": " + ec.message());
        return;
    }

    // Every COMn name in use, and the lowest that resolves to the adapter.
    std::vector<bool> used(256, false);
    int matched = 0;
    std::string matchedName;
    for (fs::directory_iterator it(ports, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int number = PortsEntryNumber(name);
        if (number == 0) continue;
        used[static_cast<std::size_t>(number)] = true;
        std::error_code resolveError;
        const fs::path resolved = fs::canonical(it->path(), resolveError);
        if (resolveError) {
            // Dangling links and loops are the operator's to mend; they name no adapter.
            location.Notes.push_back(it->path().string() + ": " + resolveError.message());
            continue;
        }
        if (resolved == nodeResolved && (matched == 0 || number < matched)) {
            matched = number;
            matchedName = name;
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        location.Notes.push_back(ports.string() + ": " + ec.message());
    if (matched != 0) {
        location.PortName = matchedName;
        return;
    }

    if (!search.MakeLink) return;
    // None resolves to it: give it the lowest free number, as a new adapter gets one.
    fs::create_directory(ports, ec);
    if (ec) {
        location.Notes.push_back(ports.string() + ": " + ec.message());
        return;
    }
    const std::string target = LinkTarget(search, node, nodeResolved);
    for (int number = kFirstAdapterComPort; number <= 255; ++number) {
        if (used[static_cast<std::size_t>(number)]) continue;
        const std::string name = "COM" + std::to_string(number);
        const std::string link = (ports / name).string();
        if (::symlink(target.c_str(), link.c_str()) == 0) {
            location.PortName = name;
            location.LinkMade = true;
            return;
        }
        if (errno == EEXIST) continue;  // made since the folder was read
        location.Notes.push_back(link + ": " + std::strerror(errno));
        return;
    }
    location.Notes.push_back(ports.string() + ": no free port number from " + std::to_string(kFirstAdapterComPort));
}

}  // namespace

HandControlLocation LocateHandControl(const HandControlSearch& search) {
    HandControlLocation location;
    try {
        const std::optional<Adapter> adapter = ChooseAdapter(HandControlAdapters(search, location.Notes));
        if (!adapter) return location;
        location.Found = true;
        location.Device = (fs::path(search.DevRoot) / adapter->Tty).string();
        FindPortName(search, location);
    } catch (const std::exception& fault) {
        location.Notes.push_back(std::string("hand control lookup failed: ") + fault.what());
    }
    return location;
}

}  // namespace lecterna
