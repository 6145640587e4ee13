// The invariants: untouched files come back byte for byte, lookups agree with the
// listing and survive a reparse, writes read back and touch nothing else, and the
// message table is always clean UTF-8 that a canonical file reproduces.
#include "ShellInvariants.h"

#include "shell/MessageTable.h"
#include "shell/ProfileFile.h"
#include "text/TextCodec.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace lecterna::fuzz {

namespace {

constexpr std::size_t kMaxProbes = 24;

using Probe = std::pair<std::string, std::string>;  // section, key

std::vector<Probe> ProbesOf(const ProfileFile& file) {
    std::vector<Probe> probes;
    const std::vector<std::string> sections = file.Sections();
    for (std::size_t s = 0; s < std::min(sections.size(), kMaxProbes); ++s) {
        const std::vector<std::string> keys = file.Keys(sections[s]);
        for (std::size_t k = 0; k < std::min(keys.size(), kMaxProbes); ++k) probes.emplace_back(sections[s], keys[k]);
    }
    return probes;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A file in the legacy code page is written back in it, and read back by the same rule that
// first chose it: without a byte-order mark, bytes that are valid UTF-8 read as UTF-8. Once an
// edit drops the bytes that made the file invalid UTF-8, the rest reads as UTF-8, and a value
// such as "\xC3\xA9" (two legacy characters) comes back as one character. No encoding
// without a mark can tell the two apart, so such a file is not held to its earlier values.
bool RereadsInAnotherEncoding(TextEncoding encoding, std::string_view written) {
    return encoding == TextEncoding::LegacyCodePage && DetectEncoding(written) != TextEncoding::LegacyCodePage;
}

std::string Show(const std::optional<std::string>& value) { return value ? '"' + *value + '"' : "(missing)"; }

// A value the program could write: valid UTF-8 (text that is not UTF-8 would make a UTF-8
// file read as a legacy one), and for a legacy file only characters of its code page.
std::string SafeValue(std::string_view input, TextEncoding encoding) {
    std::string value(input.substr(0, std::min<std::size_t>(input.size(), 40)));
    value =
        encoding == TextEncoding::LegacyCodePage ? Utf16ToUtf8(LegacyToUtf16(value)) : Utf16ToUtf8(Utf8ToUtf16(value));
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

std::string CheckProfileInvariants(std::string_view input) {
    const TextEncoding encoding = DetectEncoding(input);
    const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;

    ProfileFile file = ProfileFile::FromText(input);
    const std::string text = file.ToText();
    const bool cleanText = !utf16 || EncodeText(DecodeText(input).text, encoding) == input;
    if (cleanText && text != input) return "unmodified file does not round-trip";

    const ProfileFile reparsed = ProfileFile::FromText(text);
    if (reparsed.ToText() != text) return "second round trip differs";

    const std::vector<Probe> probes = ProbesOf(file);
    std::vector<std::optional<std::string>> before;
    for (const auto& [section, key] : probes) {
        const auto value = file.Read(section, key);
        if (!value) return "listed key [" + section + "] " + key + " does not read";
        if (reparsed.Read(section, key) != value) return "reparse changes [" + section + "] " + key;
        before.push_back(value);
    }

    // A write reads back, before and after a reparse, and changes no other value.
    const std::vector<std::string> sections = file.Sections();
    const std::string target = sections.empty() ? std::string("Fuzz") : sections.front();
    const std::string value = SafeValue(input, encoding);
    file.WriteString(target, "FuzzKey", value);
    if (file.Read(target, "FuzzKey") != value)
        return "written value reads back as " + Show(file.Read(target, "FuzzKey"));
    const std::string writtenText = file.ToText();
    if (RereadsInAnotherEncoding(encoding, writtenText)) return {};
    const ProfileFile written = ProfileFile::FromText(writtenText);
    if (written.Read(target, "FuzzKey") != value)
        return "written value rereads as " + Show(written.Read(target, "FuzzKey"));
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const auto& [section, key] = probes[i];
        if (SameName(section, target) && SameName(key, "FuzzKey")) continue;
        if (written.Read(section, key) != before[i]) return "write changed [" + section + "] " + key;
    }

    // Erasing a section leaves it unreadable and every other section as it was.
    file.EraseSection(target);
    if (file.HasSection(target)) return "erased section still present";
    const std::string erasedText = file.ToText();
    if (RereadsInAnotherEncoding(encoding, erasedText)) return {};
    const ProfileFile erased = ProfileFile::FromText(erasedText);
    if (erased.HasSection(target)) return "erased section back after reparse";
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const auto& [section, key] = probes[i];
        if (SameName(section, target)) continue;
        if (erased.Read(section, key) != before[i]) return "erase changed [" + section + "] " + key;
    }
    return {};
}

std::string CheckMessageFileInvariants(std::string_view input) {
    const MessageTable table = ParseMessageFile(input);
    std::string canonical = "header\r\n";
    for (int n = 0; n < MessageTable::kSize; ++n) {
        const std::string& entry = table[n];
        if (!IsValidUtf8(entry)) return "entry " + std::to_string(n) + " is not valid UTF-8";
        if (entry.find_first_of("\r\n") != std::string::npos)
            return "entry " + std::to_string(n) + " holds a line break";
        if (!entry.empty()) canonical += std::to_string(n) + "=" + entry + "\r\n";
    }
    const MessageTable rebuilt = ParseMessageFile(canonical);
    for (int n = 0; n < MessageTable::kSize; ++n)
        if (rebuilt[n] != table[n]) return "canonical file gives another entry " + std::to_string(n);

    // Without a line break there is only the header line, which never sets anything.
    const std::u16string decoded = DecodeText(input).text;
    if (decoded.find_first_of(u"\r\n") == std::u16string::npos)
        for (int n = 0; n < MessageTable::kSize; ++n)
            if (!table[n].empty()) return "a single line set entry " + std::to_string(n);
    return {};
}

}  // namespace lecterna::fuzz
