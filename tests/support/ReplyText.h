// Builds controller reply frames for tests: ":" stand "A" four hex digits, the two checksum
// characters and CR LF, or the three bytes of a "B" answer.
#pragma once

#include <cstdio>
#include <string>

namespace lecterna::test {

inline std::string HeightReply(char standDigit, unsigned counts) {
    char height[8];
    std::snprintf(height, sizeof height, "%04X", counts & 0xFFFFu);
    std::string body = std::string(1, standDigit) + "A" + height;
    unsigned sum = 0;
    for (const char c : body) sum += static_cast<unsigned char>(c);
    char check[4];
    std::snprintf(check, sizeof check, "%02X", sum & 0xFFu);
    return ":" + body + check + "\r\n";
}

inline std::string HeightReply(int standNumber, unsigned counts) {
    return HeightReply(static_cast<char>('0' + standNumber), counts);
}

inline std::string NoHeightReply(int standNumber) {
    return std::string(":") + static_cast<char>('0' + standNumber) + "B";
}

}  // namespace lecterna::test
