// Code page conversions, system error wording and the debug log of the Windows program.
#include "WinText.h"

namespace dirprobe {

// This is a two-pass conversion. The first call, with no buffer, returns the needed count, and the
// second fills a string of exactly that size. The explicit length means no terminator goes in or
// comes out.
std::wstring WideFromAnsi(std::string_view text) {
    // Empty input returns early because the conversion calls fail on a length of zero.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Same two-pass scheme in the other direction. Characters the code page lacks become the system's
// default character.
std::string AnsiFromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

// FormatMessageA allocates the text itself, and LocalFree releases it. When no message exists, the
// result reads like "System error 5.".
std::string SystemReason(DWORD code) {
    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string reason = length ? std::string(buffer, length) : "System error " + std::to_string(code) + ".";
    if (buffer) LocalFree(buffer);
    // System messages end with a line break and sometimes a space, and these are cut so the reason
    // can sit inside a sentence.
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

// Each entry goes to the debug output as one line with the program's prefix.
void LogFailure(std::string_view text) {
    const std::string line = "Dirprobe: " + std::string(text) + "\n";
    OutputDebugStringA(line.c_str());
}

}  // namespace dirprobe
