// The machine probe over the Win32 calls: the version query, the shell's special folders, the
// registry's 32-bit view under HKEY_LOCAL_MACHINE, and IsWow64Process looked up at run time.
#pragma once

#include "MachineProbe.h"

namespace dirprobe {

class WinMachineProbe final : public MachineProbe {
public:
    VersionRecord Version() override;
    std::string FolderPath(int csidl) override;
    RegistryText ReadMachineText(std::string_view key, std::string_view valueName) override;
    Wow64Answer IsWow64() override;
};

}  // namespace dirprobe
