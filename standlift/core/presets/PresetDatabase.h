// The preset database file: an INI file with one section "Preset<i>" per preset holding
// keys "P0".."P7" (heights) and "ID". Each operation loads the file once and, when it
// writes, replaces it once, atomically. Failures are absorbed as the callers expect.
#pragma once

#include "presets/Preset.h"

#include <string>

namespace lecterna {

class ProfileFile;

enum class DatabaseReadResult {
    Read,        // the table was replaced from the file
    Missing,     // no such file: the table was emptied
    Unreadable,  // the file exists but could not be read: the table is unchanged
};

// Replaces all 500 entries from the file. Missing sections and keys read as the empty
// preset's values; heights keep their low 8 bits; IDs are cut to 2047 UTF-16 code units.
DatabaseReadResult RetrieveDatabase(PresetTable& table, const std::string& path);

// Writes all 500 presets into the file (created when missing), keeping every section and
// key it does not own. Returns false, and leaves the old file as it was, on any failure.
bool SaveDatabase(const PresetTable& table, const std::string& path);

// True when the file exists and some preset stored in it differs from the table: heights
// compared as the full integers written (300 is not 44), IDs compared exactly. A file that
// is missing or cannot be read gives false.
bool DatabaseDiffers(const PresetTable& table, const std::string& path);

// Sets every entry to the empty preset.
void ClearDatabase(PresetTable& table);

// The same rules over a profile already in memory: the file operations above are these
// between one load and at most one save.
void ReadPresets(const ProfileFile& profile, PresetTable& table);
void WritePresets(const PresetTable& table, ProfileFile& profile);
bool PresetsDiffer(const PresetTable& table, const ProfileFile& profile);

// False when `path` names nothing or a folder: the test every database operation makes
// before it touches the file. A path that cannot be examined counts as existing.
bool DatabaseFileExists(const std::string& path);

}  // namespace lecterna
