// Whole-file reads over open/fstat/read, so that a failure keeps its errno: "not there"
// and "there but unreadable" lead callers to different outcomes.
#include "shell/FileRead.h"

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

}  // namespace

FileReadResult ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int cause = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return Failure(cause);
    }
    FileReadResult result;
    if (S_ISREG(st.st_mode)) result.Bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int cause = errno;
            ::close(fd);
            return Failure(cause);
        }
        if (n == 0) break;
        result.Bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.Status = FileReadStatus::Read;
    return result;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace lecterna
