// Port name to device path on Windows: the "\\.\" prefix, which every COM number needs
// from COM10 on and which the lower ones accept too. There is no ports/ folder.
#include "platform/SerialDeviceName.h"

namespace lecterna {

std::string SerialDeviceName(const std::string& commPort, const std::string& /*dataFolder*/) {
    if (commPort.rfind("\\\\", 0) == 0) return commPort;
    const int number = ComPortNumberOf(commPort);
    if (number < 1) return {};
    return "\\\\.\\COM" + std::to_string(number);
}

}  // namespace lecterna
