// Replacing a file's whole content so that a reader sees either the old file or the new
// one, never a mix: a sibling temporary file is written, flushed and renamed over it, and
// the folder is flushed after the rename.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// False when anything fails; the old file is then untouched and no temporary file remains.
// A file we may not write, or one without any write permission, is refused rather than
// replaced; a replaced file keeps its permission bits (never set-uid, set-gid or sticky)
// and, where we may, its owner. A new file gets 0666 less the umask, and in a set-gid,
// group-writable folder also group read and write. The save replaces the entry itself: a
// symbolic link there becomes a file, and the file it named is left alone. A link the
// effective user or root owns lends its file's permissions and is refused when it names
// nothing; another user's link is never followed (on POSIX systems).
// Where no sibling can be created (a folder we may not write), the file is rewritten in
// place (truncated, written, flushed; through a trusted link only); only when that fails
// too is the save refused.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace lecterna
