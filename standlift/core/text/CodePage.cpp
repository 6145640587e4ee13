// The code page converter's shared half: which names mean UTF-8, the Windows-1252 fallback,
// the legacy code page's tables and their log. The conversions themselves are the system's
// (CodePageSystem.h).
#include "text/CodePage.h"

#include "shell/CoreLog.h"
#include "text/CodePageSystem.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace lecterna {

namespace {

// Names are compared in upper case so "utf-8" matches "UTF-8". The cast to unsigned char keeps
// std::toupper defined for bytes above 0x7F.
std::string UpperAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// An empty name and the ASCII names count as UTF-8, since ASCII text is already valid UTF-8.
bool NamesUtf8(const std::string& charset) {
    const std::string upper = UpperAscii(charset);
    return upper.empty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" || upper == "ASCII" ||
           upper == "US-ASCII";
}

constexpr const char* kDefaultLegacyCodePage = "WINDOWS-1252";

// One 8-bit code page as a table of the 128 upper bytes, built once, and the reverse map for
// writing.
struct LegacyTable {
    std::array<char16_t, 128> Upper{};
    std::unordered_map<char16_t, unsigned char> Reverse;
};

// The bytes are walked downward, so when two bytes decode to the same character, the lowest byte
// is the one left in Reverse for writing.
bool FillTable(const std::string& codePage, LegacyTable& table) {
    if (!codepage::UpperHalf(codePage, table.Upper)) return false;
    for (int b = 0xFF; b >= 0x80; --b)
        table.Reverse[table.Upper[static_cast<std::size_t>(b - 0x80)]] = static_cast<unsigned char>(b);
    return true;
}

// The table of the code page the environment names now, built on first use of that name.
const LegacyTable& Legacy() {
    // Tables are keyed by the name read on each call, so a changed LECTERNA_CODEPAGE gets its own
    // table. Entries are never erased and each table lives on the heap, so the returned reference
    // stays valid after the lock is released.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<LegacyTable>> tables;
    const std::string name = LegacyCodePageName();
    const std::lock_guard<std::mutex> guard(lock);
    // operator[] inserts an empty pointer for a new name, so the null check below builds each
    // name's table once, under the lock.
    std::unique_ptr<LegacyTable>& table = tables[name];
    if (!table) {
        table = std::make_unique<LegacyTable>();
        // A failed name keeps the fallback table under its own key, so the warning is logged only
        // once per name.
        if (!FillTable(name, *table)) {
            CoreLog(CoreLogArea::Files, "code page " + name + " is not known to the system (" + std::strerror(errno) +
                                            "); using " + kDefaultLegacyCodePage);
            if (!FillTable(kDefaultLegacyCodePage, *table)) {
                // Last resort: each byte reads as the code point of the same value, so 0xE9
                // becomes U+00E9 and is written back as 0xE9.
                for (std::size_t i = 0; i < table->Upper.size(); ++i) {
                    table->Upper[i] = static_cast<char16_t>(0x80 + i);
                    table->Reverse[table->Upper[i]] = static_cast<unsigned char>(0x80 + i);
                }
                CoreLog(CoreLogArea::Files,
                        std::string("the system lacks ") + kDefaultLegacyCodePage + "; upper bytes read as Latin-1");
            }
        }
    }
    return *table;
}

}  // namespace

// FUtf8 is initialized from FCharset. This works because FCharset is declared first and so is
// constructed before it.
SystemCodePage::SystemCodePage(std::string charset) : FCharset(std::move(charset)), FUtf8(NamesUtf8(FCharset)) {}

SystemCodePage SystemCodePage::FromLocale() { return SystemCodePage(codepage::LocaleCharset()); }

// A charset the system does not know yields no value, and the UTF-8 text is then returned
// unchanged.
std::string SystemCodePage::FromUtf8(std::string_view utf8) const {
    if (FUtf8) return std::string(utf8);
    return codepage::FromUtf8(FCharset, utf8).value_or(std::string(utf8));
}

std::u16string SystemCodePage::ToUtf16(std::string_view bytes) const {
    // Invalid UTF-8 is read as Windows-1252 instead of failing, and each byte then maps to one
    // UTF-16 unit.
    if (FUtf8) return IsValidUtf8(bytes) ? Utf8ToUtf16(bytes) : Windows1252ToUtf16(bytes);
    std::optional<std::u16string> text = codepage::ToUtf16(FCharset, bytes);
    return text ? std::move(*text) : Windows1252ToUtf16(bytes);
}

// Bytes outside 0x80..0x9F map to the code point of the same value, as in Latin-1 (0xE9 gives
// U+00E9). Inside that range, byte 0x85 reads kHigh[5].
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
        text += (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
    }
    return text;
}

std::string LegacyCodePageName() {
    // An unset variable and an empty one both select the default.
    const char* named = std::getenv("LECTERNA_CODEPAGE");
    return named && *named ? std::string(named) : std::string(kDefaultLegacyCodePage);
}

std::u16string LegacyToUtf16(std::string_view bytes) {
    const LegacyTable& table = Legacy();
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // ASCII passes through, and an upper byte such as 0xC4 is looked up at Upper[0x44].
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : table.Upper[b - 0x80u]);
    }
    return out;
}

std::string Utf16ToLegacy(std::u16string_view text) {
    const LegacyTable& table = Legacy();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // A character beyond the 16-bit plane (a surrogate pair) or an unpaired surrogate is
        // never in an 8-bit code page.
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate followed by a low one is one character and consumes both units, so
            // the pair yields a single "?". A lone surrogate also yields one.
            if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
            out.push_back('?');
            continue;
        }
        const auto found = table.Reverse.find(c);
        // Characters absent from Reverse, and so from the code page, are written as "?".
        out.push_back(found != table.Reverse.end() ? static_cast<char>(found->second) : '?');
    }
    return out;
}

}  // namespace lecterna
