// Counts failures per address in a fixed window; the table stays bounded under a flood of
// addresses.
#include "remote/FailureLimiter.h"

namespace lecterna {

bool FailureLimiter::Blocked(const std::string& address, std::int64_t nowMs) const {
    const auto it = FEntries.find(address);
    return it != FEntries.end() && nowMs < it->second.BlockedUntilMs;
}

bool FailureLimiter::NoteFailure(const std::string& address, std::int64_t nowMs) {
    if (FEntries.size() >= FRule.MaxAddresses && FEntries.find(address) == FEntries.end()) Prune(nowMs);
    Entry& entry = FEntries[address];
    if (nowMs - entry.WindowStartMs >= FRule.WindowMs) {
        entry.Failures = 0;
        entry.WindowStartMs = nowMs;
    }
    ++entry.Failures;
    if (entry.Failures >= FRule.Failures && nowMs >= entry.BlockedUntilMs) {
        entry.BlockedUntilMs = nowMs + FRule.BlockMs;
        entry.Failures = 0;
        entry.WindowStartMs = nowMs;
        return true;
    }
    return false;
}

void FailureLimiter::NoteSuccess(const std::string& address) { FEntries.erase(address); }

void FailureLimiter::Prune(std::int64_t nowMs) {
    // Entries whose window and block are both over say nothing any more.
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        const Entry& e = it->second;
        if (nowMs >= e.BlockedUntilMs && nowMs - e.WindowStartMs >= FRule.WindowMs)
            it = FEntries.erase(it);
        else
            ++it;
    }
    // Still full: a flood of addresses. Keep the blocked ones, drop the rest.
    if (FEntries.size() < FRule.MaxAddresses) return;
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        if (nowMs >= it->second.BlockedUntilMs)
            it = FEntries.erase(it);
        else
            ++it;
    }
}

}  // namespace lecterna
