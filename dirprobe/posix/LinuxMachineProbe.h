// The machine probe on Linux: version lines from the running kernel, folders from the
// special-folder table, no registry (so no editions), and the 32-bit-on-64-bit flag.
#pragma once

#include "MachineProbe.h"

#include <string_view>

namespace dirprobe {

// The platform identifier a Linux kernel reports: none of the Windows families (1, 2) nor
// Windows CE (3), so the report names no Windows version for it.
inline constexpr std::uint32_t kLinuxPlatformId = 4;

// Major and minor version from a kernel release such as "6.1.0-18-amd64"; a part that does
// not start with a digit reads as 0.
VersionRecord VersionFromKernelRelease(std::string_view release);

// True for a 32-bit process on a kernel whose machine name is a 64-bit one (uname -m).
bool Runs32BitOn64BitKernel(std::string_view kernelMachine, unsigned processBits);

class LinuxMachineProbe final : public MachineProbe {
public:
    VersionRecord Version() override;
    std::string FolderPath(int csidl) override;
    RegistryText ReadMachineText(std::string_view key, std::string_view valueName) override;
    Wow64Answer IsWow64() override;
};

}  // namespace dirprobe
