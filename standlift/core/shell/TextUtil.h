// Small text helpers shared by the windows and the poll cycle.
#pragma once

#include <string>

namespace lecterna {

// Remove U+0020 characters only; tabs and other white space stay.
void RemoveLeadingSpaces(std::string& text);
void RemoveTrailingSpaces(std::string& text);
void RemoveLeadingSpaces(std::u16string& text);
void RemoveTrailingSpaces(std::u16string& text);

}  // namespace lecterna
