// SIGTERM and SIGINT (shutdown, logout, `systemctl stop`, Ctrl+C) reach the program as a Qt
// signal on the user-interface thread: the handler only writes the signal's number into a
// pipe, and a socket notifier on the pipe's other end turns it into `endRequested`. After
// the first, a second such signal ends the process at once, as if none were caught. On
// Windows the console's Ctrl+C, close, logoff and shutdown events do the same.
#pragma once

#include <QObject>

#include <memory>

namespace lecterna {

class EndSignals final : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM and SIGINT for the life of the object; one object at a time.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void endRequested(int signal);

private:
    // The platform's catching (EndSignals_posix.cpp: the self-pipe and its notifier;
    // EndSignals_win.cpp: the console control handler).
    struct TCatch;
    std::unique_ptr<TCatch> FCatch;
};

}  // namespace lecterna
