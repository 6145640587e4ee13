// Code page conversions of the link's texts, over iconv where the locale is not UTF-8.
#include "link/SystemCodePage.h"

#ifdef _WIN32
#include <windows.h>
#include "platform/WideText_win.h"
#else
#include <iconv.h>
#include <langinfo.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "shell/TextCodec.h"

namespace lecterna {

namespace {

std::string UpperAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Names are compared upper-cased, so "utf-8" matches. An empty name and the ASCII names also count
// as UTF-8, which sends both conversions down their pass-through paths.
bool NamesUtf8(const std::string& charset) {
    const std::string upper = UpperAscii(charset);
    return upper.empty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" || upper == "ASCII" ||
           upper == "US-ASCII";
}

#ifndef _WIN32
// Length of the UTF-8 sequence its lead byte announces (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
    // Leads 0xF0..0xF4 start four bytes, 0xE0..0xEF three and 0xC2..0xDF two. Leads 0xF5 and
    // above, 0xC0, 0xC1 and continuation bytes count as one, so such a byte skips only itself.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

class Iconv {
public:
    // iconv_open gives (iconv_t)-1 for a charset it does not know. Callers check Valid before
    // converting, and the destructor closes only a real handle.
    Iconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(FHandle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; at an unconvertible or invalid input sequence `onBad` appends its
    // replacement and says how many input bytes to skip.
    template <typename OnBad>
    std::string Convert(std::string_view in, OnBad onBad) {
        std::string out;
        char buffer[256];
        char* input = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        // Output is appended after each call and before its error is looked at, so text converted
        // before a failure is kept.
        while (inLeft > 0) {
            char* output = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(FHandle, &input, &inLeft, &output, &outLeft);
            out.append(buffer, static_cast<std::size_t>(output - buffer));
            if (result != static_cast<std::size_t>(-1)) continue;
            // E2BIG only means the 256-byte buffer filled, so the loop drains it and calls again
            // where the input stopped.
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            const std::size_t skip = std::min(inLeft, onBad(out, static_cast<unsigned char>(*input)));
            input += skip;
            inLeft -= skip;
            // The shift state is reset after a skip, so a half-read sequence leaves nothing
            // behind.
            iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t FHandle;
};

#endif

}  // namespace

SystemCodePage::SystemCodePage(std::string charset) : FCharset(std::move(charset)), FUtf8(NamesUtf8(FCharset)) {}

#ifdef _WIN32
SystemCodePage SystemCodePage::FromLocale() {
    const UINT ansi = ::GetACP();
    // For example ANSI code page 1252 gives "CP1252", while the UTF-8 code page gives "UTF-8",
    // which NamesUtf8 accepts.
    return SystemCodePage(ansi == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(ansi));
}

std::string SystemCodePage::FromUtf8(std::string_view utf8) const {
    if (FUtf8) return std::string(utf8);
    const UINT codePage = WindowsCodePageOf(FCharset);
    const std::wstring wide = WideFromUtf8(utf8);
    // An unknown code page name (0) or empty wide text returns the input bytes as they are.
    if (codePage == 0 || wide.empty()) return std::string(utf8);
    // Characters the code page lacks become the default character "?" (no best-fit letters).
    const int size = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, "?", nullptr);
    // The first call, with no buffer, only measures the result. A size of zero or less returns the
    // UTF-8 input unchanged.
    if (size <= 0) return std::string(utf8);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          "?", nullptr);
    return out;
}

std::u16string SystemCodePage::ToUtf16(std::string_view bytes) const {
    if (FUtf8) return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : Windows1252ToUtf16(bytes);
    const UINT codePage = WindowsCodePageOf(FCharset);
    // An unknown code page falls back to Windows-1252, and empty input gives empty text.
    if (codePage == 0 || bytes.empty()) return codePage == 0 ? Windows1252ToUtf16(bytes) : std::u16string();
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return Windows1252ToUtf16(bytes);
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                          reinterpret_cast<wchar_t*>(out.data()), size);
    return out;
}
#else
// Reads LC_CTYPE as it is set when called. The default "C" locale names ASCII, which NamesUtf8
// counts as UTF-8.
SystemCodePage SystemCodePage::FromLocale() { return SystemCodePage(nl_langinfo(CODESET)); }

std::string SystemCodePage::FromUtf8(std::string_view utf8) const {
    if (FUtf8) return std::string(utf8);
    // A fresh handle is opened on each call. A charset that iconv does not know sends the UTF-8
    // text unchanged.
    Iconv convert(FCharset.c_str(), "UTF-8");
    if (!convert.Valid()) return std::string(utf8);
    // Each unconvertible character becomes one "?" and its whole UTF-8 sequence is skipped, so a
    // three-byte character gives a single "?".
    return convert.Convert(utf8, [](std::string& out, unsigned char lead) {
        out += '?';
        return Utf8SequenceLength(lead);
    });
}

std::u16string SystemCodePage::ToUtf16(std::string_view bytes) const {
    if (FUtf8) return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : Windows1252ToUtf16(bytes);
    Iconv convert("UTF-8", FCharset.c_str());
    if (!convert.Valid()) return Windows1252ToUtf16(bytes);
    // Each unreadable byte appends U+FFFD in UTF-8 and skips only that one byte.
    return Utf8ToUtf16(convert.Convert(bytes, [](std::string& out, unsigned char) {
        out += "\xEF\xBF\xBD";
        return std::size_t{1};
    }));
}
#endif

std::u16string Windows1252ToUtf16(std::string_view bytes) {
    // 0x80..0x9F, where Windows-1252 differs from Latin-1; 0xFFFD where it assigns nothing.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    std::u16string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes outside 0x80..0x9F keep their value as the code point, so 0xE9 is U+00E9, while
        // 0x85 takes kHigh[5].
        text += (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return text;
}

}  // namespace lecterna
