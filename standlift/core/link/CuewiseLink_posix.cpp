// The user's locale on POSIX: the C++ library's, from LANG, LC_ALL and LC_CTYPE.
#include "link/CuewiseLink.h"

#include <stdexcept>

namespace lecterna {

std::locale UserLocaleOrClassic() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

}  // namespace lecterna
