// The code page converter's system half on Windows: the Win32 code page functions, and the
// ANSI code page as the locale's set.
#include "text/CodePageSystem.h"

#include "platform/WideText_win.h"

#include <windows.h>

#include <cerrno>

namespace lecterna::codepage {

std::string LocaleCharset() {
    const UINT ansi = ::GetACP();
    return ansi == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(ansi);
}

std::optional<std::string> FromUtf8(const std::string& charset, std::string_view utf8) {
    const UINT codePage = WindowsCodePageOf(charset);
    const std::wstring wide = WideFromUtf8(utf8);
    if (codePage == 0 || wide.empty()) return std::nullopt;
    // Characters the code page lacks become the default character "?" (no best-fit letters).
    const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, "?", nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          "?", nullptr);
    return out;
}

std::optional<std::u16string> ToUtf16(const std::string& charset, std::string_view bytes) {
    const UINT codePage = WindowsCodePageOf(charset);
    if (codePage == 0) return std::nullopt;
    if (bytes.empty()) return std::u16string();
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                          reinterpret_cast<wchar_t*>(out.data()), size);
    return out;
}

bool UpperHalf(const std::string& charset, std::array<char16_t, 128>& upper) {
    const unsigned number = WindowsCodePageOf(charset);
    CPINFO info{};
    if (number == 0 || !::GetCPInfo(number, &info)) {
        errno = EINVAL;
        return false;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[4] = {};
        const int done = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
        // One byte, one UTF-16 unit; anything else keeps the byte's own value.
        upper[static_cast<std::size_t>(b - 0x80)] =
            done == 1 && info.MaxCharSize == 1 ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(b);
    }
    return true;
}

}  // namespace lecterna::codepage
