// Replacing a file's whole content so that a reader sees either the old file or the new
// one, never a mix: a sibling temporary file is written, flushed and renamed over it, and
// the folder is flushed after the rename.
#pragma once

#include <string>
#include <string_view>

namespace lecterna {

// False when anything fails; the old file is then untouched and no temporary file remains.
// A file we may not write, or one without any write permission, is refused rather than
// replaced; a replaced file keeps its permissions and, where we may, its owner. A symbolic
// link is written through to the file it names; a link that names nothing is refused.
// Where no sibling can be created (a folder we may not write), the file is rewritten in
// place (truncated, written, flushed); only when that fails too is the save refused.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace lecterna
