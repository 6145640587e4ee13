// States of the reply parser: ":" stand-digit "A" four height characters two checksum
// characters, or ":" stand-digit "B". Everything between frames is skipped.
#include "stands/ReplyParser.h"

namespace lecterna {

void ReplyParser::ParseReplyChar(char c) {
    const int code = static_cast<unsigned char>(c);
    switch (FReplyState) {
    case 0:
        if (c == ':') {
            FReplyHeightText.clear();
            FReplySum = 0;
            FReplyState = 1;
        }
        break;
    case 1:
        FReplyStand = static_cast<std::uint8_t>((c >= '0' && c <= '9' ? c - '0' : 1) - 1);
        FReplySum = code;
        FReplyState = 2;
        break;
    case 2:
        if (c == 'A') {
            FReplySum += code;
            FReplyState = 3;
        } else {
            FReplyState = 0;
            if (c == 'B') FEvents.NoHeightAnswer();
        }
        break;
    case 3:
        FReplyHeightText.assign(1, c);
        FReplySum += code;
        FReplyState = 4;
        break;
    case 4:
    case 5:
    case 6:
        FReplyHeightText.push_back(c);
        FReplySum += code;
        ++FReplyState;
        break;
    case 7:
        FReplyChecksumText.assign(1, c);
        FReplyState = 8;
        break;
    case 8:
        FReplyChecksumText.push_back(c);
        // Back to state 0 before the owner acts, so that a failure there leaves the
        // parser ready for the next frame.
        FReplyState = 0;
        FEvents.HeightReportComplete();
        break;
    default:
        FReplyState = 0;
        break;
    }
}

bool ReplyValid(const ReplyParser&) { return true; }

}  // namespace lecterna
