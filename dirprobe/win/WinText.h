// Text helpers of the Windows program: the system's 8-bit code page to and from UTF-16, the
// system's wording of an error code, and the debug log for failures that show no message.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dirprobe {

std::wstring WideFromAnsi(std::string_view text);
std::string AnsiFromWide(std::wstring_view text);

// The system's message for `code`, without the line break it ends with.
std::string SystemReason(DWORD code);

// Writes "Dirprobe: <text>" to the debug output (a debugger, DebugView, or WINEDEBUG=+debugstr).
void LogFailure(std::string_view text);

}  // namespace dirprobe
