// The 500 ms poll timer as the cycle drives it. The main window implements it with its
// QueryTime timer; each tick must call PollCycle::QueryTimeTimer on the same thread.
#pragma once

namespace lecterna {

class PollTimer {
public:
    virtual ~PollTimer() = default;

    virtual void Stop() = 0;
    // (Re)starts the interval: the next tick comes a full 500 ms from now.
    virtual void Start() = 0;
};

}  // namespace lecterna
