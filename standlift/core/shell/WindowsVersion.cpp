// The Windows version code table; the record it reads is asked of the system in
// WindowsVersion_win.cpp (Linux has none: WindowsVersion_posix.cpp).
#include "shell/WindowsVersion.h"

namespace lecterna {

int WindowsVersionCode(int major, int minor, bool workstation) {
    if (minor < 0) return 0;
    switch (major) {
    case 4:
        return 4;
    case 5:
        return minor == 0 ? 5 : 6;
    case 6:
        switch (minor) {
        case 0:
            return workstation ? 7 : 11;
        case 1:
            return workstation ? 8 : 12;
        case 2:
            return workstation ? 9 : 13;
        case 3:
            return workstation ? 10 : 14;
        default:
            return 10;
        }
    default:
        return 0;
    }
}

}  // namespace lecterna
