// Single-instance lock over flock(2) on a per-user lock file.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace lecterna {

SingleInstanceLock::~SingleInstanceLock() { Release(); }

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        Release();
        FFd = std::exchange(other.FFd, -1);
    }
    return *this;
}

std::string SingleInstanceLock::LockFilePath(std::string_view name) {
    std::string file(name);
    for (char& c : file)
        if (c == '/') c = '_';
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + file + ".lock";
    // /tmp is shared by every user: one file per user, as a session's mutex is its own.
    return "/tmp/" + file + "-" + std::to_string(::getuid()) + ".lock";
}

bool SingleInstanceLock::Acquire(std::string_view name) {
    if (Held()) return true;
    const std::string path = LockFilePath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    FFd = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

}  // namespace lecterna
