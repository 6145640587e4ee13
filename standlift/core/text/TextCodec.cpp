// Byte-order-mark detection, lossy UTF-8/UTF-16 conversion and line splitting; the legacy
// code page is the code page converter's (text/CodePage.h).
// Bad input never throws: every invalid sequence becomes one U+FFFD.
#include "text/TextCodec.h"

#include <cstdint>

namespace lecterna {

namespace {

// Every invalid sequence, unpaired surrogate and odd trailing byte decodes to this one code unit,
// so it always fits in a single UTF-16 unit.
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence starting at `i`; advances `i` past the bytes consumed.
// An invalid sequence consumes its maximal valid prefix (at least one byte) and yields
// U+FFFD, so that a single bad byte never swallows the good text after it.
char32_t NextUtf8(std::string_view s, std::size_t& i) {
    // The caller keeps `i` below `s.size()`; the lead byte is consumed before it is checked, which
    // guarantees progress of at least one byte.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;

    // `lo` and `hi` bound only the first continuation byte; the lead bytes E0, ED, F0 and F4
    // narrow them to exclude overlongs, surrogates and values above U+10FFFF. For example E0 80 80
    // is refused because 0x80 is below 0xA0.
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
        // C0, C1, F5 to FF and stray continuation bytes (80 to BF) are never valid leads.
        return kReplacement;
    }

    for (int k = 1; k < length; ++k) {
        // A bad or missing continuation byte is not consumed, so it is read again as the next lead
        // and good text after it survives.
        if (i >= s.size()) return kReplacement;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        value = (value << 6) | (b & 0x3F);
        ++i;
    }
    return value;
}

// Code points from U+10000 become a surrogate pair; for example U+1F600 minus 0x10000 is 0xF600,
// giving D800+0x3D = D83D and DC00+0x200 = DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Expects a scalar value no higher than U+10FFFF; both decoders only return such values, with
// surrogates already replaced.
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
    const char32_t u = s[i++];
    if (IsHighSurrogate(u)) {
        if (i < s.size() && IsLowSurrogate(s[i])) {
            const char32_t low = s[i++];
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if (IsLowSurrogate(u)) return kReplacement;
    return u;
}

// Pairs bytes into units first, then re-reads them through NextUtf16. For example little-endian 41
// 00 42 gives "A" and then U+FFFD for the lone 42.
std::u16string DecodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    // Clean unpaired surrogates so that the result is always well-formed text.
    std::u16string out;
    out.reserve(units.size() + 1);
    for (std::size_t k = 0; k < units.size();) AppendUtf16(out, NextUtf16(units, k));
    if (i < bytes.size()) out.push_back(kReplacement);  // odd trailing byte
    return out;
}

// Shared by the UTF-8 and UTF-16 overloads. For example "a\r\nb\n\nc\n" gives "a", "b", "", "c":
// CR LF counts as one break, and the final break adds no line.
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

}  // namespace

// Marks are tested longest first. Without a mark an empty input is valid UTF-8 and so reports
// SystemCodePage.
TextEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8Bom;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return TextEncoding::Utf16LE;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return TextEncoding::Utf16BE;
    return IsValidUtf8(bytes) ? TextEncoding::SystemCodePage : TextEncoding::LegacyCodePage;
}

// Only the three marked encodings have a length to skip; the other two return 0.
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

DecodedText DecodeText(std::string_view bytes) {
    DecodedText result;
    result.encoding = DetectEncoding(bytes);
    // The mark is stripped before decoding so it never appears in the text.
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

// The UTF-8 encodings round-trip through UTF-16 so that any invalid sequence in the body comes out
// as U+FFFD; the other encodings are decoded by DecodeText, which detects the encoding again.
std::string DecodeTextToUtf8(std::string_view bytes, TextEncoding* encoding) {
    const TextEncoding found = DetectEncoding(bytes);
    if (encoding) *encoding = found;
    if (found == TextEncoding::SystemCodePage || found == TextEncoding::Utf8Bom)
        return Utf16ToUtf8(Utf8ToUtf16(bytes.substr(ByteOrderMarkLength(found))));
    return Utf16ToUtf8(DecodeText(bytes).text);
}

// `out` is filled only in the UTF-16 cases; the others return directly. Units are written as
// given, so for example "A" in Utf16BE gives FE FF 00 41.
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
    // Each input byte yields at most one unit (a four-byte sequence gives two), so the input size
    // bounds the result.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, NextUtf8(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Only a starting capacity: each unit can grow to as many as three bytes.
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

// Both overloads return owned copies of the lines, independent of the input view.
std::vector<std::u16string> SplitLines(std::u16string_view text) { return SplitLinesOf(text); }
std::vector<std::string> SplitLines(std::string_view text) { return SplitLinesOf(text); }

}  // namespace lecterna
