// Slows down guessing of the remote control's token: an address that fails too often in a
// short time is refused for a while, whatever it sends. Times are milliseconds of a steady
// clock, passed in so the rule is tested without waiting.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lecterna {

class FailureLimiter {
public:
    struct Rule {
        int Failures = 10;                // failures allowed within the window
        std::int64_t WindowMs = 60'000;   // the window they are counted in
        std::int64_t BlockMs = 60'000;    // how long an address is refused after that
        std::size_t MaxAddresses = 4096;  // the table's bound; the oldest entries go first
    };

    FailureLimiter() = default;
    explicit FailureLimiter(Rule rule) : FRule(rule) {}

    // True while `address` is refused.
    bool Blocked(const std::string& address, std::int64_t nowMs) const;
    // A failed attempt; true when it has just made the address refused.
    bool NoteFailure(const std::string& address, std::int64_t nowMs);
    // A success clears the address's count.
    void NoteSuccess(const std::string& address);
    std::size_t TrackedAddresses() const { return FEntries.size(); }

private:
    struct Entry {
        int Failures = 0;
        std::int64_t WindowStartMs = 0;
        std::int64_t BlockedUntilMs = 0;
    };
    void Prune(std::int64_t nowMs);

    Rule FRule;
    std::map<std::string, Entry> FEntries;
};

}  // namespace lecterna
