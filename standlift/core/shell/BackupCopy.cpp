// The files read this run, by their resolved path, and the numbered backup copies.
#include "shell/BackupCopy.h"

#include "shell/AtomicFile.h"
#include "shell/CoreLog.h"
#include "shell/FileRead.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace lecterna {
namespace {

std::mutex& ReadLock() {
    static std::mutex lock;
    return lock;
}

std::set<std::string>& FilesRead() {
    static std::set<std::string> files;
    return files;
}

// One name per file, whichever spelling or link reached it.
std::string Key(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// Moves ".bak" to ".bak1" and ".bak1" to ".bak2", dropping the oldest. Renames move the
// entries themselves, links included. A move that fails is logged and ends the moving, so
// that no generation is moved over one that stayed; the new backup then replaces ".bak".
void MoveBackupsOn(const std::string& path) {
    for (int generation = kBackupGenerations - 1; generation > 0; --generation) {
        std::error_code error;
        const std::string older = BackupName(path, generation - 1);
        const std::filesystem::file_status status = std::filesystem::symlink_status(older, error);
        if (status.type() == std::filesystem::file_type::not_found) continue;
        // A folder by a backup's name is nobody's backup: it stays, and the copy then fails.
        if (status.type() == std::filesystem::file_type::directory) {
            CoreLog(CoreLogArea::Files, "not moving " + older + " on: it is a folder");
            return;
        }
        std::filesystem::rename(older, BackupName(path, generation), error);
        if (error) {
            CoreLog(CoreLogArea::Files, "cannot move the backup " + older + " on to " + BackupName(path, generation) +
                                            ": " + error.message());
            return;
        }
    }
}

}  // namespace

std::string BackupName(const std::string& path, int generation) {
    return path + ".bak" + (generation == 0 ? std::string() : std::to_string(generation));
}

void NoteFileRead(const std::string& path) {
    const std::lock_guard<std::mutex> guard(ReadLock());
    FilesRead().insert(Key(path));
}

bool WasReadThisRun(const std::string& path) {
    const std::lock_guard<std::mutex> guard(ReadLock());
    return FilesRead().count(Key(path)) != 0;
}

bool KeepBackup(const std::string& path) {
    const FileReadResult read = ReadWholeFile(path);
    if (read.Status == FileReadStatus::Missing || read.NamesFolder()) return true;
    const std::string backup = BackupName(path, 0);
    if (read.Status != FileReadStatus::Read) {
        CoreLog(CoreLogArea::Files, "cannot read " + path + " to keep a backup of it: " + std::strerror(read.Cause));
        return false;
    }
    MoveBackupsOn(path);
    if (!WriteFileAtomically(backup, read.Bytes)) {
        CoreLog(CoreLogArea::Files, "cannot write the backup " + backup + "; " + path + " is left as it is");
        return false;
    }
    CoreLog(CoreLogArea::Files, "kept the previous " + path + " as " + backup);
    NoteFileRead(path);
    return true;
}

bool BackupIfForeign(const std::string& path, std::string_view newBytes) {
    if (WasReadThisRun(path)) return true;
    const FileReadResult read = ReadWholeFile(path);
    if (read.Status == FileReadStatus::Read && read.Bytes == newBytes) return true;
    return KeepBackup(path);
}

}  // namespace lecterna
