// Byte-order-mark detection, lossy UTF-8/UTF-16 conversion and line splitting.
// Bad input never throws: every invalid sequence becomes one U+FFFD.
#include "shell/TextCodec.h"

#include "shell/CoreLog.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#ifdef _WIN32
#include "platform/WideText_win.h"
#else
#include <iconv.h>
#endif

namespace lecterna {

namespace {

// The single replacement used by every decoder in this file, for UTF-8 and UTF-16 alike.
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence starting at `i`; advances `i` past the bytes consumed.
// An invalid sequence consumes its maximal valid prefix (at least one byte) and yields
// U+FFFD, so that a single bad byte never swallows the good text after it.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    // The caller must ensure i < s.size(). An ASCII byte is its own code point and consumes one
    // byte.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;

    // lo and hi bound only the second byte. They are narrowed for E0, ED, F0 and F4 and reset to
    // 80..BF after it. For example, E0 80 80 is overlong: its second byte 0x80 is below 0xA0, so
    // only E0 is consumed.
    int length = 0;
    char32_t value = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        // Lead bytes 80..C1 (stray continuations, and C0/C1, which can only be overlong) and
        // F5..FF each consume one byte.
        return kReplacement;
    }

    for (int k = 1; k < length; ++k) {
        // On a truncated or bad continuation, i stays at the offending byte so the next call
        // decodes it afresh. E2 82 41 yields U+FFFD and then 'A'.
        if (i >= s.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        // E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        value = (value << 6) | (b & 0x3F);
        ++i;
    }
    return value;
}

// The code point must be at most U+10FFFF. U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D
// gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// The input comes from NextUtf8 or NextUtf16, whose results are never lone surrogates and never
// exceed U+10FFFF. This keeps every branch a well-formed sequence.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Reads one code point from UTF-16 units; an unpaired surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view s, std::size_t& i) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate that is last, or
    // not followed by a low one, consumes only itself.
    const char32_t u = s[i++];
    if (IsHighSurrogate(u)) {
        if (i < s.size() && IsLowSurrogate(s[i])) {
            const char32_t low = s[i++];
            return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if (IsLowSurrogate(u)) return kReplacement;
    return u;
}

std::u16string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    // The condition i + 1 < size takes only whole pairs. For odd input, i stops at the last byte,
    // which is handled after cleaning.
    for (; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        // Little-endian bytes 41 00 give unit 0x0041, and big-endian 00 41 give the same.
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    // Clean unpaired surrogates so that the result is always well-formed text.
    std::u16string out;
    out.reserve(units.size() + 1);
    for (std::size_t k = 0; k < units.size();) AppendUtf16(out, NextUtf16(units, k));
    if (i < bytes.size()) out.push_back(kReplacement);  // odd trailing byte
    return out;
}

template <typename Char>
std::vector<std::basic_string<Char>> SplitLinesOf(std::basic_string_view<Char> text) {
    std::vector<std::basic_string<Char>> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const Char c = text[i];
        if (c == Char('\r') || c == Char('\n')) {
            lines.emplace_back(text.substr(start, i - start));
            ++i;
            if (c == Char('\r') && i < text.size() && text[i] == Char('\n')) ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// Used when the environment names no code page, and as the fallback when the named one cannot be
// built.
constexpr const char* kDefaultLegacyCodePage = "WINDOWS-1252";

// One 8-bit code page as a table of the 128 upper bytes, built once through iconv, and the
// reverse map for writing.
struct LegacyTable {
    // Upper is indexed by byte minus 0x80. Bytes below 0x80 never use the table.
    std::array<char16_t, 128> Upper{};
    std::unordered_map<char16_t, unsigned char> Reverse;
};

#ifdef _WIN32
// The upper half of `codePage` through the system's own tables; false when Windows does not
// know it (errno is set for the log).
bool FillTable(const std::string& codePage, LegacyTable& table) {
    // Both a number of 0 and a failing GetCPInfo count as unknown. EINVAL is set because the
    // caller logs strerror(errno).
    const unsigned number = WindowsCodePageOf(codePage);
    CPINFO info{};
    if (number == 0 || !::GetCPInfo(number, &info)) {
        errno = EINVAL;
        return false;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[4] = {};
        // With MB_ERR_INVALID_CHARS, an undefined byte fails instead of becoming a default
        // character. The MaxCharSize test rejects double-byte code pages, where a lone lead byte
        // is not a character.
        const int done = ::MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
        // One byte, one UTF-16 unit; anything else keeps the byte's own value.
        table.Upper[static_cast<std::size_t>(b - 0x80)] =
            done == 1 && info.MaxCharSize == 1 ? static_cast<char16_t>(out[0]) : static_cast<char16_t>(b);
    }
    // Filling from 0xFF downward means that, where two bytes give the same unit, the lowest byte
    // is assigned last and is the one written back.
    for (int b = 0xFF; b >= 0x80; --b)
        table.Reverse[table.Upper[static_cast<std::size_t>(b - 0x80)]] = static_cast<unsigned char>(b);
    return true;
}
#else
// The upper half of `codePage` through iconv; false when iconv does not know the name.
bool FillTable(const std::string& codePage, LegacyTable& table) {
    // Converts from the named page into UTF-16LE, which has no byte-order mark, so each output
    // unit can be read directly from two bytes.
    const iconv_t cd = ::iconv_open("UTF-16LE", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // The reset just before resets the shift state, so nothing from one byte carries over to
        // the next.
        const std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // One byte, one UTF-16 unit; anything else (undefined, or a multi-byte set) keeps the
        // byte's own value, as Windows does for the holes of its code pages.
        const bool single = done != static_cast<std::size_t>(-1) && inLeft == 0 && sizeof out - outLeft == 2;
        table.Upper[static_cast<std::size_t>(b - 0x80)] =
            single ? static_cast<char16_t>(out[0] | (out[1] << 8)) : static_cast<char16_t>(b);
    }
    ::iconv_close(cd);
    for (int b = 0xFF; b >= 0x80; --b)
        table.Reverse[table.Upper[static_cast<std::size_t>(b - 0x80)]] = static_cast<unsigned char>(b);
    return true;
}
#endif

// The table of the code page the environment names now, built on first use of that name.
const LegacyTable& Legacy() {
    // The name is read again on every call, so changing the variable selects another table. Tables
    // live in a static std::map whose nodes never move and are never removed, so the returned
    // reference stays valid.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<LegacyTable>> tables;
    const std::string name = LegacyCodePageName();
    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<LegacyTable>& table = tables[name];
    if (!table) {
        table = std::make_unique<LegacyTable>();
        // A name that fails is still cached under that name, so its log line appears once. The
        // same table object is then refilled from the default page.
        if (!FillTable(name, *table)) {
            CoreLog(CoreLogArea::Files, "code page " + name + " is not known to iconv (" + std::strerror(errno) +
                                            "); using " + kDefaultLegacyCodePage);
            if (!FillTable(kDefaultLegacyCodePage, *table))
                CoreLog(CoreLogArea::Files,
                        std::string("iconv lacks ") + kDefaultLegacyCodePage + "; upper bytes read as Latin-1");
        }
    }
    return *table;
}

}  // namespace

// A variable that is set but empty counts as unset.
std::string LegacyCodePageName() {
    const char* named = std::getenv("LECTERNA_CODEPAGE");
    return named && *named ? std::string(named) : std::string(kDefaultLegacyCodePage);
}

std::u16string LegacyToUtf16(std::string_view bytes) {
    const LegacyTable& table = Legacy();
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // An upper byte maps through the table built for the current page name; ASCII passes
        // through unchanged.
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : table.Upper[b - 0x80u]);
    }
    return out;
}

// Characters above U+FFFF, and any character the table does not map back, become '?'. Output is
// therefore one byte per code point.
std::string Utf16ToLegacy(std::u16string_view text) {
    const LegacyTable& table = Legacy();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextUtf16(text, i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const auto found = c <= 0xFFFF ? table.Reverse.find(static_cast<char16_t>(c)) : table.Reverse.end();
        out.push_back(found != table.Reverse.end() ? static_cast<char>(found->second) : '?');
    }
    return out;
}

// A byte-order mark wins. Without one, text that is valid UTF-8 (including plain ASCII and empty
// input) is SystemCodePage. A lone 0xE9 byte is not valid UTF-8, so it falls to the legacy table.
TextEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8Bom;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return TextEncoding::Utf16LE;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return TextEncoding::Utf16BE;
    return IsValidUtf8(bytes) ? TextEncoding::SystemCodePage : TextEncoding::LegacyCodePage;
}

std::size_t ByteOrderMarkLength(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return 3;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::SystemCodePage:
    case TextEncoding::LegacyCodePage:
        break;
    }
    return 0;
}

// The mark is dropped from the text, but the recorded encoding lets EncodeText write the same form
// and mark back.
DecodedText DecodeText(std::string_view bytes) {
    DecodedText result;
    result.encoding = DetectEncoding(bytes);
    const std::string_view body = bytes.substr(ByteOrderMarkLength(result.encoding));
    switch (result.encoding) {
    case TextEncoding::Utf16LE:
        result.text = DecodeUtf16Bytes(body, false);
        break;
    case TextEncoding::Utf16BE:
        result.text = DecodeUtf16Bytes(body, true);
        break;
    case TextEncoding::Utf8Bom:
    case TextEncoding::SystemCodePage:
        result.text = Utf8ToUtf16(body);
        break;
    case TextEncoding::LegacyCodePage:
        result.text = LegacyToUtf16(body);
        break;
    }
    return result;
}

std::string DecodeTextToUtf8(std::string_view bytes, TextEncoding* encoding) {
    const TextEncoding found = DetectEncoding(bytes);
    if (encoding) *encoding = found;
    if (found == TextEncoding::SystemCodePage || found == TextEncoding::Utf8Bom)
        return Utf16ToUtf8(Utf8ToUtf16(bytes.substr(ByteOrderMarkLength(found))));
    return Utf16ToUtf8(DecodeText(bytes).text);
}

// SystemCodePage is written as UTF-8 without a mark, and both UTF-16 forms begin with their own
// mark. Only the UTF-16 branch builds into out, one unit at a time.
std::string EncodeText(std::u16string_view text, TextEncoding encoding) {
    std::string out;
    switch (encoding) {
    case TextEncoding::SystemCodePage:
        return Utf16ToUtf8(text);
    case TextEncoding::LegacyCodePage:
        return Utf16ToLegacy(text);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        const bool big = encoding == TextEncoding::Utf16BE;
        out.reserve(2 + text.size() * 2);
        out += big ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t u : text) {
            const auto hiByte = static_cast<char>(u >> 8);
            const auto loByte = static_cast<char>(u & 0xFF);
            out.push_back(big ? hiByte : loByte);
            out.push_back(big ? loByte : hiByte);
        }
        break;
    }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    // The reserve of one unit per byte is enough: every sequence of one to three bytes, including
    // a bad one, gives one unit, and a four-byte sequence gives two.
    for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, NextUtf8(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) AppendUtf8(out, NextUtf16(utf16, i));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t c = NextUtf8(bytes, i);
        // A genuine U+FFFD in the input is three bytes long; a replacement for bad input is not.
        if (c == kReplacement && i - start != 3) return false;
    }
    return true;
}

// Both overloads share one splitter, so byte text and UTF-16 text break lines by the same rules.
std::vector<std::u16string> SplitLines(std::u16string_view text) { return SplitLinesOf(text); }
std::vector<std::string> SplitLines(std::string_view text) { return SplitLinesOf(text); }

}  // namespace lecterna
