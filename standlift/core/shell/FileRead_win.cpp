// Whole-file reads over CreateFileW/ReadFile, with the Win32 error turned into the errno
// value the callers tell "not there" from "there but unreadable" by.
#include "shell/FileRead.h"

#include "platform/WideText_win.h"
#include "shell/CoreLog.h"

#include <windows.h>

#include <string>

namespace lecterna {
namespace {

// Win32 errors become errno values that Failure can classify: the not-found errors give ENOENT
// (Missing), ERROR_DIRECTORY gives ENOTDIR (also Missing), and access, sharing and lock refusals
// give EACCES; any other code becomes EIO, which reads as Unreadable.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// Uses the same rule as the POSIX reader: ENOENT and ENOTDIR count as Missing, every other cause
// as Unreadable, and Cause keeps the value.
FileReadResult Failure(int cause) {
    FileReadResult result;
    result.Status = cause == ENOENT || cause == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Unreadable;
    result.Cause = cause;
    return result;
}

FileReadResult TooLarge(const std::string& path) {
    // The bound is shown in whole MiB, so 16 * 1024 * 1024 prints as "16 MiB".
    CoreLog(CoreLogArea::Files, "not reading " + path + ": it is larger than the " +
                                    std::to_string(kLargestFileRead / (1024 * 1024)) +
                                    " MiB a file of the program may hold");
    return Failure(EFBIG);
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A folder is reported as EISDIR, which NamesFolder tests for, before any open is tried. When
    // the attributes cannot be read, control falls through so CreateFileW supplies the real cause.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Failure(EISDIR);
    // Others may keep the file open for writing (an editor): reading it is still allowed.
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure(ErrnoOf(::GetLastError()));
    FileReadResult result;
    LARGE_INTEGER size{};
    // The size only bounds and pre-sizes the buffer. If GetFileSizeEx fails or reports 0, nothing
    // is reserved and the loop still reads whatever is there.
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        if (static_cast<std::uint64_t>(size.QuadPart) > kLargestFileRead) {
            ::CloseHandle(file);
            return TooLarge(path);
        }
        result.Bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    // Reads in 64 KiB chunks until ReadFile succeeds with a count of 0, which marks the end of the
    // file.
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
            // The error is fetched before CloseHandle, which could overwrite the last-error value.
            const int cause = ErrnoOf(::GetLastError());
            ::CloseHandle(file);
            return Failure(cause);
        }
        if (count == 0) break;
        result.Bytes.append(buffer, count);
        // A file that grows while it is read is held to the same bound.
        if (result.Bytes.size() > kLargestFileRead) {
            ::CloseHandle(file);
            return TooLarge(path);
        }
    }
    ::CloseHandle(file);
    // Status stays at its default of Unreadable until the whole file has been read.
    result.Status = FileReadStatus::Read;
    return result;
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
    // Decides from attributes alone without opening the file; a missing path gives
    // INVALID_FILE_ATTRIBUTES and so false, and device entries are rejected alongside folders.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace lecterna
