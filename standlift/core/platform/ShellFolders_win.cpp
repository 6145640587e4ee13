// Special folders from the shell by their CSIDL number (SHGetFolderPathW), as UTF-8 without
// a trailing backslash. The environment override of the Linux build is kept, so that tests
// and demonstrations can point a folder elsewhere on either system.
#include "platform/ShellFolders.h"

#include "platform/WideText_win.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

namespace lecterna {

namespace {

std::string WithoutTrailingSeparator(std::string path) {
    // "C:\" keeps its backslash: without it the path names the drive's current folder.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace

std::string GetWindowsDirectoryPath(int number) {
    const std::string_view name = CsidlName(number);
    if (!name.empty()) {
        const std::wstring variable = WideFromUtf8(name);
        if (const wchar_t* overridden = ::_wgetenv(variable.c_str()))
            return WithoutTrailingSeparator(Utf8FromWide(overridden));
    }
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, number, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return WithoutTrailingSeparator(Utf8FromWide(path));
}

}  // namespace lecterna
