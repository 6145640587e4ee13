// Windows: the string values of a program file's version block, which ProgramVersion() reads
// from the running program file.
#pragma once

#include "about/ProgramVersion.h"

#include <string>

namespace lecterna {

// Empty values when the file has no version block.
VersionStrings ReadVersionStrings(const std::wstring& programFile);

}  // namespace lecterna
