// Command frame reading and reply building for the stand controller simulator.
#include "StandFrames.h"

#include <cstdio>

namespace lecterna::standsim {
namespace {

CommandFrame Decode(std::string text) {
    CommandFrame frame;
    frame.Text = std::move(text);
    const std::string& t = frame.Text;
    // digit, letter, at least four payload characters, two checksum digits
    if (t.size() < 8) return frame;
    frame.WellFormed = true;
    if (t[0] >= '1' && t[0] <= '8') frame.StandNumber = t[0] - '0';
    frame.Letter = t[1];
    frame.Payload = t.substr(2, t.size() - 4);
    const std::string_view body(t.data(), t.size() - 2);
    frame.ChecksumOk = FrameChecksum(body) == t.substr(t.size() - 2);
    return frame;
}

}  // namespace

std::string FrameChecksum(std::string_view body) {
    unsigned sum = 0;
    for (const char c : body) sum += static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum % 256);
    return digits;
}

std::string HeightReply(int standNumber, unsigned counts) {
    char body[8];
    std::snprintf(body, sizeof body, "%dA%04X", standNumber, counts & 0xFFFFu);
    return ":" + std::string(body) + FrameChecksum(body) + "\r\n";
}

std::string NoHeightReply(int standNumber) { return ":" + std::to_string(standNumber) + "B\r\n"; }

std::optional<CommandFrame> CommandFrameReader::Feed(char c) {
    if (c == '*') {
        FInFrame = true;
        FText.clear();
        return std::nullopt;
    }
    if (!FInFrame) return std::nullopt;
    if (c == '\n') {
        FInFrame = false;
        if (!FText.empty() && FText.back() == '\r') FText.pop_back();
        return Decode(std::move(FText));
    }
    FText += c;
    if (FText.size() > kLongestFrame) {
        // Not a frame of this line: drop it and wait for the next "*".
        FInFrame = false;
        FText.clear();
    }
    return std::nullopt;
}

}  // namespace lecterna::standsim
