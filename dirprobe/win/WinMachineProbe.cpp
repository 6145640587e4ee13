// Win32 side of the report: every call here is one the report names, with the system's own
// answers passed on unchanged; failures that the report shows as empty values are logged.
#include "WinMachineProbe.h"

#include "WinText.h"

// windows.h first: the shell header builds on its types.
#include <windows.h>

#include <shlobj.h>

#include <array>
#include <vector>

namespace dirprobe {

namespace {

// The shell writes at most MAX_PATH characters and the terminator; one more guards the end.
constexpr std::size_t kFolderBufferSize = MAX_PATH + 2;

// Closes a registry key at the end of the scope.
class OpenKey {
public:
    explicit OpenKey(HKEY key) : FKey(key) {}
    ~OpenKey() { RegCloseKey(FKey); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return FKey; }

private:
    HKEY FKey;
};

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

VersionRecord WinMachineProbe::Version() {
    // The standard query, taken as the system answers it. The program's manifest declares the
    // systems it knows, so current Windows reports its real version instead of 6.2.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        LogFailure("version query failed: " + SystemReason(GetLastError()));
        return {};
    }
    return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

std::string WinMachineProbe::FolderPath(int csidl) {
    std::array<char, kFolderBufferSize> path{};
    const HRESULT result = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path.data());
    if (result != S_OK) {
        LogFailure("no path for shell folder " + std::to_string(csidl) + " (HRESULT " +
                   std::to_string(static_cast<unsigned long>(result)) + ")");
        return {};
    }
    path.back() = '\0';
    return path.data();
}

RegistryText WinMachineProbe::ReadMachineText(std::string_view key, std::string_view valueName) {
    const std::string keyName(key);
    const std::string value(valueName);
    // The editions record themselves in the 32-bit view; a 64-bit build must look there too.
    HKEY handle = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle);
    if (opened != ERROR_SUCCESS) {
        if (opened != ERROR_FILE_NOT_FOUND)
            LogFailure("cannot open HKLM\\" + keyName + ": " + SystemReason(static_cast<DWORD>(opened)));
        return {RegistryText::Kind::KeyMissing, {}};
    }
    const OpenKey open(handle);

    DWORD type = 0;
    DWORD size = 0;
    LONG queried = RegQueryValueExA(open.get(), value.c_str(), nullptr, &type, nullptr, &size);
    std::vector<char> data;
    // The value may grow between the size query and the read; ask again until it fits.
    while (queried == ERROR_SUCCESS && IsTextType(type)) {
        data.assign(size + 1, '\0');
        DWORD capacity = size;
        queried = RegQueryValueExA(open.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                   &capacity);
        if (queried == ERROR_MORE_DATA) {
            size = capacity;
            queried = ERROR_SUCCESS;
            continue;
        }
        size = capacity;
        break;
    }
    if (queried != ERROR_SUCCESS) {
        if (queried != ERROR_FILE_NOT_FOUND)
            LogFailure("cannot read \"" + value + "\" of HKLM\\" + keyName + ": " +
                       SystemReason(static_cast<DWORD>(queried)));
        return {RegistryText::Kind::ValueMissing, {}};
    }
    if (!IsTextType(type)) return {RegistryText::Kind::NotText, {}};
    // Stored text need not end with its terminator; the value ends at the first one.
    data.resize(size);
    std::string text(data.begin(), data.end());
    if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    return {RegistryText::Kind::Text, std::move(text)};
}

Wow64Answer WinMachineProbe::IsWow64() {
    using IsWow64ProcessCall = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Looked up by name: systems before Windows XP SP2 have no such call.
    const HMODULE kernel = GetModuleHandleA("kernel32");
    const FARPROC found = kernel ? GetProcAddress(kernel, "IsWow64Process") : nullptr;
    if (!found) return Wow64Answer::QueryMissing;
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessCall>(reinterpret_cast<void (*)()>(found));
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64)) {
        LogFailure("IsWow64Process failed: " + SystemReason(GetLastError()));
        return Wow64Answer::CallFailed;
    }
    return wow64 ? Wow64Answer::Yes : Wow64Answer::No;
}

}  // namespace dirprobe
