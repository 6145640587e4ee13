// The platform-neutral path helpers of FileRead.h; reading itself is each platform's.
#include "shell/FileRead.h"

namespace lecterna {

std::string FileBeside(const std::string& path, const std::string& name) {
    const std::size_t slash = path.find_last_of("/\\");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

}  // namespace lecterna
