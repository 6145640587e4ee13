// Starting and stopping the network room, the hand-over of its commands to the command
// surface, and the operator's view of it.
#include "RemoteControl.h"

#include "LocalAddresses.h"
#include "NetworkThread.h"
#include "OscServer.h"
#include "ProgramRemote.h"
#include "RemotePages.h"
#include "RemoteServer.h"
#include "command/ShowCommands.h"
#include "remote/OscAllowList.h"
#include "remote/RemoteToken.h"
#include "remote/StateDocument.h"

#include <QElapsedTimer>
#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace lecterna {
namespace {

std::int64_t SteadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString Stamped(const QString& what, const QString& from) {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + "  " + what + "  from " + from;
}

}  // namespace

RemoteControl::RemoteControl(ShowCommands& commands, std::string settingsFileName, QObject* parent)
    : QObject(parent), FCommands(commands), FSettingsFileName(std::move(settingsFileName)) {
    FChangedSoon.setSingleShot(true);
    FChangedSoon.setInterval(200);
    connect(&FChangedSoon, &QTimer::timeout, this, &RemoteControl::changed);
    // Many changes in one pass of the event loop (a poll reply per stand) make one document.
    FPublishSoon.setSingleShot(true);
    FPublishSoon.setInterval(0);
    connect(&FPublishSoon, &QTimer::timeout, this, &RemoteControl::Publish);
}

RemoteControl::~RemoteControl() = default;

void RemoteControl::StartFromSettings() {
    FSettings = LoadRemoteSettings(FSettingsFileName);
    if (FSettings.Enabled) {
        StartServer();
        StartOsc();
    }
}

quint16 RemoteControl::Port() const { return FServer ? FServer->Port() : static_cast<quint16>(FSettings.Port); }

int RemoteControl::ClientCount() const { return FServer ? FServer->ClientCount() : 0; }

bool RemoteControl::OscRunning() const { return FOsc != nullptr && FOsc->Receiving(); }

int RemoteControl::OscPort() const { return OscRunning() ? FOsc->Port() : FSettings.OscPort; }

void RemoteControl::ChangedSoon() {
    if (!FChangedSoon.isActive()) FChangedSoon.start();
}

QStringList RemoteControl::PageUrls(RemoteAccess link) const {
    // Addresses a tablet on the venue network can reach come first; loopback last.
    const std::vector<std::string> hosts =
        FSettings.Listen.empty() || FSettings.Listen == "0.0.0.0" || FSettings.Listen == "::"
            ? LocalIpv4Addresses()
            : std::vector<std::string>{FSettings.Listen};
    QStringList urls;
    for (const std::string& host : hosts) {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QString::fromStdString(host));
        url.setPort(Port());
        url.setPath(QStringLiteral("/"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), link == RemoteAccess::Control ? Token() : ViewToken());
        url.setQuery(query);
        urls.append(url.toString(QUrl::FullyEncoded));
    }
    return urls;
}

std::vector<std::string> RemoteControl::HostNames() const {
    std::vector<std::string> names;
    const std::string host = LocalHostName();
    if (!host.empty()) {
        names.push_back(host);
        // The name a zeroconf network gives the machine.
        if (host.find('.') == std::string::npos) names.push_back(host + ".local");
    }
    for (const std::string& name : SplitRemoteHostNames(FSettings.HostNames)) names.push_back(name);
    return names;
}

bool RemoteControl::SetEnabled(bool enabled) {
    FSettings.Enabled = enabled;
    const bool saved = SaveRemoteSettings(FSettings, FSettingsFileName);
    if (enabled && !FServer) StartServer();
    if (enabled && !FOsc) StartOsc();
    if (!enabled && FServer) StopServer();
    if (!enabled) StopOsc();
    qCInfo(lcRemote).noquote() << "the operator switched the remote control" << (enabled ? "on" : "off");
    emit changed();
    return saved;
}

bool RemoteControl::RenewToken(RemoteAccess link) {
    const bool control = link == RemoteAccess::Control;
    const std::string file =
        control ? RemoteTokenFileName(FSettingsFileName) : RemoteViewTokenFileName(FSettingsFileName);
    const std::string token = RenewRemoteToken(file);
    if (token.empty()) return false;
    (control ? FToken : FViewToken) = token;
    if (FServer) FServer->SetTokens(FToken, FViewToken);
    qCInfo(lcRemote).noquote() << "the operator made a new token for the" << (control ? "control" : "view") << "link";
    emit changed();
    return true;
}

void RemoteControl::StateChanged() {
    if ((FServer || FOsc) && !FPublishSoon.isActive()) FPublishSoon.start();
}

void RemoteControl::Publish() {
    const ShowState state = FCommands.Snapshot();
    if (FServer) FServer->PublishState(StateToJson(state));
    if (FOsc) FOsc->PublishState(state);
}

RemoteReply RemoteControl::Run(const RemoteCommandRequest& request) {
    const RequestOutcome outcome = RunRemoteCommand(request.Command, FCommands);
    const QString what = QString::fromStdString(DescribeRemoteCommand(request.Command)).left(120) + " (" +
                         QLatin1String(RequestOutcomeText(outcome)) + ")";
    qCInfo(lcRemote).noquote() << request.Peer.c_str() << what;
    FLastCommand = Stamped(what, QString::fromStdString(request.Peer));
    // A client that asks for the state after its answer sees what the command did.
    if (FPublishSoon.isActive()) {
        FPublishSoon.stop();
        Publish();
    }
    ChangedSoon();
    return RemoteCommandReply(outcome);
}

void RemoteControl::RunOscCommands() {
    std::vector<std::pair<RemoteCommand, std::string>> waiting;
    {
        const std::lock_guard<std::mutex> guard(FOscQueue->Lock);
        waiting.swap(FOscQueue->Waiting);
        FOscQueue->Posted = false;
    }
    for (const auto& [command, sender] : waiting) {
        const RequestOutcome outcome = RunRemoteCommand(command, FCommands);
        const QString what = QString::fromStdString(DescribeRemoteCommand(command)).left(120) + " (" +
                             QLatin1String(RequestOutcomeText(outcome)) + ")";
        if (FCommandLog.Admit("command", SteadyMs()))
            qCInfo(lcRemote).noquote() << "OSC from" << sender.c_str() << what;
        FLastOscCommand = Stamped(what, QString::fromStdString(sender));
    }
    for (const LogThrottle::Held& held : FCommandLog.Flush(SteadyMs()))
        qCInfo(lcRemote).noquote() << "OSC:" << held.Count << "more commands not written";
    ChangedSoon();
}

bool RemoteControl::StartServer() {
    FToken = LoadOrCreateRemoteToken(RemoteTokenFileName(FSettingsFileName));
    FViewToken = LoadOrCreateRemoteToken(RemoteViewTokenFileName(FSettingsFileName));
    if (FToken.empty()) {
        FStartError = QStringLiteral("no token: the token file could not be read or written");
        qCWarning(lcRemote).noquote() << "remote control not started:" << FStartError;
        return false;
    }
    if (!FNetwork) FNetwork = std::make_unique<NetworkThread>();
    if (!FInbox) FInbox = std::make_unique<QObject>();
    QObject* inbox = FInbox.get();
    RemoteServerLinks links;
    links.RunCommand = [this, inbox](RemoteCommandRequest request, std::function<void(RemoteReply)> answer) {
        // The inbox dies with this object, and with it every answer not yet given.
        QMetaObject::invokeMethod(
            inbox, [this, request = std::move(request), answer = std::move(answer)] { answer(Run(request)); },
            Qt::QueuedConnection);
    };
    links.ClientsChanged = [this, inbox](int) {
        QMetaObject::invokeMethod(
            inbox, [this] { ChangedSoon(); }, Qt::QueuedConnection);
    };
    auto server = std::make_unique<RemoteServer>(*FNetwork, std::move(links), RemotePages());
    server->SetTokens(FToken, FViewToken);
    server->SetHostNames(HostNames());
    server->PublishState(StateToJson(FCommands.Snapshot()));
    std::string error;
    if (!server->Start(FSettings.Listen, static_cast<std::uint16_t>(FSettings.Port), &error)) {
        FStartError = QString::fromStdString(error);
        return false;
    }
    FServer = std::move(server);
    FStartError.clear();
    return true;
}

void RemoteControl::StopServer() {
    FServer.reset();
    qCInfo(lcRemote).noquote() << "remote control stopped";
}

void RemoteControl::StartOsc() {
    FOscError.clear();
    FFeedbackError.clear();
    FFeedbackTarget.clear();
    OscAllowList::Parsed allow = OscAllowList::Parse(FSettings.OscAllow);
    for (const std::string& entry : allow.Refused)
        qCWarning(lcRemote).noquote() << "[Remote] OSC Allow: \"" + QString::fromStdString(entry) +
                                             "\" is no address or range; left out";
    if (allow.List.Empty() && FSettings.OscPort != 0)
        qCWarning(lcRemote).noquote() << "[Remote] OSC Allow names no sender: every OSC packet is refused";
    std::optional<OscTarget> target;
    if (!FSettings.OscFeedback.empty()) {
        std::string why;
        target = ParseOscTarget(FSettings.OscFeedback, &why);
        if (!target) {
            FFeedbackError = QStringLiteral("[Remote] OSC Feedback=%1 refused: %2")
                                 .arg(QString::fromStdString(FSettings.OscFeedback), QString::fromStdString(why));
            qCWarning(lcRemote).noquote() << FFeedbackError;
        }
    }
    if (FSettings.OscPort == 0 && !target) return;
    if (!FNetwork) FNetwork = std::make_unique<NetworkThread>();
    if (!FInbox) FInbox = std::make_unique<QObject>();
    QObject* inbox = FInbox.get();
    OscServerLinks links;
    // A flood of datagrams is one wake of the user-interface thread at a time, not one each.
    links.RunCommands = [this, inbox, queue = FOscQueue](std::vector<RemoteCommand> commands, std::string sender) {
        const std::lock_guard<std::mutex> guard(queue->Lock);
        for (RemoteCommand& command : commands) queue->Waiting.emplace_back(std::move(command), sender);
        if (queue->Posted) return;
        queue->Posted = true;
        QMetaObject::invokeMethod(
            inbox, [this] { RunOscCommands(); }, Qt::QueuedConnection);
    };
    auto osc = std::make_unique<OscServer>(*FNetwork, std::move(links));
    osc->SetAllowList(std::move(allow.List));
    std::string error;
    if (!osc->Start(FSettings.Listen, FSettings.OscPort, &error)) {
        FOscError = QString::fromStdString(error);
        return;
    }
    if (target) {
        osc->SetFeedbackTarget(target);
        FFeedbackTarget = QStringLiteral("%1:%2").arg(QString::fromStdString(target->Host)).arg(target->Port);
        qCInfo(lcRemote).noquote() << "OSC feedback goes to" << FFeedbackTarget;
    }
    osc->PublishState(FCommands.Snapshot());
    FOsc = std::move(osc);
}

void RemoteControl::StopOsc() {
    if (OscRunning()) qCInfo(lcRemote).noquote() << "OSC stopped";
    FOsc.reset();
    FFeedbackTarget.clear();
    const std::lock_guard<std::mutex> guard(FOscQueue->Lock);
    FOscQueue->Waiting.clear();
}

}  // namespace lecterna
