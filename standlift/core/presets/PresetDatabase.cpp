// Reading, comparing and writing the preset database file over one in-memory profile, so
// that each operation touches the file once and a write can never leave half a database.
#include "presets/PresetDatabase.h"

#include "shell/AtomicFile.h"
#include "shell/BackupCopy.h"
#include "shell/FileRead.h"
#include "shell/ProfileFile.h"
#include "text/TextCodec.h"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

namespace lecterna {
namespace {

// IDs are read up to this many UTF-16 code units; the rest of a longer value is dropped.
constexpr std::size_t kMaxIdLength = 2047;

constexpr const char* kHeightKeys[kPresetHeightCount] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"};
constexpr const char* kIdKey = "ID";

std::string SectionName(int index) { return "Preset" + std::to_string(index); }

// The index whose SectionName matches `name` as a section look-up would (ASCII case
// ignored, blanks at the ends dropped): "Preset" and 0..499 without leading zeros.
std::optional<int> PresetIndexOfSection(std::string_view name) {
    while (!name.empty() &&
           (name.front() == ' ' || name.front() == '\t' || name.front() == '\v' || name.front() == '\f'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\v' || name.back() == '\f'))
        name.remove_suffix(1);
    constexpr std::string_view kPrefix = "preset";
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 3) return std::nullopt;
    for (std::size_t k = 0; k < kPrefix.size(); ++k) {
        const char c = name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
        if (c != kPrefix[k]) return std::nullopt;
    }
    const std::string_view digits = name.substr(kPrefix.size());
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    int index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + (c - '0');
    }
    if (index >= kPresetCount) return std::nullopt;
    return index;
}

// A height as written in the file: the full integer, 0 when missing or not a number.
std::int64_t ReadHeightValue(const ProfileFile& profile, const std::string& section, int k) {
    const std::optional<std::string> text = profile.Read(section, kHeightKeys[k]);
    if (!text) return 0;
    return ParseProfileInteger(*text, IntegerForms::DecimalOrHex0xOrDollar).value_or(0);
}

// Every operation reads the file once. A folder counts as no file, as DatabaseFileExists
// says; the caller learns whether the file was there but could not be read.
FileReadResult ReadDatabaseFile(const std::string& path) {
    FileReadResult read = ReadWholeFile(path);
    if (read.NamesFolder()) read.Status = FileReadStatus::Missing;
    return read;
}

std::u16string ReadPresetId(const ProfileFile& profile, const std::string& section) {
    const std::optional<std::string> text = profile.Read(section, kIdKey);
    if (!text) return kEmptyPresetId;
    std::u16string id = Utf8ToUtf16(*text);
    if (id.size() > kMaxIdLength) {
        id.resize(kMaxIdLength);
        // Never keep half of a surrogate pair: it could not be written back as text.
        if (id.back() >= 0xD800 && id.back() <= 0xDBFF) id.pop_back();
    }
    return id;
}

}  // namespace

bool DatabaseFileExists(const std::string& path) {
    // A path that cannot even be examined counts as present, so that it is reported as
    // unreadable instead of being taken for an empty database.
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory;
}

void ReadPresets(const ProfileFile& profile, PresetTable& table) {
    // The file's own sections say which presets it holds: a walk over them costs what the
    // file holds, where a look-up of all 500 names cost the same for an empty file.
    std::array<bool, kPresetCount> present{};
    for (const std::string& name : profile.Sections())
        if (const std::optional<int> index = PresetIndexOfSection(name))
            present[static_cast<std::size_t>(*index)] = true;
    for (int i = 0; i < kPresetCount; ++i) {
        TPreset& preset = table[i];
        // A missing section reads as the empty preset.
        if (!present[static_cast<std::size_t>(i)]) {
            preset = TPreset{};
            continue;
        }
        const std::string section = SectionName(i);
        for (int k = 0; k < kPresetHeightCount; ++k) {
            // Only the low 8 bits are kept: 300 becomes 44, -1 becomes 255.
            preset.Heights[k] = static_cast<std::uint8_t>(ReadHeightValue(profile, section, k));
        }
        preset.ID = ReadPresetId(profile, section);
    }
}

void WritePresets(const PresetTable& table, ProfileFile& profile) {
    for (int i = 0; i < kPresetCount; ++i) {
        const std::string section = SectionName(i);
        const TPreset& preset = table[i];
        for (int k = 0; k < kPresetHeightCount; ++k) {
            profile.WriteInteger(section, kHeightKeys[k], preset.Heights[k]);
        }
        profile.WriteString(section, kIdKey, Utf16ToUtf8(preset.ID));
    }
}

bool PresetsDiffer(const PresetTable& table, const ProfileFile& profile) {
    for (int i = 0; i < kPresetCount; ++i) {
        const std::string section = SectionName(i);
        const TPreset& preset = table[i];
        if (!profile.HasSection(section)) {
            if (preset != TPreset{}) return true;
            continue;
        }
        for (int k = 0; k < kPresetHeightCount; ++k) {
            // The full integer: a stored 300 differs from the 44 it was read as.
            if (ReadHeightValue(profile, section, k) != preset.Heights[k]) return true;
        }
        if (ReadPresetId(profile, section) != preset.ID) return true;
    }
    return false;
}

DatabaseReadResult RetrieveDatabase(PresetTable& table, const std::string& path) {
    const FileReadResult read = ReadDatabaseFile(path);
    switch (read.Status) {
    case FileReadStatus::Missing:
        ClearDatabase(table);
        return DatabaseReadResult::Missing;
    case FileReadStatus::Unreadable:
        return DatabaseReadResult::Unreadable;
    case FileReadStatus::Read:
        break;
    }
    ReadPresets(ProfileFile::FromText(read.Bytes), table);
    NoteFileRead(path);
    return DatabaseReadResult::Read;
}

bool SaveDatabase(const PresetTable& table, const std::string& path) {
    const FileReadResult read = ReadDatabaseFile(path);
    // Writing over a file we could not read would throw away its foreign content.
    if (read.Status == FileReadStatus::Unreadable) return false;
    ProfileFile profile = read.Status == FileReadStatus::Read ? ProfileFile::FromText(read.Bytes) : ProfileFile();
    WritePresets(table, profile);
    const std::string bytes = profile.ToText();
    // A database someone else left there is kept as a backup before it is replaced.
    if (!BackupIfForeign(path, bytes) || !WriteFileAtomically(path, bytes)) return false;
    NoteFileRead(path);  // written this run: ours to replace from now on
    return true;
}

bool DatabaseDiffers(const PresetTable& table, const std::string& path) {
    const FileReadResult read = ReadDatabaseFile(path);
    return read.Status == FileReadStatus::Read && PresetsDiffer(table, ProfileFile::FromText(read.Bytes));
}

void ClearDatabase(PresetTable& table) { table.fill(TPreset{}); }

}  // namespace lecterna
