// The one way the program reads a whole file, and the small path checks that go with it.
// A read says whether the file was read, is not there, or is there but could not be read
// (with the system's error number), so that each caller decides what a failure means.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace lecterna {

enum class FileReadStatus {
    Read,        // Bytes holds the whole file
    Missing,     // nothing by that name: also a dangling link or a path through a plain file
    Unreadable,  // something is there but could not be read; Cause says why
};

struct FileReadResult {
    FileReadStatus Status = FileReadStatus::Unreadable;
    std::string Bytes;
    // errno of the failure: ENOENT or ENOTDIR when missing, EISDIR for a folder, ENODEV for
    // anything else that is not a regular file (FIFO, device, socket), EFBIG over
    // kLargestFileRead, ENOMEM when memory ran out, EPERM for a link that is not followed.
    int Cause = 0;

    // A folder where a file was expected; some callers count it as no file at all.
    bool NamesFolder() const { return Status == FileReadStatus::Unreadable && Cause == EISDIR; }
};

// The largest file the program reads whole: settings, messages, databases and run orders
// are far smaller (500 presets with the longest names make about 3 MiB), and a larger,
// perhaps sparse, file left in the shared data folder must not stall every operator's start.
inline constexpr std::uint64_t kLargestFileRead = 16u * 1024u * 1024u;

// Reads the file `path` names in one pass. Only a regular file is read: a FIFO, device or
// socket is unreadable without being opened for reading, so that neither a FIFO without a
// writer nor an endless device like /dev/zero can stall the caller. A file over
// kLargestFileRead is unreadable. On POSIX systems a symbolic link is followed only when
// its owner is the effective user or root; another's link reads as unreadable. Refusals
// for size or a link are logged with their cause.
FileReadResult ReadWholeFile(const std::string& path);

// The file `name` in the folder of `path` (either separator), e.g. a secret beside the
// settings file.
std::string FileBeside(const std::string& path, const std::string& name);

// True when `path` names a regular file (through symbolic links).
bool IsRegularFile(const std::string& path);

}  // namespace lecterna
