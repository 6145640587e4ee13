// A small key-by-key profile reader and writer: one whole file pass per key.
#include "bench_presets_naive.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace lecterna::bench {
namespace {

// Strips spaces and tabs from both ends, and a trailing carriage return, so CRLF lines read by
// getline compare like LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Compares case-insensitively for ASCII letters only; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Needs the whole trimmed line in brackets; the name inside is not trimmed, so "[ a ]" does not
// match section "a".
bool IsHeader(std::string_view line, std::string_view& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = line.substr(1, line.size() - 2);
    return true;
}

// Splits at the first '=', so the value keeps any later '=' characters.
bool IsKey(std::string_view line, std::string_view key, std::string_view& value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !SameName(Trim(line.substr(0, eq)), key)) return false;
    value = Trim(line.substr(eq + 1));
    return true;
}

}  // namespace

// A missing or unreadable file gives nullopt, because getline fails on the first call.
std::optional<std::string> NaiveReadKey(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream in(path, std::ios::binary);
    std::string raw;
    bool inSection = false;
    while (std::getline(in, raw)) {
        const std::string_view line = Trim(raw);
        std::string_view name;
        if (IsHeader(line, name)) {
            // Stops at the next header, so only the first section with a matching name is
            // searched.
            if (inSection) return std::nullopt;
            inSection = SameName(name, section);
            continue;
        }
        std::string_view value;
        if (inSection && IsKey(line, key, value)) return std::string(value);
    }
    return std::nullopt;
}

void NaiveWriteKey(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    std::vector<std::string> lines;
    {
        std::ifstream in(path, std::ios::binary);
        std::string raw;
        while (std::getline(in, raw)) {
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            lines.push_back(std::move(raw));
        }
    }
    const std::string newLine = key + "=" + value;
    // insertAt tracks the line after the header or the last non-blank line in the section. For
    // "[a]","x=1","" with new key y, it is 2, so y goes before the trailing blank line.
    std::size_t insertAt = lines.size();
    bool found = false;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
        std::string_view name;
        std::string_view old;
        if (IsHeader(Trim(lines[i]), name)) {
            if (inSection) break;
            inSection = SameName(name, section);
            if (inSection) insertAt = i + 1;
        } else if (inSection && IsKey(Trim(lines[i]), key, old)) {
            lines[i] = newLine;
            found = true;
        } else if (inSection && !Trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!found) {
        // The section was never found, so insertAt is still the end: append a new header and then
        // the key.
        if (!inSection && insertAt == lines.size()) lines.push_back("[" + section + "]");
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(inSection ? insertAt : lines.size()), newLine);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Every line is written back with CRLF, whatever the file used before.
    for (const std::string& line : lines) out << line << "\r\n";
}

}  // namespace lecterna::bench
