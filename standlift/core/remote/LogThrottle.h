// Bounds the log under a flood: lines of one kind pass a few at a time per window, the rest
// are counted and reported as one line when the window ends. Kinds are the caller's fixed
// few (never a sender's address), so the table cannot grow with what arrives. Times are
// milliseconds of a steady clock, passed in so the rule is tested without waiting.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lecterna {

class LogThrottle {
public:
    struct Rule {
        int Lines = 5;                 // lines of one kind written per window
        std::int64_t WindowMs = 1000;  // the window
    };
    struct Held {
        std::string Kind;
        std::uint64_t Count = 0;  // lines not written in the window that ended
    };

    LogThrottle() = default;
    explicit LogThrottle(Rule rule) : FRule(rule) {}

    // True when a line of `kind` may be written now; false when it is only counted.
    bool Admit(const std::string& kind, std::int64_t nowMs);
    // The kinds whose window has ended with lines held back, each once; their counts start
    // again. Call it now and then (and at least once per window while anything is held).
    std::vector<Held> Flush(std::int64_t nowMs);
    // Something is held back and waits for Flush.
    bool Holding() const;

private:
    struct Window {
        std::int64_t StartMs = 0;
        int Written = 0;
        std::uint64_t HeldBack = 0;
    };
    Rule FRule;
    std::map<std::string, Window> FKinds;
};

}  // namespace lecterna
