// Small text helpers shared by the windows, the poll cycle and the file readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lecterna {

// Remove U+0020 characters only; tabs and other white space stay.
void RemoveLeadingSpaces(std::string& text);
void RemoveTrailingSpaces(std::string& text);
void RemoveLeadingSpaces(std::u16string& text);
void RemoveTrailingSpaces(std::u16string& text);

// An index written as text: an optional sign and decimal digits, nothing else (callers
// strip what their format allows around it). Text of that form is a number even when its
// value lies outside 0..limit-1 ("-3", "500" for 500 presets, any length of digits);
// Value is set only inside that range, "-0" counting as 0.
struct DecimalIndex {
    bool IsNumber = false;
    std::optional<int> Value;
};
DecimalIndex ParseDecimalIndex(std::string_view text, int limit);

}  // namespace lecterna
