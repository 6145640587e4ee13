// The one way the program reads a whole file, and the small path checks that go with it.
// A read says whether the file was read, is not there, or is there but could not be read
// (with the system's error number), so that each caller decides what a failure means.
#pragma once

#include <cerrno>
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
    // anything else that is not a regular file (FIFO, device, socket), ENOMEM when too large.
    int Cause = 0;

    // A folder where a file was expected; some callers count it as no file at all.
    bool NamesFolder() const { return Status == FileReadStatus::Unreadable && Cause == EISDIR; }
};

// Reads the file `path` names (through symbolic links) in one pass. Only a regular file is
// read: a FIFO, device or socket is unreadable without being opened for reading, so that
// neither a FIFO without a writer nor an endless device like /dev/zero can stall the caller.
FileReadResult ReadWholeFile(const std::string& path);

// True when `path` names a regular file (through symbolic links).
bool IsRegularFile(const std::string& path);

}  // namespace lecterna
