// Private to the code page converter: the system's conversions it stands on, one file per
// platform (CodePage_posix.cpp over iconv, CodePage_win.cpp over the Win32 code page
// functions).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lecterna::codepage {

// The character set of the process's locale, as SystemCodePage names it.
std::string LocaleCharset();

// UTF-8 text into `charset`, "?" for a character it lacks; nothing when the system does not
// know the set.
std::optional<std::string> FromUtf8(const std::string& charset, std::string_view utf8);

// `charset` bytes as UTF-16, U+FFFD for a byte it cannot read; nothing when the system does
// not know the set.
std::optional<std::u16string> ToUtf16(const std::string& charset, std::string_view bytes);

// The upper half (bytes 0x80 to 0xFF) of a single-byte set, one UTF-16 unit a byte; a byte
// the set leaves undefined (or the bytes of a set that is not single-byte) keeps its own
// value, as Windows does for the holes of its code pages. False, with errno set, when the
// system does not know the set.
bool UpperHalf(const std::string& charset, std::array<char16_t, 128>& upper);

}  // namespace lecterna::codepage
