// A file the program did not read this run may hold someone else's work: before a save
// replaces such a file with different content, its old content is kept beside it as
// "<name>.bak", the older backups moving on to ".bak1" and ".bak2" (three generations),
// and the backup is logged.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// Records that the program read `path` this run (its content is the operator's to replace).
void NoteFileRead(const std::string& path);
bool WasReadThisRun(const std::string& path);

// The backups kept of one file: ".bak" the newest, then ".bak1", ".bak2".
inline constexpr int kBackupGenerations = 3;
std::string BackupName(const std::string& path, int generation);

// Copies the file's present content to path + ".bak" after moving the older backups one
// generation on (the oldest is dropped), and logs it. The copy is a new file made under a
// temporary name and renamed into place, so a link planted at a backup's name is replaced,
// never written through. True when there was nothing to keep or the copy was written.
bool KeepBackup(const std::string& path);

// Before replacing `path` with `newBytes`: keeps a backup when the file exists, was not read
// this run and holds something else. False only when a backup was needed and failed; the
// caller then leaves the file alone. A file backed up once counts as read from then on.
bool BackupIfForeign(const std::string& path, std::string_view newBytes);

}  // namespace lecterna
