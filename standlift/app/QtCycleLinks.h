// Qt side of the poll cycle's links: the 500 ms QueryTime timer, the event pump used by
// the line-error restart, and the bridge that runs the serial port's notifications on the
// user-interface thread.
#pragma once

#include <QObject>
#include <QTimer>

#include "stands/EventPump.h"
#include "stands/PollTimer.h"

namespace lecterna {

class TComm32;

class QtPollTimer final : public QObject, public PollTimer {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;

    explicit QtPollTimer(QObject* parent = nullptr);
    void Stop() override;
    void Start() override;
    bool IsActive() const { return FTimer.isActive(); }
    int RemainingMs() const { return FTimer.remainingTime(); }

signals:
    void Tick();

private:
    QTimer FTimer;
};

class QtEventPump final : public EventPump {
public:
    void ProcessWaitingEvents() override;
};

// Runs TComm32's notifications on this object's thread: the reader and writer threads
// only schedule a drain, the events themselves run here in posting order. Must be
// destroyed after the component (its threads may call the wake until they stop).
class CommNotificationBridge final : public QObject {
    Q_OBJECT
public:
    explicit CommNotificationBridge(TComm32& comm, QObject* parent = nullptr);

private:
    TComm32& FComm;
};

}  // namespace lecterna
