// The byte-by-byte parser of controller replies. A pure state machine: it is fed the
// received bytes one at a time, keeps its state across chunks, and tells its owner when
// a height report is complete or a stand answered "B". It never reads the port itself.
#pragma once

#include <cstdint>
#include <string>

namespace lecterna {

class ReplyEvents {
public:
    virtual ~ReplyEvents() = default;

    // A full height report is in the parser's fields; the parser is back in state 0.
    virtual void HeightReportComplete() = 0;
    // The stand answered "B": no height follows.
    virtual void NoHeightAnswer() = 0;
};

class ReplyParser {
public:
    explicit ReplyParser(ReplyEvents& events) : FEvents(events) {}

    void ParseReplyChar(char c);

    int ReplyState() const { return FReplyState; }
    // Reply stand digit − 1 as a byte: "0" gives 255, a non-digit gives 0.
    std::uint8_t ReplyStand() const { return FReplyStand; }
    const std::string& ReplyHeightText() const { return FReplyHeightText; }
    // Sum of the codes of the stand digit, the "A" and the four height characters.
    int ReplySum() const { return FReplySum; }
    const std::string& ReplyChecksumText() const { return FReplyChecksumText; }

private:
    ReplyEvents& FEvents;
    int FReplyState = 0;
    std::uint8_t FReplyStand = 0;
    std::string FReplyHeightText;
    int FReplySum = 0;
    std::string FReplyChecksumText;
};

// Validation hook for a complete height report. The checksum is collected but the
// controller's own rule for it is not known, so every report is accepted.
bool ReplyValid(const ReplyParser& parser);

}  // namespace lecterna
