// The system's 8-bit code page for the link's texts: the locale's character set, where an
// ASCII-only "C" locale counts as UTF-8 as it does for the rest of the program. Outbound
// texts are converted into it; inbound texts are read from it.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

class SystemCodePage {
public:
    // `charset` as iconv names it ("UTF-8", "ISO-8859-15", ...).
    explicit SystemCodePage(std::string charset);
    // The character set of the process's LC_CTYPE as set now.
    static SystemCodePage FromLocale();

    const std::string& Charset() const { return FCharset; }
    bool IsUtf8() const { return FUtf8; }

    // UTF-8 text into the code page; a character the code page lacks becomes "?", as the
    // platform's own conversion does.
    std::string FromUtf8(std::string_view utf8) const;
    // Code page bytes as UTF-16. In UTF-8, bytes that are not valid UTF-8 come from an older
    // peer: they are read as Windows-1252. Elsewhere an unreadable byte becomes U+FFFD.
    std::u16string ToUtf16(std::string_view bytes) const;

private:
    std::string FCharset;
    bool FUtf8 = true;
};

// Windows-1252 bytes as UTF-16; the five unassigned bytes become U+FFFD.
std::u16string Windows1252ToUtf16(std::string_view bytes);

}  // namespace lecterna
