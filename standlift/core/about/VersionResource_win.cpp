// ProgramVersion() on Windows: the string values of the running program file's version
// block, read as any other program would read them. A program file without a block gives
// empty values, which the about box shows as such.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "about/VersionResource_win.h"
#include "platform/ProgramFile_win.h"
#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

namespace lecterna {
namespace {

// VerQueryValue counts the terminating zero in some versions of Windows and not in others.
std::string ValueText(const wchar_t* text, UINT length) {
    while (length > 0 && text[length - 1] == L'\0') --length;
    return Utf8FromWide(std::wstring_view(text, length));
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
        return ValueText(static_cast<const wchar_t*>(text), length);
    };
    return {value(L"FileVersion"), value(L"InternalName"), value(L"LegalCopyright")};
}

VersionStrings ProgramVersion() { return ReadVersionStrings(RunningProgramFile()); }

}  // namespace lecterna
