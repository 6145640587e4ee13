// An INI ("profile") file held in memory: loaded once, read and changed key by key,
// written back once. Sections and keys match without regard to ASCII case; the layout,
// comments and foreign sections and keys of a loaded file survive a save untouched.
// Not a settings policy: defaults and value meanings belong to the callers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

enum class FileReadStatus;

// How an integer value may be written. Settings accept "0x"/"0X" hexadecimal; the preset
// database also accepts "$" hexadecimal.
enum class IntegerForms { DecimalOrHex0x, DecimalOrHex0xOrDollar };

// Parses a profile integer: optional blanks, optional sign, decimal digits, or a
// hexadecimal form as allowed. nullopt when the text is not a number.
std::optional<std::int64_t> ParseProfileInteger(std::string_view text, IntegerForms forms);

class ProfileFile {
public:
    ProfileFile();
    ~ProfileFile();
    ProfileFile(ProfileFile&&) noexcept;
    ProfileFile& operator=(ProfileFile&&) noexcept;

    // Reads the whole file once. A missing or unreadable file gives an empty profile;
    // `status` (when given) tells which, or that the file was read.
    static ProfileFile Load(const std::string& path, FileReadStatus* status = nullptr);
    static ProfileFile FromText(std::string_view text);

    // Value with surrounding whitespace and one matching pair of quotes removed;
    // nullopt when the section or key is missing. Callers cut lengths where they must.
    // Where a section or a key occurs more than once, the first occurrence counts.
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::int64_t ReadInteger(std::string_view section, std::string_view key, std::int64_t defaultValue,
                             IntegerForms forms = IntegerForms::DecimalOrHex0x) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Names as written in the file, in file order: every section a read can reach, and
    // the keys of one section (first occurrences only).
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Replaces the key's line in place, or adds it after the section's last key line; a
    // missing section is added at the end of the file. Line breaks in names and values
    // become spaces; a value that a read would strip (blanks at its ends, enclosing
    // quotes) is written in double quotes, so every value reads back as written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section's header and every line of it (every section of that name).
    void EraseSection(std::string_view section);

    // The file's text as it would be saved. Lines keep their own line ends and a loaded
    // byte-order mark (UTF-8 or UTF-16) is kept; added lines take the file's first line
    // end, CR LF when it has none.
    std::string ToText() const;
    // Replaces `path` atomically: writes a sibling file, flushes it, renames it over the
    // old one (through a symbolic link to the file it names), keeping the old file's
    // permissions. On failure the old file is untouched and false is returned; a file
    // without any write permission bit counts as read-only for every user.
    bool Save(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace lecterna
