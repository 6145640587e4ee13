// Log lines of the stand-in teleprompter, without Qt.
#include "PeerLogText.h"

namespace prompterpeer {

// Applies the same escaping rules as EscapeBytes, with standard strings in place of Qt types, so
// both produce identical text for the same bytes.
std::string EscapeText(std::string_view data) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// when is already formatted text and is copied as is. The count is of the raw data: "a\r" gives 2
// "a\x0D".
std::string PokeLogText(std::string_view when, std::string_view item, std::string_view data) {
    std::string line(when);
    line += " poke ";
    line += item;
    line += ' ';
    line += std::to_string(data.size());
    line += " \"";
    line += EscapeText(data);
    line += '"';
    return line;
}

}  // namespace prompterpeer
