// The remote control's HTTP requests, without the network: the token and its failure limit,
// the body limit, the JSON bodies, and the command each request puts through the show's one
// command surface. The server hands every request here and writes back what it returns, so
// the rules are tested (and fuzzed) without a socket.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>

#include "remote/FailureLimiter.h"

namespace lecterna {

class ShowCommands;

inline constexpr qsizetype kRemoteMaxBody = 4096;

struct RemoteRequest {
    QByteArray Method;  // "GET", "POST", ...
    QByteArray Target;  // path and query as sent, e.g. "/api/state?token=..."
    QByteArray Authorization;
    QByteArray Body;
    QString Peer;  // the sender's address
};

struct RemoteReply {
    int Status = 200;
    QByteArray ContentType;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;  // besides Content-Type
};

class RemoteApi {
public:
    // `token` is asked at each request, so a new token counts at once.
    RemoteApi(ShowCommands& commands, std::function<std::string()> token,
              std::function<std::int64_t()> steadyMs = nullptr);

    RemoteReply Handle(const RemoteRequest& request);

    // The token check shared with the WebSocket: false (and counted) for a wrong one.
    enum class Access { Granted, Denied, Blocked };
    Access CheckToken(const QString& peer, const QByteArray& offered);
    // The token a request offers: "Authorization: Bearer <token>" or "?token=<token>".
    static QByteArray OfferedToken(const QByteArray& authorization, const QUrl& target);

    // Told of every command accepted or refused: what it was and where it came from.
    void SetCommandListener(std::function<void(const QString& what, const QString& peer)> listener) {
        FOnCommand = std::move(listener);
    }

private:
    RemoteReply Api(const QUrl& url, const QString& path, const RemoteRequest& request);
    RemoteReply Command(const QString& path, const QByteArray& body, const QString& peer);
    RemoteReply Page(const QString& path) const;
    void Note(const QString& what, const QString& peer) const;

    ShowCommands& FCommands;
    std::function<std::string()> FToken;
    std::function<std::int64_t()> FNow;
    FailureLimiter FLimiter;
    std::function<void(const QString&, const QString&)> FOnCommand;
};

}  // namespace lecterna
