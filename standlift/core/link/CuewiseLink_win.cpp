// The user's locale on Windows. MinGW's C++ library knows only the "C" locale, whose
// upper-casing leaves "ë" as it is, so the locale given out is the classic one with its wide
// case mapping replaced by the system's for the user's default locale (LCMapStringEx).
#include "link/CuewiseLink.h"

#include <windows.h>

#include <string>

namespace lecterna {
namespace {

class UserCaseMapping final : public std::ctype<wchar_t> {
protected:
    wchar_t do_toupper(wchar_t c) const override {
        do_toupper(&c, &c + 1);
        return c;
    }

    const wchar_t* do_toupper(wchar_t* low, const wchar_t* high) const override {
        const std::wstring source(low, static_cast<std::size_t>(high - low));
        const int length = static_cast<int>(source.size());
        // One for one: the mapping keeps the text's length (no expansions), or it fails.
        if (length > 0 && ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, source.data(), length, low, length,
                                          nullptr, nullptr, 0) != length)
            std::ctype<wchar_t>::do_toupper(low, high);  // the classic mapping, rather than none
        return high;
    }
};

}  // namespace

std::locale UserLocaleOrClassic() { return std::locale(std::locale::classic(), new UserCaseMapping); }

}  // namespace lecterna
