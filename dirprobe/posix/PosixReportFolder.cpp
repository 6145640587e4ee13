// File operations of the report with POSIX calls: a new file written and synced, rename(2)
// over the old report, unlink of a leftover.
#include "PosixReportFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

namespace dirprobe {

namespace {

// Turns an errno value into the system's wording, which becomes the FailureReason text of the
// calls below.
std::string Reason(int error) { return std::strerror(error); }

}  // namespace

// readlink fills the buffer without a terminator and returns the byte count. For example,
// "/opt/dirprobe/dirprobe" has its last '/' at index 13, which gives the folder "/opt/dirprobe".
PosixReportFolder PosixReportFolder::ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A result that fills the whole buffer may have been cut short, so it is refused like a failed
    // call and the current folder is used.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        std::cerr << "dirprobe: cannot find the program file, writing into the current folder\n";
        return PosixReportFolder(".");
    }
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // A program directly under the root has its slash at index 0, and the folder must stay "/"
    // rather than become empty.
    return PosixReportFolder(slash == 0 ? "/" : path.substr(0, slash));
}

// A '/' is added only when the folder lacks one, so "/" with "report.txt" gives "/report.txt" and
// "." gives "./report.txt".
std::string PosixReportFolder::PathOf(std::string_view name) const {
    std::string path = FFolder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

FailureReason PosixReportFolder::WriteNew(std::string_view name, std::string_view bytes) {
    const std::string path = PathOf(name);
    // O_TRUNC empties any file already under this name. O_CLOEXEC keeps the descriptor out of
    // started programs. The 0644 mode is still reduced by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Reason(errno);
    int failure = 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each pass continues from done until every byte is
    // out or an error is kept.
    while (done < bytes.size() && failure == 0) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call is retried. Any other error ends the loop with its errno saved.
        if (written < 0 && errno != EINTR) failure = errno;
        if (written > 0) done += static_cast<std::size_t>(written);
    }
    // Synced before the rename, so the new name never points at text still in flight.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // The descriptor is closed on every path after a successful open. A close error is reported
    // only when nothing failed earlier, so the first failure is the one returned.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) return Reason(failure);
    return std::nullopt;
}

FailureReason PosixReportFolder::MoveOver(std::string_view from, std::string_view to) {
    // Both names resolve inside this folder, so rename replaces the old report in one step.
    if (::rename(PathOf(from).c_str(), PathOf(to).c_str()) == 0) return std::nullopt;
    return Reason(errno);
}

void PosixReportFolder::Remove(std::string_view name) {
    // A file that is already gone counts as removed. Other failures are only written to stderr,
    // since this call returns nothing.
    if (::unlink(PathOf(name).c_str()) == 0 || errno == ENOENT) return;
    std::cerr << "dirprobe: cannot remove " << PathOf(name) << ": " << Reason(errno) << '\n';
}

}  // namespace dirprobe
