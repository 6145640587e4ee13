// Maps a port name such as "COM3" to the device path opened on this system: the entry "COM3"
// (in any case) in the data folder's ports/ folder, normally a symlink, when there is one,
// else /dev/ttyS2. An absolute device path is taken as it is. On Windows "COM3" is the device
// path "\\.\COM3" (any COM number, also above 9) and a path that starts "\\" is taken as it is.
#pragma once

#include <string>

namespace lecterna {

// The folder that holds the "COMn" entries: DataFolder + "ports/".
std::string SerialPortsFolder(const std::string& dataFolder);

// n for "COMn" (letters in any case, n a decimal number of at least 1); 0 for anything else.
int ComPortNumberOf(const std::string& commPort);

// The device path for commPort, or an empty string when the name maps to nothing
// (neither "COMn" nor an absolute path). An empty dataFolder means no ports/ folder.
std::string SerialDeviceName(const std::string& commPort, const std::string& dataFolder);

// True when device is an entry of the data folder's ports/ folder.
bool IsPortsEntry(const std::string& device, const std::string& dataFolder);

// SerialDeviceName for a port coming back after its line was lost on returnEntry, a ports/
// entry (empty: none): while no ports/ entry names the port, that entry and not a fallback
// device. A link being replaced must not leave the port open on a device nobody chose.
std::string ReturningDeviceName(const std::string& commPort, const std::string& dataFolder,
                                const std::string& returnEntry);

}  // namespace lecterna
