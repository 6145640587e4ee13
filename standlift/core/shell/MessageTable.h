// The numbered user-interface texts read from standlift.msg: labels, hints, questions and
// error texts that the windows take by number. The program itself carries none of them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace lecterna {

class MessageTable {
public:
    static constexpr int kSize = 40;

    // Entry `number` (UTF-8); empty for an entry no line set and for numbers outside 0..39.
    const std::string& operator[](int number) const;
    void Set(int number, std::string text);

private:
    std::array<std::string, kSize> FEntries;
};

// Applies the message file's rules to its bytes: the first line is never an entry; later
// lines "N=text" set entry N (0..39), the later line winning; anything else is skipped.
MessageTable ParseMessageFile(std::string_view bytes);

// Reads and parses the file; a missing or unreadable file gives a table of empty entries.
MessageTable LoadMessageTable(const std::string& path);

// The entry number of a message line's part before the first "=": blanks (U+0020) and a
// sign may precede the decimal digits, nothing may follow them. Returns -1 when the text
// is not such a number or lies outside 0..39.
int MessageNumber(std::string_view text);

}  // namespace lecterna
