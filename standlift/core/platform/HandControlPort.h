// Finds the USB hand control's serial adapter (vendor 0403, product E7A9, serial number
// 00000001A, else the same adapter without a serial number) in sysfs, and the "COMn" name
// the data folder's ports/ folder gives its tty, making that link when there is none. On
// Windows the adapter's driver keeps its port name in the registry: the search reads it from
// the two device-parameter keys below (with the serial number, then without), read-only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lecterna {

inline constexpr char kHandControlVendor[] = "0403";
inline constexpr char kHandControlProduct[] = "e7a9";
inline constexpr char kHandControlSerial[] = "00000001A";
// New links take the lowest free number from here: 1 to 32 stay with /dev/ttyS0..31.
inline constexpr int kFirstAdapterComPort = 33;

// The adapter's device-parameter keys under HKEY_LOCAL_MACHINE, in the order they are tried,
// and the value that names its port ("COM5").
inline constexpr const char* kHandControlRegistryKeys[] = {
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_E7A9+00000001A\\0000\\Device Parameters",
    "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_E7A9+\\0000\\Device Parameters",
};
inline constexpr char kHandControlPortNameValue[] = "PortName";

struct HandControlSearch {
    std::string SysfsRoot = "/sys";
    std::string DevRoot = "/dev";
    std::string DataFolder;  // holds ports/; empty: no port name can be given
    bool MakeLink = true;    // false: only report an existing ports/ entry (serial mode)
};

struct HandControlLocation {
    bool Found = false;
    std::string Device;  // the adapter's tty node, e.g. /dev/ttyUSB0; on Windows the key read
    // The ports/ entry that resolves to the adapter, as its name is written ("COM34",
    // "com7"); nothing when none resolves and no link could be made.
    std::optional<std::string> PortName;
    bool LinkMade = false;           // PortName is a link this lookup has just made
    std::vector<std::string> Notes;  // what was skipped or failed on the way, for the log
};

// Reads sysfs below search.SysfsRoot; never throws. Writes nothing but, with MakeLink, the
// one new link ports/COMn (and the ports/ folder itself when it is missing). On Windows it
// reads the registry keys above instead, uses none of the search's fields, and PortName is
// the "PortName" value as written.
HandControlLocation LocateHandControl(const HandControlSearch& search);

}  // namespace lecterna
