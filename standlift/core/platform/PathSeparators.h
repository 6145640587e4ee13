// The characters that end a folder name in a path: "/" on Linux, where "\" is an ordinary
// character of a file name; "\" or "/" on Windows.
#pragma once

#include <string_view>

namespace lecterna {

std::string_view PathSeparators();

}  // namespace lecterna
