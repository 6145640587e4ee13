// Starting and stopping the server, and the operator's view of it.
#include "RemoteControl.h"

#include "OscDispatch.h"
#include "OscFeedback.h"
#include "OscServer.h"
#include "RemoteApi.h"
#include "RemoteLog.h"
#include "RemoteServer.h"
#include "command/ShowCommands.h"
#include "remote/OscAllowList.h"
#include "remote/RemoteToken.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace lecterna {

RemoteControl::RemoteControl(ShowCommands& commands, std::string settingsFileName, QObject* parent)
    : QObject(parent), FCommands(commands), FSettingsFileName(std::move(settingsFileName)) {
    // The token is read through this lambda at each request, so once RenewToken or StartServer
    // replaces FToken the API checks the new one without a restart.
    FApi = std::make_unique<RemoteApi>(FCommands, [this] { return FToken; });
    // An HTTP command redraws the window at once through changed, while OSC commands below go
    // through ChangedSoon.
    FApi->SetCommandListener([this](const QString& what, const QString& peer) {
        FLastCommand = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + "  " + what + "  from " + peer;
        emit changed();
    });
    FOscDispatch = std::make_unique<OscDispatch>(FCommands);
    FOscDispatch->SetCommandListener([this](const QString& what, const QString& sender) {
        FLastOscCommand = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + "  " + what + "  from " + sender;
        // Many OSC commands arriving within 200 ms produce one changed signal between them.
        ChangedSoon();
    });
    // Single shot with a 200 ms interval: the first ChangedSoon starts it, and calls made while it
    // runs are folded into that one timeout.
    FChangedSoon.setSingleShot(true);
    FChangedSoon.setInterval(200);
    connect(&FChangedSoon, &QTimer::timeout, this, &RemoteControl::changed);
}

RemoteControl::~RemoteControl() = default;

void RemoteControl::StartFromSettings() {
    FSettings = LoadRemoteSettings(FSettingsFileName);
    if (FSettings.Enabled) {
        StartServer();
        StartOsc();
    }
}

// While the OSC server runs, the port it reports; otherwise the port the settings name.
int RemoteControl::OscPort() const { return FOsc ? FOsc->Port() : FSettings.OscPort; }

QString RemoteControl::OscFeedbackTarget() const {
    return FFeedback && FFeedback->Active() ? FFeedback->Target() : QString();
}

void RemoteControl::ChangedSoon() {
    // Starting only when the timer is idle fixes the signal's time at the first call; restarting
    // on each call would hold the signal back for as long as commands keep coming.
    if (!FChangedSoon.isActive()) FChangedSoon.start();
}

quint16 RemoteControl::Port() const { return FServer ? FServer->Port() : static_cast<quint16>(FSettings.Port); }

int RemoteControl::ClientCount() const { return FServer ? FServer->ClientCount() : 0; }

QStringList RemoteControl::PageUrls() const {
    QList<QHostAddress> hosts;
    QHostAddress listen;
    // A Listen value that parses as an address is the only host listed; an empty or unparsable one
    // falls back to the machine's IPv4 addresses.
    if (!FSettings.Listen.empty() && listen.setAddress(QString::fromStdString(FSettings.Listen))) {
        hosts.append(listen);
    } else {
        // Addresses a tablet on the venue network can reach come first; loopback last.
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
            hosts.append(a);
        }
        // Loopback is appended last, so this branch always yields at least one URL, even on a
        // machine with no network.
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
        // FullyEncoded percent-encodes the token in the query, so the URL can be passed around as
        // plain text.
        urls.append(url.toString(QUrl::FullyEncoded));
    }
    return urls;
}

bool RemoteControl::SetEnabled(bool enabled) {
    FSettings.Enabled = enabled;
    // The switch is applied even when saving fails; the return value reports only the save.
    const bool saved = SaveRemoteSettings(FSettings, FSettingsFileName);
    if (enabled && !FServer) StartServer();
    // OSC is started only when neither its server nor its feedback exists, so switching on twice
    // does not start them twice.
    if (enabled && !FOsc && !FFeedback) StartOsc();
    if (!enabled && FServer) StopServer();
    // StopOsc is called even when nothing runs; resetting empty pointers does nothing.
    if (!enabled) StopOsc();
    qCInfo(lcRemote).noquote() << "the operator switched the remote control" << (enabled ? "on" : "off");
    emit changed();
    return saved;
}

bool RemoteControl::RenewToken() {
    const std::string token = RenewRemoteToken(RemoteTokenFileName(FSettingsFileName));
    // On an empty result the old token stays in force and no changed signal is sent.
    if (token.empty()) return false;
    FToken = token;
    qCInfo(lcRemote).noquote() << "the operator made a new remote control token";
    emit changed();
    return true;
}

void RemoteControl::StateChanged() {
    if (FServer) FServer->StateChanged();
    if (FFeedback) FFeedback->StateChanged();
}

bool RemoteControl::StartServer() {
    // The token is loaded before the server is made, so no server listens while FToken is empty.
    FToken = LoadOrCreateRemoteToken(RemoteTokenFileName(FSettingsFileName));
    if (FToken.empty()) {
        FStartError = QStringLiteral("no token: the token file could not be read or written");
        qCWarning(lcRemote).noquote() << "remote control not started:" << FStartError;
        return false;
    }
    // The server is kept only after Start succeeds; on failure the local unique_ptr destroys it
    // and Running stays false.
    auto server = std::make_unique<RemoteServer>(*FApi, [this] { return FCommands.Snapshot(); });
    QString error;
    if (!server->Start(QString::fromStdString(FSettings.Listen), static_cast<quint16>(FSettings.Port), &error)) {
        FStartError = error;
        return false;
    }
    // The window hears of WebSocket clients joining and leaving through the same changed signal.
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

namespace lecterna {

void RemoteControl::StartOsc() {
    FOscError.clear();
    FFeedbackError.clear();
    // Entries that are neither an address nor a range are logged and dropped; an empty list while
    // a port is set means every packet is refused, which is warned about.
    OscAllowList::Parsed allow = OscAllowList::Parse(FSettings.OscAllow);
    for (const std::string& entry : allow.Refused)
        qCWarning(lcRemote).noquote() << "[Remote] OSC Allow: \"" + QString::fromStdString(entry) +
                                             "\" is no address or range; left out";
    if (allow.List.Empty() && FSettings.OscPort != 0)
        qCWarning(lcRemote).noquote() << "[Remote] OSC Allow names no sender: every OSC packet is refused";
    // The dispatcher's allow-list is replaced at each start, even when no OSC port is set.
    FOscDispatch->SetAllowList(std::move(allow.List));
    if (FSettings.OscPort != 0) {
        auto server = std::make_unique<OscServer>(*FOscDispatch);
        if (server->Start(FSettings.OscPort, &FOscError)) FOsc = std::move(server);
    }
    if (!FSettings.OscFeedback.empty()) {
        auto feedback = std::make_unique<OscFeedback>([this] { return FCommands.Snapshot(); });
        // Feedback sends from the OSC server's socket when one is listening; with no server it
        // gets a null sender.
        feedback->SetSender(FOsc ? FOsc->Handle() : nullptr);
        if (feedback->SetTarget(FSettings.OscFeedback, &FFeedbackError)) FFeedback = std::move(feedback);
    }
}

void RemoteControl::StopOsc() {
    // The feedback sends from the server's socket: it goes first.
    FFeedback.reset();
    if (FOsc) qCInfo(lcRemote).noquote() << "OSC stopped";
    FOsc.reset();
}

}  // namespace lecterna
