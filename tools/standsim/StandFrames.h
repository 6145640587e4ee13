// The controller's side of the stand line: reading command frames byte by byte and building
// reply frames. Written apart from the program's own protocol code, so that each checks the
// other on the wire.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lecterna::standsim {

// Two uppercase hex digits: the sum of the character codes of body, modulo 256.
std::string FrameChecksum(std::string_view body);

// ":" + stand digit + "A" + four uppercase hex digits + checksum of those six + CR LF.
std::string HeightReply(int standNumber, unsigned counts);
// ":" + stand digit + "B" + CR LF: the stand has no height to report.
std::string NoHeightReply(int standNumber);

struct CommandFrame {
    std::string Text;  // what arrived between "*" and CR LF
    bool WellFormed = false;
    bool ChecksumOk = false;
    int StandNumber = 0;  // 1..8 when the digit is one, else 0
    char Letter = 0;
    std::string Payload;  // four hex digits or more
};

// "*" starts a frame and LF (after an optional CR) ends it; bytes outside frames are
// skipped, and a "*" inside a frame starts it again.
class CommandFrameReader {
public:
    std::optional<CommandFrame> Feed(char c);

private:
    static constexpr std::size_t kLongestFrame = 24;
    bool FInFrame = false;
    std::string FText;
};

}  // namespace lecterna::standsim
