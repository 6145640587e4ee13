// getrandom(2): the kernel's generator, which blocks only until it is first seeded.
#include "platform/SecureRandom.h"

#include "shell/CoreLog.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace lecterna {

std::vector<unsigned char> SecureRandomBytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            CoreLog(std::string("the system's random generator failed: ") + std::strerror(errno));
            return {};
        }
        filled += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace lecterna
