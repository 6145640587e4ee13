// Placing and removing the port link of the simulator.
#include "PortLink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace lecterna::standsim {

// Creates the link under a temporary name first, then renames it over the link path, so the old
// entry is replaced in one step and the path is never missing.
bool PlacePortLink(const std::string& link, const std::string& target, std::string& error) {
    const std::filesystem::path path(link);
    std::error_code failure;
    // A bare file name has no parent, so nothing is created and failure stays clear.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot create " + path.parent_path().string() + ": " + failure.message();
        return false;
    }
    // symlink_status does not follow the link, so an existing link that points to a folder is
    // replaced; only a real folder is refused.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
        error = link + " is a folder";
        return false;
    }
    // The process id keeps two simulators from sharing a temporary name, e.g.
    // "COM1.standsim-4242"; a leftover from an earlier run with the same id is removed first.
    const std::string temporary = link + ".standsim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        // The message is built before the cleanup unlink, which could change errno.
        error = "cannot place link " + link + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void RemovePortLink(const std::string& link, const std::string& target) {
    std::error_code failure;
    // A missing path or one that is not a link sets failure, and then nothing is removed.
    const auto points = std::filesystem::read_symlink(link, failure);
    // The comparison is on the stored target text, so a link to the same file spelled differently
    // stays.
    if (!failure && points.string() == target) ::unlink(link.c_str());
}

}  // namespace lecterna::standsim
