// Whole-file reads over open/fstat/read, so that a failure keeps its errno: "not there"
// and "there but unreadable" lead callers to different outcomes.
#include "shell/FileRead.h"

#include "shell/CoreLog.h"
#include "shell/TrustedLinks_posix.h"

#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lecterna {
namespace {

FileReadResult Failure(int cause) {
    FileReadResult result;
    // ENOTDIR: a path through a plain file names nothing, as a missing folder does.
    result.Status = cause == ENOENT || cause == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Unreadable;
    result.Cause = cause;
    return result;
}

// What a path that is there but is no regular file reads as.
int NotRegularCause(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENODEV; }

FileReadResult TooLarge(const std::string& path) {
    CoreLog(CoreLogArea::Files, "not reading " + path + ": it is larger than the " +
                                    std::to_string(kLargestFileRead / (1024 * 1024)) +
                                    " MiB a file of the program may hold");
    return Failure(EFBIG);
}

FileReadResult ReadOpenFile(int fd, const std::string& path) {
    FileReadResult result;
    char buffer[65536];
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return Failure(errno);
        // Checked again on the open file: the path may have been replaced since it was examined.
        if (!S_ISREG(st.st_mode)) return Failure(NotRegularCause(st.st_mode));
        if (static_cast<std::uint64_t>(st.st_size) > kLargestFileRead) return TooLarge(path);
        result.Bytes.reserve(static_cast<std::size_t>(st.st_size));
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Failure(errno);
            }
            if (n == 0) break;
            result.Bytes.append(buffer, static_cast<std::size_t>(n));
            // A file that grows while it is read is held to the same bound.
            if (result.Bytes.size() > kLargestFileRead) return TooLarge(path);
        }
    } catch (const std::bad_alloc&) {
        return Failure(ENOMEM);
    } catch (const std::length_error&) {
        return Failure(ENOMEM);
    }
    result.Status = FileReadStatus::Read;
    return result;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path) {
    const LinkWalk walk = FollowTrustedLinks(path);
    if (walk.Refused) {
        CoreLog(CoreLogArea::Files,
                "not reading " + path + ": " + RefusedLinkReason(walk) + "; it counts as a file that cannot be read");
        return Failure(EPERM);
    }
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat st {};
    if (::lstat(walk.Path.c_str(), &st) != 0) return Failure(errno);
    if (S_ISLNK(st.st_mode)) return Failure(ELOOP);
    if (!S_ISREG(st.st_mode)) return Failure(NotRegularCause(st.st_mode));
    if (static_cast<std::uint64_t>(st.st_size) > kLargestFileRead) return TooLarge(path);
    // Non-blocking, so that a FIFO put there since the look cannot hold the open; a link
    // put there since is not followed.
    const int fd = ::open(walk.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return Failure(errno);
    FileReadResult result = ReadOpenFile(fd, path);
    ::close(fd);
    return result;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace lecterna
