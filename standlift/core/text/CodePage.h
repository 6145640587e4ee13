// The program's one code page converter, between its own UTF-8/UTF-16 text and the 8-bit code
// pages of the world outside: the system's code page, in which the teleprompter link's texts
// travel, and the legacy code page of files from older installations (the message file, run
// order files, the transfer record and profile files, through TextCodec). The system's own
// conversion does the work: iconv on POSIX (CodePage_posix.cpp), the Win32 code page
// functions on Windows (CodePage_win.cpp).
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// The system's 8-bit code page for the link's texts: the locale's character set, where an
// ASCII-only "C" locale counts as UTF-8 as it does for the rest of the program. Outbound
// texts are converted into it; inbound texts are read from it.
class SystemCodePage {
public:
    // `charset` as iconv names it ("UTF-8", "ISO-8859-15", ...); on Windows also "CP1252".
    explicit SystemCodePage(std::string charset);
    // The character set of the process's LC_CTYPE as set now; on Windows the ANSI code page.
    static SystemCodePage FromLocale();

    const std::string& Charset() const { return FCharset; }
    bool IsUtf8() const { return FUtf8; }

    // UTF-8 text into the code page; a character the code page lacks becomes "?", as the
    // platform's own conversion does. A set the system does not know leaves the text as it is.
    std::string FromUtf8(std::string_view utf8) const;
    // Code page bytes as UTF-16. In UTF-8, bytes that are not valid UTF-8 come from an older
    // peer: they are read as Windows-1252, as they are in a set the system does not know.
    // Elsewhere an unreadable byte becomes U+FFFD.
    std::u16string ToUtf16(std::string_view bytes) const;

private:
    std::string FCharset;
    bool FUtf8 = true;
};

// Windows-1252 bytes as UTF-16; the five unassigned bytes become U+FFFD.
std::u16string Windows1252ToUtf16(std::string_view bytes);

// The legacy 8-bit code page of files without a byte-order mark that are not UTF-8: its
// name (Windows-1252 unless the variable LECTERNA_CODEPAGE names another character set),
// and conversions to and from it. Bytes the code page leaves undefined read as the C1
// control of the same value and are written back as that byte, so every byte survives a
// round trip; a character the code page lacks is written as '?'.
std::string LegacyCodePageName();
std::u16string LegacyToUtf16(std::string_view bytes);
std::string Utf16ToLegacy(std::u16string_view text);

}  // namespace lecterna
