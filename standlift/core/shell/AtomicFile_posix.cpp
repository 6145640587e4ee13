// POSIX implementation of the atomic file replacement used by profile and run order files.
#include "shell/AtomicFile.h"

#include "shell/CoreLog.h"
#include "shell/TrustedLinks_posix.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The mode a newly created file gets: 0666 less the process's umask (read without
// changing it, since umask(2) would race with other threads). In a shared folder (set-gid
// and group-writable, as the data folder is) the group may read and write it whatever the
// umask, so that the next operator's save can replace or rewrite it.
mode_t NewFileMode(const std::filesystem::path& folder) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    mode_t mode = static_cast<mode_t>(0666 & ~mask);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP)) mode |= S_IRGRP | S_IWGRP;
    return mode;
}

// Creates a new hidden file beside the target, readable by us alone until its final mode
// is set; its name is returned in `temp`.
int CreateSibling(const std::filesystem::path& folder, const std::string& name, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = (folder / ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp"))
                   .string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replacement gets the old file's owner and group where we may, then its permissions
// (set last, as a change of owner can clear some of them), or a new file's usual mode.
// Set-uid, set-gid and sticky bits are never carried over: a file the program wrote is data.
bool SetFinalMode(int fd, bool replacing, const struct stat& old, const std::filesystem::path& folder,
                  const std::string& target) {
    if (!replacing) return ::fchmod(fd, NewFileMode(folder)) == 0;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM) return false;
            // An ordinary user may not give a file away, but a member of its group may keep
            // the group: the other members of a shared data folder can then still save it.
            if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                if (errno != EPERM) return false;
                CoreLog("cannot keep the group of " + target + ": " + std::strerror(errno));
            }
        }
    }
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

std::string Cause(int error) { return std::strerror(error); }

// The rename is only durable once the folder's entry is on disk; a failure here leaves the
// new file in place, so it is logged rather than reported as a failed save.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        CoreLog(CoreLogArea::Files, "cannot open folder " + folder.string() + " to flush it: " + Cause(errno));
        return;
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        CoreLog(CoreLogArea::Files, "cannot flush folder " + folder.string() + ": " + Cause(errno));
    ::close(fd);
}

// Where no sibling can be created (a folder we may not write), the file itself is
// rewritten: not atomic, but an operator who may write the file can still save it. A link
// put there since it was examined is not written through.
bool WriteInPlace(const std::filesystem::path& target, std::string_view bytes, bool replacing) {
    const int flags = O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | (replacing ? 0 : O_CREAT | O_EXCL);
    const int fd = ::open(target.c_str(), flags, 0600);
    if (fd < 0) {
        CoreLog(CoreLogArea::Files, "cannot write " + target.string() + " in place either: " + Cause(errno));
        return false;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    bool ok = (replacing || ::fchmod(fd, NewFileMode(folder)) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) CoreLog(CoreLogArea::Files, "writing " + target.string() + " in place failed: " + Cause(writeError));
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    const fs::path entry(path);
    if (entry.filename().empty()) {
        CoreLog(CoreLogArea::Files, "cannot save " + path + ": not a file name");
        return false;
    }
    // The save replaces the entry `path` names, a link included, never the file a link
    // leads to. A link we trust still lends its file's owner, mode and read-only state to
    // the replacement; another user's link counts as no file at all.
    const LinkWalk walk = FollowTrustedLinks(path);
    const fs::path target(walk.Path);
    struct stat old {};
    bool replacing = false;
    if (walk.Refused) {
        CoreLog(CoreLogArea::Files, "saving " + path + " replaces the link itself: " + RefusedLinkReason(walk));
    } else if (::lstat(target.c_str(), &old) == 0) {
        replacing = true;
    } else if (target != entry) {
        const int cause = errno;
        CoreLog(CoreLogArea::Files, "cannot save " + path + ": its link leads nowhere (" + Cause(cause) + ")");
        return false;
    }
    // A file without any write permission is read-only for every user, root included, as
    // the read-only attribute is elsewhere.
    constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    if (replacing && !S_ISREG(old.st_mode)) {
        CoreLog(CoreLogArea::Files, "cannot save " + target.string() + ": not a regular file");
        return false;
    }
    if (replacing && (old.st_mode & kAnyWrite) == 0) {
        CoreLog(CoreLogArea::Files, "cannot save " + target.string() + ": the file is read-only");
        return false;
    }
    if (replacing && ::access(target.c_str(), W_OK) != 0) {
        CoreLog(CoreLogArea::Files, "cannot save " + target.string() + ": " + Cause(errno));
        return false;
    }

    const fs::path folder = entry.has_parent_path() ? entry.parent_path() : fs::path(".");
    std::string temp;
    const int fd = CreateSibling(folder, entry.filename().string(), temp);
    if (fd < 0) {
        const int cause = errno;
        if (walk.Refused) {
            CoreLog(CoreLogArea::Files, "cannot save " + path + ": no temporary file can be made beside it (" +
                                            Cause(cause) + ") and the link there is not written through");
            return false;
        }
        CoreLog(CoreLogArea::Files,
                "cannot create a temporary file beside " + path + " (" + Cause(cause) + "); writing it in place");
        return WriteInPlace(target, bytes, replacing);
    }

    // The data is on disk before the rename, so a crash leaves the old file or the new one.
    bool ok = WriteAll(fd, bytes) && SetFinalMode(fd, replacing, old, folder, target.string()) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temp.c_str(), entry.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        CoreLog(CoreLogArea::Files, "cannot save " + path + ": " + Cause(failure) + "; the old file is kept");
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace lecterna
