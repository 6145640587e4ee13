// Linux: whether a path names a terminal device, which the serial component asks before it
// opens one (opening some devices acts on them).
#pragma once

#include <string>

namespace lecterna {

// True when `path` names a terminal device (a serial port, a USB serial adapter, a
// pseudo-terminal), judged without opening it for reading or writing: a character device
// whose sysfs entry below `sysfsRoot` belongs to the tty class, or a pseudo-terminal (which
// has no sysfs entry). A machine without sysfs cannot tell, and trusts the device.
bool IsTerminalDevice(const std::string& path, const std::string& sysfsRoot = "/sys");

}  // namespace lecterna
