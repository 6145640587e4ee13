// ProgramVersion() on Windows: the string values of the running program file's version
// block, read as any other program would read them. A program file without a block gives
// empty values, which the about box shows as such.
#include <windows.h>

#include <string>
#include <vector>

#include "about/ProgramVersion.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

std::string Utf8(const wchar_t* text, UINT length) {
    // VerQueryValue counts the terminating zero in some versions of Windows and not in others.
    while (length > 0 && text[length - 1] == L'\0') --length;
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring RunningProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: a long path
    }
}

}  // namespace

VersionStrings ReadVersionStrings(const std::wstring& programFile) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(programFile.c_str(), &ignored);
    if (size == 0) {
        CoreLog(CoreLogArea::General,
                "no version block in the program file (error " + std::to_string(GetLastError()) + ")",
                CoreLogLevel::Debug);
        return {};
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(programFile.c_str(), 0, size, block.data())) {
        CoreLog(CoreLogArea::General,
                "cannot read the program file's version block (error " + std::to_string(GetLastError()) + ")");
        return {};
    }

    // The first language and code page the block lists; US English Unicode when it lists none.
    WORD language = 0x0409;
    WORD codePage = 1200;
    void* translation = nullptr;
    UINT translationLength = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength) &&
        translationLength >= 2 * sizeof(WORD)) {
        language = static_cast<const WORD*>(translation)[0];
        codePage = static_cast<const WORD*>(translation)[1];
    }
    const auto value = [&](const wchar_t* name) {
        wchar_t query[64];
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
        void* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), query, &text, &length) || text == nullptr) return std::string();
        return Utf8(static_cast<const wchar_t*>(text), length);
    };
    return {value(L"FileVersion"), value(L"InternalName"), value(L"LegalCopyright")};
}

VersionStrings ProgramVersion() { return ReadVersionStrings(RunningProgramFile()); }

}  // namespace lecterna
