// Linux answers to the report's questions. Folders come from the same special-folder table
// as Standlift's, so both programs agree on where each folder is.
#include "LinuxMachineProbe.h"

#include "platform/ShellFolders.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace dirprobe {

namespace {

// The leading decimal digits of `text` from `position`, moving `position` past them.
std::uint32_t ReadNumber(std::string_view text, std::size_t& position) {
    std::uint32_t value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
        ++position;
    }
    return value;
}

bool KernelName(utsname& name) {
    if (::uname(&name) == 0) return true;
    std::cerr << "dirprobe: uname failed: " << std::strerror(errno) << '\n';
    return false;
}

}  // namespace

VersionRecord VersionFromKernelRelease(std::string_view release) {
    VersionRecord version;
    version.platformId = kLinuxPlatformId;
    std::size_t position = 0;
    version.majorVersion = ReadNumber(release, position);
    if (position < release.size() && release[position] == '.') {
        ++position;
        version.minorVersion = ReadNumber(release, position);
    }
    return version;
}

bool Runs32BitOn64BitKernel(std::string_view kernelMachine, unsigned processBits) {
    // Every 64-bit machine name carries "64" (x86_64, aarch64, ppc64le, riscv64, ...) but s390x.
    const bool kernel64 = kernelMachine.find("64") != std::string_view::npos || kernelMachine == "s390x";
    return processBits == 32 && kernel64;
}

VersionRecord LinuxMachineProbe::Version() {
    utsname name{};
    if (!KernelName(name)) return {kLinuxPlatformId, 0, 0};
    return VersionFromKernelRelease(name.release);
}

std::string LinuxMachineProbe::FolderPath(int csidl) { return lecterna::GetWindowsDirectoryPath(csidl); }

RegistryText LinuxMachineProbe::ReadMachineText(std::string_view, std::string_view) {
    // Linux has no registry: every key reads as one that does not open.
    return {RegistryText::Kind::KeyMissing, {}};
}

Wow64Answer LinuxMachineProbe::IsWow64() {
    utsname name{};
    if (!KernelName(name)) return Wow64Answer::QueryMissing;
    return Runs32BitOn64BitKernel(name.machine, sizeof(void*) * 8) ? Wow64Answer::Yes : Wow64Answer::No;
}

}  // namespace dirprobe
