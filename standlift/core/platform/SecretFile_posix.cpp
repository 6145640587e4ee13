// The secret is written under a temporary name created 0600 with O_EXCL and O_NOFOLLOW, so
// that nothing planted there is written through, then opened to the group and renamed.
#include "platform/SecretFile.h"

#include "shell/CoreLog.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lecterna {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteSecretFile(const std::string& path, std::string_view bytes) {
    const std::string temp = path + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        CoreLog(CoreLogArea::Remote, "cannot create " + temp + ": " + std::strerror(errno));
        return false;
    }
    // fchmod is not subject to the umask: owner read-write, group read, nobody else.
    bool ok = ::fchmod(fd, 0640) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        CoreLog(CoreLogArea::Remote, "cannot write " + path + ": " + std::strerror(failure));
    }
    return ok;
}

}  // namespace lecterna
