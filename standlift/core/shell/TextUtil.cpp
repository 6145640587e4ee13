// Space trimming as the operator-facing fields need it (blanks only, never tabs), and the
// decimal index rule that message lines and run order entries share.
#include "shell/TextUtil.h"

#include <cstdint>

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

DecimalIndex ParseDecimalIndex(std::string_view text, int limit) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return {};
    // Once the value reaches the limit it can only stay out of range: stop adding, but go on
    // checking that the rest is digits, so that no length of digits overflows.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
        if (value < limit) value = value * 10 + (c - '0');
    }
    DecimalIndex parsed;
    parsed.IsNumber = true;
    if (value < limit && (!negative || value == 0)) parsed.Value = static_cast<int>(value);
    return parsed;
}

}  // namespace lecterna
