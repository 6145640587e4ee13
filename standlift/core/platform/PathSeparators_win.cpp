#include "platform/PathSeparators.h"

namespace lecterna {

// Windows paths come with either separator.
std::string_view PathSeparators() { return "/\\"; }

}  // namespace lecterna
