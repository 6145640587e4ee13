// The server's sockets: a gate in front of the HTTP parser, the request hand-over, and the
// WebSocket clients.
#include "RemoteServer.h"

#include "RemoteApi.h"
#include "RemoteLog.h"
#include "StateJson.h"
#include "command/ShowState.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

namespace lecterna {
namespace {

constexpr int kMaxConnections = 200;
constexpr qint64 kMaxHeader = 8192;

// Looks at the first request on each connection before the HTTP parser does, which would
// otherwise buffer a body of any declared size: a body declared over the limit, a chunked
// one (whose size nobody declares) or a header that does not end is answered and closed.
class RemoteGate final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Sockets the WebSocket server took over lose every connection made here, so the
        // live ones are counted by pointer rather than by signals.
        FOpen.removeIf([](const QPointer<QTcpSocket>& open) { return open.isNull(); });
        if (FOpen.size() >= kMaxConnections) {
            qCWarning(lcRemote).noquote() << socket->peerAddress().toString() << "refused: too many connections";
            socket->abort();
            socket->deleteLater();
            return;
        }
        FOpen.append(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Connected before the server's own handler, so it runs first.
        auto screened = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [socket, screened] {
            if (*screened) return;
            const QByteArray head = socket->peek(kMaxHeader + 4);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head.size() > kMaxHeader) Refuse(socket, 431, "Request Header Fields Too Large");
                return;
            }
            *screened = true;
            const QByteArray header = head.left(end).toLower();
            if (header.contains("\ntransfer-encoding:")) {
                Refuse(socket, 411, "Length Required");
                return;
            }
            const qsizetype at = header.indexOf("\ncontent-length:");
            if (at >= 0) {
                const qsizetype lineEnd = header.indexOf('\r', at + 1);
                bool ok = false;
                const qlonglong length =
                    header.mid(at + 16, lineEnd < 0 ? -1 : lineEnd - at - 16).trimmed().toLongLong(&ok);
                if (!ok || length < 0) {
                    Refuse(socket, 400, "Bad Request");
                } else if (length > kRemoteMaxBody) {
                    Refuse(socket, 413, "Content Too Large");
                }
            }
        });
        addPendingConnection(socket);
    }

private:
    static void Refuse(QTcpSocket* socket, int status, const char* reason) {
        qCInfo(lcRemote).noquote() << socket->peerAddress().toString() << "refused:" << status << reason;
        // The server's reader must not see what is refused: it is cut off before it runs. Its
        // other connections stay, so that it frees what it keeps for the socket.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const QByteArray body = QByteArray("{\"error\":\"") + reason + "\"}";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                      "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QList<QPointer<QTcpSocket>> FOpen;
};

QByteArray MethodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        break;
    }
    return "OTHER";
}

QByteArray HeaderValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

}  // namespace

RemoteServer::RemoteServer(RemoteApi& api, std::function<ShowState()> snapshot, QObject* parent)
    : QAbstractHttpServer(parent), FApi(api), FSnapshot(std::move(snapshot)) {
    FBroadcastTimer.setSingleShot(true);
    connect(&FBroadcastTimer, &QTimer::timeout, this, &RemoteServer::Broadcast);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &RemoteServer::AcceptWebSockets);
    FSinceBroadcast.start();
}

RemoteServer::~RemoteServer() {
    for (QWebSocket* client : std::as_const(FClients)) client->abort();
}

bool RemoteServer::Start(const QString& address, quint16 port, QString* error) {
    QHostAddress host(QHostAddress::Any);
    if (!address.trimmed().isEmpty() && !host.setAddress(address.trimmed())) {
        *error = QStringLiteral("\"%1\" is not an address to listen on").arg(address);
        qCWarning(lcRemote).noquote() << "remote control not started:" << *error;
        return false;
    }
    auto* gate = new RemoteGate(this);
    if (!gate->listen(host, port)) {
        *error =
            QStringLiteral("cannot listen on %1 port %2: %3").arg(host.toString()).arg(port).arg(gate->errorString());
        qCWarning(lcRemote).noquote() << "remote control not started:" << *error;
        delete gate;
        return false;
    }
    bind(gate);
    FPort = gate->serverPort();
    qCInfo(lcRemote).noquote() << "remote control listening on" << host.toString() << "port" << FPort;
    return true;
}

bool RemoteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // The server hands an upgrade to its WebSocket server after this; nothing may answer it
    // here first.
    if (HeaderValue(request, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return true;
    RemoteRequest in;
    in.Method = MethodName(request.method());
    in.Target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (in.Target.isEmpty()) in.Target = "/";
    in.Authorization = HeaderValue(request, "authorization");
    in.Body = request.body();
    in.Peer = request.remoteAddress().toString();
    const RemoteReply reply = FApi.Handle(in);

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.Status));
    responder.writeHeader("Content-Type", reply.ContentType);
    for (const auto& [key, value] : reply.Headers) responder.writeHeader(key, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.Body.size()));
    if (in.Method != "HEAD") responder.writeBody(reply.Body);
    return true;
}

void RemoteServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

void RemoteServer::AcceptWebSockets() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (socket) Admit(socket.release());
    }
}

void RemoteServer::Admit(QWebSocket* socket) {
    socket->setParent(this);
    const QString peer = socket->peerAddress().toString();
    const QUrl url = socket->requestUrl();
    auto refuse = [socket, &peer](QWebSocketProtocol::CloseCode code, const QString& why) {
        qCInfo(lcRemote).noquote() << peer << "WebSocket refused:" << why;
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(code, why);
    };
    if (url.path() != QLatin1String("/api/events")) {
        refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such place"));
        return;
    }
    // A page from another site must not ride on a token the browser happens to hold.
    const QString origin = socket->origin();
    const QByteArray host = socket->request().rawHeader("Host");
    if (!origin.isEmpty() && !host.isEmpty() && QUrl(origin).authority() != QString::fromLatin1(host)) {
        refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("origin does not match host"));
        return;
    }
    switch (FApi.CheckToken(peer, RemoteApi::OfferedToken({}, url))) {
    case RemoteApi::Access::Granted:
        break;
    case RemoteApi::Access::Blocked:
        refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too many failed attempts"));
        return;
    case RemoteApi::Access::Denied:
        refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("a valid token is needed"));
        return;
    }
    if (FClients.size() >= kMaxClients) {
        refuse(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too many clients"));
        return;
    }
    FClients.append(socket);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket); });
    // Clients only listen; whatever they send is read and dropped.
    connect(socket, &QWebSocket::textMessageReceived, this, [] {});
    qCInfo(lcRemote).noquote() << peer << "WebSocket client connected";
    socket->sendTextMessage(QString::fromUtf8(StateMessage(FSnapshot())));
    emit clientsChanged(ClientCount());
}

void RemoteServer::Drop(QWebSocket* socket) {
    if (!FClients.removeOne(socket)) return;
    qCInfo(lcRemote).noquote() << socket->peerAddress().toString() << "WebSocket client left";
    socket->deleteLater();
    emit clientsChanged(ClientCount());
}

void RemoteServer::StateChanged() {
    if (FClients.isEmpty() || FBroadcastTimer.isActive()) return;
    const qint64 wait = kMinIntervalMs - FSinceBroadcast.elapsed();
    FBroadcastTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void RemoteServer::Broadcast() {
    const QByteArray message = StateMessage(FSnapshot());
    if (message == FLastMessage) return;
    FLastMessage = message;
    FSinceBroadcast.restart();
    const QString text = QString::fromUtf8(message);
    const QList<QWebSocket*> clients = FClients;
    for (QWebSocket* client : clients) {
        if (client->bytesToWrite() > kMaxClientBacklog) {
            qCWarning(lcRemote).noquote()
                << client->peerAddress().toString() << "WebSocket client does not keep up; closed";
            client->abort();
            continue;
        }
        client->sendTextMessage(text);
    }
}

}  // namespace lecterna
