// Starting and stopping the server, and the operator's view of it.
#include "RemoteControl.h"

#include "RemoteApi.h"
#include "RemoteLog.h"
#include "RemoteServer.h"
#include "command/ShowCommands.h"
#include "remote/RemoteToken.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace lecterna {

RemoteControl::RemoteControl(ShowCommands& commands, std::string settingsFileName, QObject* parent)
    : QObject(parent), FCommands(commands), FSettingsFileName(std::move(settingsFileName)) {
    FApi = std::make_unique<RemoteApi>(FCommands, [this] { return FToken; });
    FApi->SetCommandListener([this](const QString& what, const QString& peer) {
        FLastCommand = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + "  " + what + "  from " + peer;
        emit changed();
    });
}

RemoteControl::~RemoteControl() = default;

void RemoteControl::StartFromSettings() {
    FSettings = LoadRemoteSettings(FSettingsFileName);
    if (FSettings.Enabled) StartServer();
}

quint16 RemoteControl::Port() const { return FServer ? FServer->Port() : static_cast<quint16>(FSettings.Port); }

int RemoteControl::ClientCount() const { return FServer ? FServer->ClientCount() : 0; }

QStringList RemoteControl::PageUrls() const {
    QList<QHostAddress> hosts;
    QHostAddress listen;
    if (!FSettings.Listen.empty() && listen.setAddress(QString::fromStdString(FSettings.Listen))) {
        hosts.append(listen);
    } else {
        // Addresses a tablet on the venue network can reach come first; loopback last.
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
            hosts.append(a);
        }
        hosts.append(QHostAddress(QHostAddress::LocalHost));
    }
    QStringList urls;
    for (const QHostAddress& host : hosts) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(host.toString());
        url.setPort(Port());
        url.setPath(QStringLiteral("/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), Token());
        url.setQuery(query);
        urls.append(url.toString(QUrl::FullyEncoded));
    }
    return urls;
}

bool RemoteControl::SetEnabled(bool enabled) {
    FSettings.Enabled = enabled;
    const bool saved = SaveRemoteSettings(FSettings, FSettingsFileName);
    if (enabled && !FServer) StartServer();
    if (!enabled && FServer) StopServer();
    qCInfo(lcRemote).noquote() << "the operator switched the remote control" << (enabled ? "on" : "off");
    emit changed();
    return saved;
}

bool RemoteControl::RenewToken() {
    const std::string token = RenewRemoteToken(RemoteTokenFileName(FSettingsFileName));
    if (token.empty()) return false;
    FToken = token;
    qCInfo(lcRemote).noquote() << "the operator made a new remote control token";
    emit changed();
    return true;
}

void RemoteControl::StateChanged() {
    if (FServer) FServer->StateChanged();
}

bool RemoteControl::StartServer() {
    FToken = LoadOrCreateRemoteToken(RemoteTokenFileName(FSettingsFileName));
    if (FToken.empty()) {
        FStartError = QStringLiteral("no token: the token file could not be read or written");
        qCWarning(lcRemote).noquote() << "remote control not started:" << FStartError;
        return false;
    }
    auto server = std::make_unique<RemoteServer>(*FApi, [this] { return FCommands.Snapshot(); });
    QString error;
    if (!server->Start(QString::fromStdString(FSettings.Listen), static_cast<quint16>(FSettings.Port), &error)) {
        FStartError = error;
        return false;
    }
    connect(server.get(), &RemoteServer::clientsChanged, this, &RemoteControl::changed);
    FServer = std::move(server);
    FStartError.clear();
    return true;
}

void RemoteControl::StopServer() {
    FServer.reset();
    qCInfo(lcRemote).noquote() << "remote control stopped";
}

}  // namespace lecterna
