// The remote control's server: HTTP and the /api/events WebSocket on one port, on the
// user-interface thread's event loop. Requests go to RemoteApi; state changes reach the
// WebSocket clients at most ten times a second, from a timer, never from inside the poll
// step that caused them, and a client that does not read is dropped rather than buffered.
#pragma once

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTimer>

#include <functional>

class QWebSocket;

namespace lecterna {

class RemoteApi;
struct ShowState;

class RemoteServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    RemoteServer(RemoteApi& api, std::function<ShowState()> snapshot, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Listens on `address` (every address when empty) and `port`. False, with the reason in
    // `error` and the log, when the address is not one or the port is taken.
    bool Start(const QString& address, quint16 port, QString* error);
    quint16 Port() const { return FPort; }
    int ClientCount() const { return static_cast<int>(FClients.size()); }

    // The show changed: the clients hear of it within 100 ms.
    void StateChanged();

    static constexpr int kMaxClients = 100;
    static constexpr int kMinIntervalMs = 100;
    // A client with this much still unsent is not keeping up and is closed.
    static constexpr qint64 kMaxClientBacklog = 1 << 20;

signals:
    void clientsChanged(int count);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void AcceptWebSockets();
    void Admit(QWebSocket* socket);
    void Drop(QWebSocket* socket);
    void Broadcast();

    RemoteApi& FApi;
    std::function<ShowState()> FSnapshot;
    quint16 FPort = 0;
    QList<QWebSocket*> FClients;
    QTimer FBroadcastTimer;
    QElapsedTimer FSinceBroadcast;
    QByteArray FLastMessage;
};

}  // namespace lecterna
