// Writing a small secret (the remote control's token) so that it is never readable by
// anyone but the owner and the file's group, not even for a moment.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// Replaces `path` with `bytes`: a new file beside it, created owner-only, made readable by
// the group, flushed and renamed over the name (a link there is replaced, not followed).
// False when anything fails (logged); the old file is then untouched.
bool WriteSecretFile(const std::string& path, std::string_view bytes);

}  // namespace lecterna
