// Small, forgiving HTML reading for the help file: enough for titles, search and links; the
// window draws the pages with a real HTML renderer.
#include "help/HelpText.h"

#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace lecterna {

namespace {

// Encodes one code point as one to four UTF-8 bytes, chosen by its range; for example 0xE9 is
// below 0x800 and becomes the two bytes 0xC3 0xA9. Callers pass no value above 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The names are matched exactly and with case, so "&AMP;" is unknown and stays as written.
constexpr std::pair<std::string_view, std::uint32_t> kNamedEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},        {"quot", '"'},     {"apos", '\''},    {"nbsp", 0xA0},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"rarr", 0x2192},  {"larr", 0x2190},  {"times", 0xD7},
    {"copy", 0xA9},    {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Only the text side is lowered, so `prefix` must already be lower case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[at + i]) != prefix[i]) return false;
    return true;
}

// Position just after the end of the element `name` that starts at or after `from`.
std::size_t SkipElement(std::string_view html, std::size_t from, std::string_view closing) {
    for (std::size_t i = from; i < html.size(); ++i)
        if (html[i] == '<' && StartsWithNoCase(html, i + 1, closing)) {
            const std::size_t end = html.find('>', i);
            return end == std::string_view::npos ? html.size() : end + 1;
        }
    return html.size();
}

// A blank is written only between two non-space characters, so leading and trailing white space is
// dropped: "  a \n b  " gives "a b".
std::string CollapseSpaces(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (IsSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

// The text between <tag ...> and </tag>, tags inside it removed; empty when absent.
std::string ElementText(std::string_view html, std::string_view tag) {
    const std::string open = "<" + std::string(tag);
    // The character after the tag name must be ">" or white space, so "<h1" does not match "<h10".
    // When the name reaches the end of the input, that counts as ">". Only the first matching
    // element is used, and if it never closes, its text runs to the end of the page.
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '<' || !StartsWithNoCase(html, i, open)) continue;
        const char after = i + open.size() < html.size() ? html[i + open.size()] : '>';
        if (after != '>' && !IsSpace(after)) continue;
        const std::size_t start = html.find('>', i);
        if (start == std::string_view::npos) return {};
        const std::string close = "</" + std::string(tag);
        std::size_t end = start + 1;
        while (end < html.size() && !(html[end] == '<' && StartsWithNoCase(html, end, close))) ++end;
        return HtmlToText(html.substr(start + 1, end - start - 1));
    }
    return {};
}

}  // namespace

// An unknown or malformed entity emits "&" and carries on from the next character, so the rest of
// it is copied as written.
std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t semi = text.find(';', i);
        // A name of at most nine characters fits: "&hellip;" has its ";" seven characters after
        // the "&".
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        std::uint32_t code = 0;
        bool known = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            known = !digits.empty();
            for (char c : digits) {
                const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                  : hex && std::isxdigit(static_cast<unsigned char>(c))
                                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                      : -1;
                // Checking the bound before each multiply keeps the uint32 from overflowing on a
                // long run of digits.
                if (value < 0 || code > 0x10FFFF) {
                    known = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            }
            // "&#0;" is refused and stays as written, just like a value beyond Unicode's range.
            known = known && code > 0 && code <= 0x10FFFF;
        } else {
            for (const auto& [entity, value] : kNamedEntities)
                if (entity == name) {
                    code = value;
                    known = true;
                }
        }
        if (!known) {
            out += '&';
            continue;
        }
        AppendUtf8(out, code);
        // The loop's ++i then resumes after the ";".
        i = semi;
    }
    return out;
}

// Tags are removed before entities are decoded, so "&lt;b&gt;" ends up as the text "<b>" and is
// not stripped as a tag.
std::string HtmlToText(std::string_view html) {
    std::string raw;
    raw.reserve(html.size());
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            raw += html[i++];
            continue;
        }
        if (StartsWithNoCase(html, i, "<!--")) {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
        } else if (StartsWithNoCase(html, i, "<script")) {
            i = SkipElement(html, i + 1, "/script");
        } else if (StartsWithNoCase(html, i, "<style")) {
            i = SkipElement(html, i + 1, "/style");
        } else if (StartsWithNoCase(html, i, "<title")) {
            i = SkipElement(html, i + 1, "/title");  // the title is not body text
        } else {
            const std::size_t end = html.find('>', i);
            // A "<" that never closes drops the rest of the input.
            i = end == std::string_view::npos ? html.size() : end + 1;
            raw += ' ';  // a tag separates words: "<td>a</td><td>b</td>" is "a b"
        }
    }
    return CollapseSpaces(DecodeHtmlEntities(raw));
}

std::string HtmlTitle(std::string_view html) {
    std::string title = ElementText(html, "title");
    if (title.empty()) title = ElementText(html, "h1");
    return title;
}

std::string ResolveHelpPath(std::string_view fromPath, std::string_view reference) {
    std::string_view ref = reference;
    // Everything up to and including "::" is cut first, so "ms-its:Standlift.chm::/f.html" becomes
    // "/f.html" before the scheme check and counts as inside the file.
    if (const std::size_t its = ref.find("::"); its != std::string_view::npos) ref = ref.substr(its + 2);
    if (const std::size_t hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
    // A scheme (letters then ":") leaves the file; a Windows drive letter is not a scheme here.
    if (const std::size_t colon = ref.find(':'); colon != std::string_view::npos) {
        bool scheme = colon > 0;
        for (std::size_t i = 0; i < colon; ++i)
            if (!std::isalpha(static_cast<unsigned char>(ref[i]))) scheme = false;
        if (scheme) return {};
    }
    // A reference that is only "#part" names the page it appears in.
    if (ref.empty()) return std::string(fromPath);

    std::vector<std::string> parts;
    // A relative reference starts from the folders of `fromPath`. A leading "/" starts from the
    // root.
    if (ref.front() != '/') {
        const std::size_t slash = fromPath.rfind('/');
        std::string_view folder = slash == std::string_view::npos ? std::string_view{} : fromPath.substr(0, slash);
        std::size_t start = 0;
        while (start <= folder.size()) {
            const std::size_t next = folder.find('/', start);
            const std::string_view part = folder.substr(start, next == std::string_view::npos ? next : next - start);
            if (!part.empty()) parts.emplace_back(part);
            if (next == std::string_view::npos) break;
            start = next + 1;
        }
    }
    std::size_t start = 0;
    while (start <= ref.size()) {
        // A backslash separates parts just as "/" does. A ".." at the root is dropped, so
        // "/../a.html" gives "/a.html". Trace: "../c.html" from "/x/a.html" starts with ["x"],
        // ".." pops it, and the result is "/c.html".
        const std::size_t next = ref.find_first_of("/\\", start);
        const std::string_view part = ref.substr(start, next == std::string_view::npos ? next : next - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    // When nothing remains, the result is the root, "/".
    return path.empty() ? "/" : path;
}

}  // namespace lecterna
