// Single-instance lock over flock(2) on a per-user lock file.
#include "platform/SingleInstance.h"

#include "shell/CoreLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lecterna {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

// The source is left at kNone, so its destructor closes nothing and the one descriptor is closed
// once, by this object.
SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : FLock(std::exchange(other.FLock, kNone)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        // The lock this object held is closed first, or its descriptor would leak and keep the
        // lock held; the self-check keeps a self-move from closing the lock it is about to keep.
        Release();
        FLock = std::exchange(other.FLock, kNone);
    }
    return *this;
}

namespace {

// Turning "/" into "_" keeps the file inside the lock folder: "a/b" gives "a_b.lock".
std::string LockFileName(std::string_view name) {
    std::string file(name);
    for (char& c : file)
        if (c == '/') c = '_';
    return file + ".lock";
}

const char* RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path counts; an empty or relative value is treated as unset, so the private
    // fallback folder is used instead.
    return runtime && runtime[0] == '/' ? runtime : nullptr;
}

// Opens the fallback lock folder, creating it for the user alone; -1 (and a log line) when
// it is not a folder that the user owns and nobody else may enter.
int OpenPrivateFolder(const std::string& folder) {
    // EEXIST is accepted because an existing folder is then checked by the steps below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        CoreLog("cannot create the lock folder " + folder + ": " + std::strerror(errno));
        return -1;
    }
    // O_NOFOLLOW: a link put there by someone else is refused, not followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        CoreLog("the lock folder " + folder + " is not a folder of ours: " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // Any group or other permission bit refuses the folder: 0700 passes, 0755 fails.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        CoreLog("the lock folder " + folder + " belongs to someone else or is open to others; no lock is taken");
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string SingleInstanceLock::LockFolderWithoutRuntimeDir() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    return base + "/standlift-" + std::to_string(::getuid());
}

std::string SingleInstanceLock::LockFilePath(std::string_view name) {
    if (const char* runtime = RuntimeDir()) return std::string(runtime) + "/" + LockFileName(name);
    return LockFolderWithoutRuntimeDir() + "/" + LockFileName(name);
}

bool SingleInstanceLock::Acquire(std::string_view name) {
    if (Held()) return true;
    int fd = -1;
    if (const char* runtime = RuntimeDir()) {
        const std::string path = std::string(runtime) + "/" + LockFileName(name);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } else {
        const int folder = OpenPrivateFolder(LockFolderWithoutRuntimeDir());
        if (folder < 0) return true;
        // The name is opened relative to the folder just checked, not looked up again by path, and
        // the new descriptor stays valid after the folder's is closed.
        fd = ::openat(folder, LockFileName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::close(folder);
    }
    if (fd < 0) return true;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Only EWOULDBLOCK means another holder; any other failure answers true without a lock, as
        // an unopenable file does.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    FLock = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (Held()) {
        ::close(static_cast<int>(FLock));
        FLock = kNone;
    }
}

}  // namespace lecterna
