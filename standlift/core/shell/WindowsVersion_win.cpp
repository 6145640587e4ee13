// The running system's version code from its extended version record (GetVersionExW), the
// record as the system reports it to this program: a program file whose manifest does not
// name Windows 8.1 or later is told 6.2 there, so Windows 8 to 11 all give the setup dialog
// its larger outer size.
#include "shell/WindowsVersion.h"

#include <windows.h>

namespace lecterna {

int DetectWindowsVersion() {
    OSVERSIONINFOEXW record{};
    record.dwOSVersionInfoSize = sizeof record;
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&record))) return 0;
    return WindowsVersionCode(static_cast<int>(record.dwMajorVersion), static_cast<int>(record.dwMinorVersion),
                              record.wProductType == VER_NT_WORKSTATION);
}

}  // namespace lecterna
