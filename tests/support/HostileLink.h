// A symbolic link as another member of a shared data folder's group leaves it: made here and
// given to a uid that is neither the test's nor root's, so that its own owner (lstat) is
// someone the program does not trust. Needs root, as giving a link away does.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace lecterna::test {

// Numeric ids no account uses: the kernel needs no names for them.
inline constexpr uid_t kOtherOperator = 61002;
inline constexpr gid_t kSharedGroup = 61000;

// False when the link could not be made or given away.
inline bool PlantLinkAs(uid_t owner, const std::string& target, const std::string& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error && ::lchown(link.c_str(), owner, kSharedGroup) == 0;
}

}  // namespace lecterna::test
