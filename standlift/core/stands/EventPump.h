// Lets the user-interface thread run the events waiting in its queue, as the restart after
// a line error needs between stopping and starting the port. Re-entrant by nature: timer
// ticks and clicks may run inside ProcessWaitingEvents.
#pragma once

namespace lecterna {

class EventPump {
public:
    virtual ~EventPump() = default;

    virtual void ProcessWaitingEvents() = 0;
};

}  // namespace lecterna
