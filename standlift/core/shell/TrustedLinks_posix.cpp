// The link walk behind every whole-file read and save: one lstat and readlink per link, so
// that each link's own owner is looked at before the next step is taken.
#include "shell/TrustedLinks_posix.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lecterna {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMostLinks = 40;

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

std::string ReadLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

}  // namespace

LinkWalk FollowTrustedLinks(const std::string& path) {
    LinkWalk walk;
    walk.Path = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st {};
        if (::lstat(walk.Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return walk;
        if (!TrustedOwner(st.st_uid)) {
            walk.Refused = true;
            walk.RefusedLink = walk.Path;
            walk.RefusedOwner = st.st_uid;
            return walk;
        }
        const std::string target = ReadLink(walk.Path);
        // Replaced or removed since the lstat: the name is opened as it now stands, without
        // following anything.
        if (target.empty()) return walk;
        if (target.front() == '/') {
            walk.Path = target;
        } else {
            const std::size_t slash = walk.Path.rfind('/');
            walk.Path = slash == std::string::npos ? target : walk.Path.substr(0, slash + 1) + target;
        }
    }
    return walk;
}

std::string RefusedLinkReason(const LinkWalk& walk) {
    return "the link " + walk.RefusedLink + " belongs to user " + std::to_string(walk.RefusedOwner) +
           ", not to this user or root, so it is not followed";
}

}  // namespace lecterna
