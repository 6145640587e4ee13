// POSIX implementation of the atomic file replacement used by the run order file.
#include "runorder/AtomicFileWrite.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lecterna {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates a new hidden file beside the target; its name is returned in `temp`.
int CreateSibling(const std::filesystem::path& folder, const std::string& name, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = (folder / ("." + name + "." + std::to_string(::getpid()) + "." +
                          std::to_string(counter++) + ".tmp"))
                   .string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path target(path);
    // Replace the file a link points to, not the link.
    if (fs::is_symlink(target, error)) {
        target = fs::canonical(target, error);
        if (error) return false;
    }
    if (target.filename().empty()) return false;

    // The replacement keeps the old file's permissions; a new file gets the usual ones
    // less the process's mask (applied by open).
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    // A file without any write permission is read-only for every user, root included, as
    // the read-only attribute is elsewhere.
    constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    if (replacing && (!S_ISREG(old.st_mode) || (old.st_mode & kAnyWrite) == 0 ||
                      ::access(target.c_str(), W_OK) != 0)) {
        return false;
    }

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp;
    const int fd = CreateSibling(folder, target.filename().string(), temp);
    if (fd < 0) return false;

    bool ok = WriteAll(fd, bytes) && (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) &&
              ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace lecterna
