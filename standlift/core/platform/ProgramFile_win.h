// The running program file's full path as Windows gives it (UTF-16), however long; empty when
// Windows cannot say. Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace lecterna {

inline std::wstring RunningProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: a longer path than the buffer
    }
}

}  // namespace lecterna
