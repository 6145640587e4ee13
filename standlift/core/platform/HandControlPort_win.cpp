// The hand control's adapter from the registry: the FTDI bus driver writes the port it gave
// the adapter into the adapter's "Device Parameters" key. Opened read-only: the operator
// may have no right to change the machine's keys.
#include "platform/HandControlPort.h"

#include "platform/WideText_win.h"

#include <windows.h>

namespace lecterna {
namespace {

// The string value `name` of an open key; nothing when it is missing or not a string.
std::optional<std::string> ReadStringValue(HKEY key, const wchar_t* name, std::vector<std::string>& notes) {
    DWORD type = 0;
    DWORD size = 0;
    LONG result = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        notes.push_back(result == ERROR_SUCCESS ? "PortName is not a string" : "PortName not readable");
        return std::nullopt;
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    result = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    if (result != ERROR_SUCCESS) {
        notes.push_back("PortName not readable");
        return std::nullopt;
    }
    // The stored string may or may not carry its terminating zero.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return Utf8FromWide(value);
}

}  // namespace

HandControlLocation LocateHandControl(const HandControlSearch& /*search*/) {
    HandControlLocation location;
    for (const char* keyName : kHandControlRegistryKeys) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(keyName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        location.Found = true;
        location.Device = keyName;
        location.PortName = ReadStringValue(key, WideFromUtf8(kHandControlPortNameValue).c_str(), location.Notes);
        ::RegCloseKey(key);
        break;
    }
    return location;
}

}  // namespace lecterna
