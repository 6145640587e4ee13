// Feedback to a show-control desk: /lecterna/speaker (string) and /lecterna/stand/<n>
// (int32 actual, int32 target) for what has changed since the last send, at most ten times a
// second, from a timer and never from inside the poll step that caused the change. A desk
// thus sees a travelling stand move without being flooded by every poll reply.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <lo/lo_types.h>

#include <functional>
#include <optional>

#include "command/ShowState.h"
#include "remote/LogThrottle.h"

namespace lecterna {

class OscFeedback final : public QObject {
    Q_OBJECT
public:
    explicit OscFeedback(std::function<ShowState()> snapshot, QObject* parent = nullptr);
    ~OscFeedback() override;

    // "host:port" (see ParseOscTarget). False, logged with the reason, for text that names
    // no target; the feedback is then off. The first send after it carries everything.
    bool SetTarget(const std::string& text, QString* error);
    // The socket to send from (the OSC server's), or none: liblo's own.
    void SetSender(lo_server server) { FSender = server; }
    bool Active() const { return FAddress != nullptr; }
    const QString& Target() const { return FTarget; }
    int Sent() const { return FSent; }

    // The show changed: the desk hears of it within 100 ms.
    void StateChanged();

    static constexpr int kMinIntervalMs = 100;

private:
    void Send();
    void Message(const char* path, lo_message message);

    std::function<ShowState()> FSnapshot;
    lo_address FAddress = nullptr;
    lo_server FSender = nullptr;
    QString FTarget;
    std::optional<ShowState> FLast;
    QTimer FTimer;
    QElapsedTimer FSinceSend;
    QElapsedTimer FClock;
    LogThrottle FLog;
    int FSent = 0;
};

}  // namespace lecterna
