// UTF-8 (the program's own text) to and from UTF-16 (the Win32 calls' text), and character set
// names to Windows code page numbers. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace lecterna {

inline std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                              nullptr);
    return narrow;
}

// The Windows code page a character set name gives, any case: "UTF-8" 65001, "ISO-8859-n"
// 28590 + n, "CP1252", "WINDOWS-1252" and "1252" 1252; 0 for a name it does not know.
inline unsigned WindowsCodePageOf(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "UTF-8" || upper == "UTF8") return CP_UTF8;
    std::size_t digits = upper.size();
    while (digits > 0 && upper[digits - 1] >= '0' && upper[digits - 1] <= '9') --digits;
    if (digits == upper.size() || upper.size() - digits > 5) return 0;
    const unsigned number = static_cast<unsigned>(std::stoul(upper.substr(digits)));
    const std::string prefix = upper.substr(0, digits);
    if (prefix == "ISO-8859-" || prefix == "ISO8859-" || prefix == "ISO_8859-")
        return number <= 16 ? 28590 + number : 0;
    if (prefix.empty() || prefix == "CP" || prefix == "WINDOWS-" || prefix == "IBM") return number;
    return 0;
}

}  // namespace lecterna
