// The files read this run, by their resolved path, and the one-generation backup copy.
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

}  // namespace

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
    const std::string backup = path + ".bak";
    if (read.Status != FileReadStatus::Read) {
        CoreLog(CoreLogArea::Files, "cannot read " + path + " to keep a backup of it: " + std::strerror(read.Cause));
        return false;
    }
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
