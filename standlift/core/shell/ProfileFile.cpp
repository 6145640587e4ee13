// The profile (INI) file reader and writer. The file is kept as pieces of its original
// text so that untouched lines are written back byte for byte; hash maps of lower-cased
// names find sections and keys without scanning.
#include "shell/ProfileFile.h"

#include "shell/AtomicFile.h"
#include "shell/FileRead.h"
#include "text/TextCodec.h"

#include <limits>
#include <unordered_map>
#include <vector>

namespace lecterna {

namespace {

constexpr std::size_t kNoValue = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Names and values must stay on one line, or the next load would see a different file.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (IsLineBreak(c)) c = ' ';
    return out;
}

// The form in which names are compared: one line, no surrounding blanks, lower case.
std::string NameKey(std::string_view name) { return LowerAscii(TrimBlanks(OneLine(name))); }

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Quotes a value whose surrounding blanks or quotes a read would otherwise strip, so that
// every value written reads back exactly.
std::string EncodeValue(std::string_view value) {
    std::string v = OneLine(value);
    const bool blankEdge = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()));
    const bool quoted = v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front();
    if (blankEdge || quoted) return '"' + v + '"';
    return v;
}

std::string_view TerminatorOf(std::string_view text) {
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") return text.substr(text.size() - 2);
    if (!text.empty() && IsLineBreak(text.back())) return text.substr(text.size() - 1);
    return {};
}

// A piece of the file: one key line, or a run of lines that are not addressable keys
// (comments, blank lines, duplicate keys, lines before the first section). Each piece
// carries its own line terminators; only the file's final piece may lack one.
struct Piece {
    std::string text;
    std::size_t valueBegin = kNoValue;  // key lines: where the value starts
    std::size_t valueEnd = 0;           // key lines: where the value ends (before the terminator)
    std::size_t keyLinesEnd = 0;        // runs: offset just past the last key line in the run

    bool IsKey() const { return valueBegin != kNoValue; }
    bool Terminated() const { return !text.empty() && IsLineBreak(text.back()); }
};

struct Section {
    bool hasHeader = false;    // false only for the lines before the first header
    bool live = true;          // false once erased
    bool addressable = false;  // the first section of its name; later duplicates are never read
    std::string lowerName;
    std::string header;  // the header line with its terminator
    std::vector<Piece> pieces;
    std::unordered_map<std::string, std::size_t> keys;  // lower-cased key -> piece index
    std::size_t lastKeyPiece = kNoValue;                // piece holding the section's last key line
};

struct KeyLine {
    std::string lowerKey;
    std::size_t valueBegin;
    std::size_t valueEnd;
};

// Splits "key = value" into its lower-cased key and value span; nullopt for lines that
// are not key lines (no "=", comment, empty key).
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const std::string_view body = TrimBlanks(line);
    if (body.empty() || body.front() == ';') return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    std::size_t begin = eq + 1;
    while (begin < line.size() && IsBlank(line[begin])) ++begin;
    return KeyLine{LowerAscii(key), begin, line.size()};
}

// "[name]" with optional blanks around it and anything after the last "]".
std::optional<std::string_view> ParseHeader(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first >= line.size() || line[first] != '[') return std::nullopt;
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close <= first) return std::nullopt;
    return TrimBlanks(line.substr(first + 1, close - first - 1));
}

}  // namespace

std::optional<std::int64_t> ParseProfileInteger(std::string_view text, IntegerForms forms) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (forms == IntegerForms::DecimalOrHex0xOrDollar && i < text.size() && text[i] == '$') {
        base = 16;
        i += 1;
    }
    if (i >= text.size()) return std::nullopt;

    // Accumulate the magnitude; one more than INT64_MAX is allowed for the negative limit.
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (magnitude > (kLimit - digit) / base) return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    if (!negative && magnitude == kLimit) return std::nullopt;
    if (negative)
        return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

struct ProfileFile::Impl {
    TextEncoding encoding = TextEncoding::SystemCodePage;
    std::string lineEnd = "\r\n";                        // for lines this program adds: the file's own style
    std::vector<Section> sections;                       // sections[0] holds the lines before the first header
    std::unordered_map<std::string, std::size_t> index;  // lower-cased name -> addressable section

    Impl() { sections.emplace_back(); }

    void Parse(std::string_view text);
    void AddLine(std::string_view line, std::string_view withTerminator);
    const Section* Find(std::string_view section) const;
    Section& FindOrAdd(std::string_view section);
    void TerminateLastPiece();
    std::string Text() const;
};

void ProfileFile::Impl::Parse(std::string_view text) {
    bool sawTerminator = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !IsLineBreak(text[end])) ++end;
        std::size_t next = end;
        if (next < text.size())
            next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        if (!sawTerminator && next > end) {
            lineEnd = std::string(text.substr(end, next - end));
            sawTerminator = true;
        }
        AddLine(text.substr(pos, end - pos), text.substr(pos, next - pos));
        pos = next;
    }
}

void ProfileFile::Impl::AddLine(std::string_view line, std::string_view withTerminator) {
    if (const auto name = ParseHeader(line)) {
        Section section;
        section.hasHeader = true;
        section.lowerName = LowerAscii(*name);
        section.header = std::string(withTerminator);
        section.addressable = index.emplace(section.lowerName, sections.size()).second;
        sections.push_back(std::move(section));
        return;
    }

    Section& section = sections.back();
    const auto keyLine = section.hasHeader ? ParseKeyLine(line) : std::nullopt;
    if (keyLine && section.addressable && !section.keys.contains(keyLine->lowerKey)) {
        section.keys.emplace(keyLine->lowerKey, section.pieces.size());
        section.lastKeyPiece = section.pieces.size();
        section.pieces.push_back(Piece{std::string(withTerminator), keyLine->valueBegin, keyLine->valueEnd, 0});
        return;
    }

    // Not addressable: joins the run of such lines before it.
    if (section.pieces.empty() || section.pieces.back().IsKey()) section.pieces.emplace_back();
    Piece& run = section.pieces.back();
    run.text.append(withTerminator);
    if (keyLine) {
        run.keyLinesEnd = run.text.size();
        section.lastKeyPiece = section.pieces.size() - 1;
    }
}

const Section* ProfileFile::Impl::Find(std::string_view section) const {
    const auto it = index.find(NameKey(section));
    return it == index.end() ? nullptr : &sections[it->second];
}

void ProfileFile::Impl::TerminateLastPiece() {
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
        if (!s->live) continue;
        if (!s->pieces.empty()) {
            Piece& last = s->pieces.back();
            if (!last.text.empty() && !last.Terminated()) last.text += lineEnd;
            return;
        }
        if (s->hasHeader) {
            if (!IsLineBreak(s->header.back())) s->header += lineEnd;
            return;
        }
    }
}

Section& ProfileFile::Impl::FindOrAdd(std::string_view name) {
    const std::string lower = NameKey(name);
    if (const auto it = index.find(lower); it != index.end()) return sections[it->second];
    TerminateLastPiece();
    Section section;
    section.hasHeader = true;
    section.addressable = true;
    section.lowerName = lower;
    section.header = '[' + std::string(TrimBlanks(OneLine(name))) + ']' + lineEnd;
    index.emplace(lower, sections.size());
    sections.push_back(std::move(section));
    return sections.back();
}

std::string ProfileFile::Impl::Text() const {
    std::size_t size = 0;
    for (const Section& s : sections) {
        if (!s.live) continue;
        size += s.header.size();
        for (const Piece& p : s.pieces) size += p.text.size();
    }
    std::string out;
    out.reserve(size);
    for (const Section& s : sections) {
        if (!s.live) continue;
        out += s.header;
        for (const Piece& p : s.pieces) out += p.text;
    }
    return out;
}

ProfileFile::ProfileFile() : FImpl(std::make_unique<Impl>()) {}
ProfileFile::~ProfileFile() = default;
ProfileFile::ProfileFile(ProfileFile&&) noexcept = default;
ProfileFile& ProfileFile::operator=(ProfileFile&&) noexcept = default;

ProfileFile ProfileFile::Load(const std::string& path, FileReadStatus* status) {
    const FileReadResult read = ReadWholeFile(path);
    if (status) *status = read.Status;
    return read.Status == FileReadStatus::Read ? FromText(read.Bytes) : ProfileFile();
}

ProfileFile ProfileFile::FromText(std::string_view text) {
    ProfileFile file;
    Impl& impl = *file.FImpl;
    impl.encoding = DetectEncoding(text);
    switch (impl.encoding) {
    case TextEncoding::SystemCodePage:
        impl.Parse(text);
        break;
    case TextEncoding::Utf8Bom:
        impl.Parse(text.substr(ByteOrderMarkLength(impl.encoding)));
        break;
    case TextEncoding::LegacyCodePage:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        impl.Parse(Utf16ToUtf8(DecodeText(text).text));
        break;
    }
    return file;
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
    const Section* s = FImpl->Find(section);
    if (!s) return std::nullopt;
    const auto it = s->keys.find(NameKey(key));
    if (it == s->keys.end()) return std::nullopt;
    const Piece& piece = s->pieces[it->second];
    std::string_view value =
        TrimBlanks(std::string_view(piece.text).substr(piece.valueBegin, piece.valueEnd - piece.valueBegin));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    auto value = Read(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::int64_t ProfileFile::ReadInteger(std::string_view section, std::string_view key, std::int64_t defaultValue,
                                      IntegerForms forms) const {
    const auto value = Read(section, key);
    if (!value) return defaultValue;
    return ParseProfileInteger(*value, forms).value_or(defaultValue);
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::HasSection(std::string_view section) const { return FImpl->Find(section) != nullptr; }

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
    const Section* s = FImpl->Find(section);
    return s && s->keys.contains(NameKey(key));
}

std::vector<std::string> ProfileFile::Sections() const {
    std::vector<std::string> names;
    for (const Section& s : FImpl->sections)
        if (s.live && s.addressable) names.emplace_back(*ParseHeader(s.header));
    return names;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) const {
    std::vector<std::string> names;
    if (const Section* s = FImpl->Find(section))
        for (const Piece& p : s->pieces)
            if (p.IsKey()) names.emplace_back(TrimBlanks(std::string_view(p.text).substr(0, p.text.find('='))));
    return names;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = FImpl->FindOrAdd(section);
    const std::string encoded = EncodeValue(value);
    const std::string lowerKey = NameKey(key);

    if (const auto it = s.keys.find(lowerKey); it != s.keys.end()) {
        Piece& piece = s.pieces[it->second];
        const std::string terminator(TerminatorOf(piece.text));
        piece.text.replace(piece.valueBegin, std::string::npos, encoded);
        piece.valueEnd = piece.text.size();
        piece.text += terminator;
        return;
    }

    // New keys go right after the section's last key line, ahead of the blank lines and
    // comments that usually lead into the next section.
    std::size_t at = 0;
    if (s.lastKeyPiece != kNoValue) {
        Piece& last = s.pieces[s.lastKeyPiece];
        if (!last.IsKey() && last.keyLinesEnd < last.text.size()) {
            Piece tail{last.text.substr(last.keyLinesEnd), kNoValue, 0, 0};
            last.text.resize(last.keyLinesEnd);
            s.pieces.insert(s.pieces.begin() + static_cast<std::ptrdiff_t>(s.lastKeyPiece) + 1, std::move(tail));
        }
        Piece& before = s.pieces[s.lastKeyPiece];
        if (!before.Terminated()) before.text += FImpl->lineEnd;
        at = s.lastKeyPiece + 1;
    } else if (s.hasHeader && !IsLineBreak(s.header.back())) {
        s.header += FImpl->lineEnd;
    }

    const std::string keyText = std::string(TrimBlanks(OneLine(key)));
    Piece piece;
    piece.text = keyText + '=' + encoded;
    piece.valueBegin = keyText.size() + 1;
    piece.valueEnd = piece.text.size();
    piece.text += FImpl->lineEnd;
    // Every key piece lies at or before lastKeyPiece, so no indexed position moves.
    s.pieces.insert(s.pieces.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
    s.keys.emplace(lowerKey, at);
    s.lastKeyPiece = at;
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void ProfileFile::EraseSection(std::string_view section) {
    const std::string lower = NameKey(section);
    if (FImpl->index.erase(lower) == 0) return;
    // Every section of that name goes, duplicates included, so that none can resurface.
    for (Section& s : FImpl->sections) {
        if (s.hasHeader && s.live && s.lowerName == lower) {
            s.live = false;
            s.pieces.clear();
            s.keys.clear();
            s.header.clear();
        }
    }
}

std::string ProfileFile::ToText() const {
    std::string text = FImpl->Text();
    switch (FImpl->encoding) {
    case TextEncoding::SystemCodePage:
        return text;
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case TextEncoding::LegacyCodePage:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return EncodeText(Utf8ToUtf16(text), FImpl->encoding);
    }
    return text;
}

bool ProfileFile::Save(const std::string& path) const { return WriteFileAtomically(path, ToText()); }

}  // namespace lecterna
