// OSC over UDP on liblo's low-level server: liblo makes and binds the socket, a socket
// notifier hands its datagrams to the dispatch on the user-interface thread's event loop,
// so no thread of ours or liblo's touches the show. A wake reads a bounded number of
// datagrams, so a flood cannot keep the poll cycle's timers waiting; the kernel's receive
// buffer, not this program, holds (and drops) what a flood sends beyond that.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <lo/lo_types.h>

#include <vector>

class QSocketNotifier;

namespace lecterna {

class OscDispatch;

class OscServer final : public QObject {
    Q_OBJECT
public:
    explicit OscServer(OscDispatch& dispatch, QObject* parent = nullptr);
    ~OscServer() override;

    // Binds UDP `port` on every IPv4 address. False, with the reason in `error` and the log,
    // when the port is taken.
    bool Start(int port, QString* error);
    int Port() const { return FPort; }
    // The socket feedback is sent from, so a desk sees it come from the OSC port.
    lo_server Handle() const { return FServer; }

    static constexpr int kDatagramsPerWake = 64;

private:
    void Readable();

    OscDispatch& FDispatch;
    lo_server FServer = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    int FPort = 0;
    std::vector<char> FBuffer;
    QTimer FLogFlush;
};

}  // namespace lecterna
