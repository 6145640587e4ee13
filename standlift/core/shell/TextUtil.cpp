// Space trimming as the operator-facing fields need it: blanks only, never tabs.
#include "shell/TextUtil.h"

namespace lecterna {

namespace {

template <typename Text>
void TrimLeading(Text& text) {
    const auto first = text.find_first_not_of(typename Text::value_type(' '));
    text.erase(0, first == Text::npos ? text.size() : first);
}

template <typename Text>
void TrimTrailing(Text& text) {
    const auto last = text.find_last_not_of(typename Text::value_type(' '));
    text.erase(last == Text::npos ? 0 : last + 1);
}

}  // namespace

void RemoveLeadingSpaces(std::string& text) { TrimLeading(text); }
void RemoveTrailingSpaces(std::string& text) { TrimTrailing(text); }
void RemoveLeadingSpaces(std::u16string& text) { TrimLeading(text); }
void RemoveTrailingSpaces(std::u16string& text) { TrimTrailing(text); }

}  // namespace lecterna
