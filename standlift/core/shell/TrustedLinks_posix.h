// Which symbolic links the program follows to the files it reads and writes. The data folder
// is shared by a group whose members may replace any of its entries, so a link there is
// followed only when its owner is the effective user or root, the rule the kernel applies
// in sticky world-writable folders (protected_symlinks).
#pragma once

#include <string>

#include <sys/types.h>

namespace lecterna {

struct LinkWalk {
    // Where the trusted links at the end of the path lead: a name that is no link, that does
    // not exist, or (after too many links) still a link, which an O_NOFOLLOW open refuses.
    std::string Path;
    bool Refused = false;     // a link of another user's stood in the way
    std::string RefusedLink;  // that link, and its owner
    uid_t RefusedOwner = 0;
};

// Follows the links at the end of `path` one at a time, each only when lstat says the
// effective user or root owns it. Folders on the way are resolved by the kernel as usual.
LinkWalk FollowTrustedLinks(const std::string& path);

// "the link <name> belongs to user <uid>, not to us or root": the reason the logs give.
std::string RefusedLinkReason(const LinkWalk& walk);

}  // namespace lecterna
