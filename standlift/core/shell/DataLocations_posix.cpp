// The program's own folder on Linux: where /proc/self/exe leads.
#include "shell/DataLocations.h"

#include <unistd.h>

#include <vector>

namespace lecterna {

std::string CurrentExeFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink writes no terminating NUL and truncates silently, so a result that fills the
        // buffer may be cut short; the buffer then doubles (4096, 8192, ...) and the read is
        // retried.
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<std::size_t>(n));
            // The slash is kept; with no slash, npos + 1 wraps to 0 and the result is empty.
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace lecterna
