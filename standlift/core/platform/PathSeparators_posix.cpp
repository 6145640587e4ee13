/*
 * On Linux only "/" ends a folder name; "\" stays part of a file name.
 */
#include "platform/PathSeparators.h"

namespace lecterna {

std::string_view PathSeparators() { return "/"; }

}  // namespace lecterna
