// A process environment variable as Windows holds it (UTF-16); empty when it is not set.
// Windows only.
#pragma once

#include <windows.h>

#include <string>

namespace lecterna {

inline std::wstring EnvironmentVariable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

}  // namespace lecterna
