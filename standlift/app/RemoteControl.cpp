// Starting and stopping the network room, the hand-over of its commands to the command
// surface, and the operator's view of it.
#include "RemoteControl.h"

#include "LocalAddresses.h"
#include "NetworkThread.h"
#include "OscServer.h"
#include "ProgramRemote.h"
#include "RemotePages.h"
#include "RemoteServer.h"
#include "VenueClient.h"
#include "command/ShowCommands.h"
#include "remote/OscAllowList.h"
#include "remote/RemoteToken.h"
#include "remote/StateDocument.h"
#include "remote/SteadyClock.h"

#include <QTime>
#include <QUrl>
#include <QUrlQuery>

namespace lecterna {
namespace {

QString Stamped(const QString& what, const QString& from) {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + "  " + what + "  from " + from;
}

}  // namespace

RemoteControl::RemoteControl(ShowCommands& commands, std::string settingsFileName, QObject* parent)
    : QObject(parent), FCommands(commands), FSettingsFileName(std::move(settingsFileName)) {
    // ChangedSoon starts this timer only when it is idle, so a burst of changes produces one
    // changed signal 200 ms after the first of them.
    FChangedSoon.setSingleShot(true);
    FChangedSoon.setInterval(200);
    connect(&FChangedSoon, &QTimer::timeout, this, &RemoteControl::changed);
    // Many changes in one pass of the event loop (a poll reply per stand) make one document.
    FPublishSoon.setSingleShot(true);
    // An interval of zero fires once the event loop returns to its queue, after every change
    // already queued in that pass.
    FPublishSoon.setInterval(0);
    connect(&FPublishSoon, &QTimer::timeout, this, &RemoteControl::Publish);
}

RemoteControl::~RemoteControl() {
    // The venue client says "offline" and answers what it still holds while the servers and
    // the inbox those answers go to are still here.
    std::shared_ptr<VenueClient> venue;
    {
        // The client is moved out under the lock but destroyed only when the function returns,
        // after the lock is released, so any link it calls while closing can take the same lock.
        const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
        venue = std::move(FVenueSlot->Client);
    }
}

// The venue client starts whatever [Remote] Enabled says; only the HTTP server and OSC depend on
// it.
void RemoteControl::StartFromSettings() {
    FSettings = LoadRemoteSettings(FSettingsFileName);
    if (FSettings.Enabled) {
        StartServer();
        StartOsc();
    }
    FVenueSettings = LoadVenueSettings(FSettingsFileName);
    StartVenue();
}

// Words and Connected are written from the client's links under this lock, so reads take it too.
QString RemoteControl::VenueConnection() const {
    const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
    return QString::fromStdString(FVenueSlot->Words);
}

bool RemoteControl::VenueConnected() const {
    const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
    return FVenueSlot->Connected;
}

// An empty broker or room passes the checks and turns the venue off. A refused field returns
// before anything is saved or restarted, so the running client stays as it was.
bool RemoteControl::ApplyVenue(const VenueSettings& settings, const std::optional<std::string>& password,
                               QString* error) {
    std::string why;
    if (!settings.Broker.empty() && !ParseBrokerUrl(settings.Broker, &why)) {
        *error = QStringLiteral("The broker \"%1\" is not one: %2.")
                     .arg(QString::fromStdString(settings.Broker), QString::fromStdString(why));
        return false;
    }
    if (!settings.Room.empty() && !IsVenueRoomId(settings.Room)) {
        *error = QStringLiteral("The room id must be 1 to 32 of a-z, 0-9 and -.");
        return false;
    }
    bool saved = SaveVenueSettings(settings, FSettingsFileName);
    // A null password leaves venue.secret untouched. When the secret cannot be written, its
    // message wins, because this branch is tested before the settings' own failure.
    if (password && !SaveVenueSecret(FSettingsFileName, *password)) {
        saved = false;
        *error = QStringLiteral("The password could not be written to venue.secret.");
    } else if (!saved) {
        *error = QStringLiteral("The venue's settings could not be written.");
    }
    // The settings are applied and the client restarted even when saving failed; the return value
    // reports only whether they were saved.
    FVenueSettings = settings;
    qCInfo(lcVenue).noquote() << "the operator changed the venue's settings";
    StartVenue();
    emit changed();
    return saved;
}

void RemoteControl::StartVenue() {
    std::shared_ptr<VenueClient> old;
    {
        const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
        // The old client is taken out under the lock and destroyed after the lock is released, at
        // the reset below.
        old = std::move(FVenueSlot->Client);
        FVenueSlot->Words = "off";
        FVenueSlot->Connected = false;
        FVenueSlot->Document.clear();
    }
    old.reset();  // says "offline" and closes before the new one connects
    // Tells the page's clients that the venue is disconnected before any new client reports
    // otherwise.
    if (FServer) FServer->PublishVenue("{\"connected\":false,\"connection\":\"off\",\"room\":\"\",\"rooms\":[]}");
    const VenueSettings& v = FVenueSettings;
    // A missing broker or room leaves the words at "off" and logs nothing.
    if (v.Broker.empty() || v.Room.empty()) return;
    std::string why;
    const std::optional<BrokerAddress> broker = ParseBrokerUrl(v.Broker, &why);
    if (!broker || !IsVenueRoomId(v.Room)) {
        // For example, a bad broker reads "off: [Venue] Broker is not one (" followed by the
        // parser's reason and ")".
        const std::string words = !broker ? "off: [Venue] Broker is not one (" + why + ")"
                                          : std::string("off: [Venue] Room is not 1 to 32 of a-z, 0-9 and -");
        qCWarning(lcVenue).noquote() << words.c_str();
        const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
        FVenueSlot->Words = words;
        return;
    }
    // The inbox is shared with the HTTP and OSC servers and created only once; its thread is where
    // every queued call below runs.
    if (!FInbox) FInbox = std::make_unique<QObject>();
    QObject* inbox = FInbox.get();
    VenueClientLinks links;
    // Called from the client's thread; the command runs on the inbox's thread, and the answer is
    // given from there.
    links.RunCommand = [this, inbox](RemoteCommandRequest request, std::function<void(RemoteReply)> answer) {
        QMetaObject::invokeMethod(
            inbox, [this, request = std::move(request), answer = std::move(answer)] { answer(Run(request)); },
            Qt::QueuedConnection);
    };
    // A weak pointer lets a link that fires after this object is gone skip the slot instead of
    // touching freed memory.
    std::weak_ptr<VenueSlot> slot = FVenueSlot;
    links.VenueChanged = [this, inbox, slot](std::string document) {
        if (auto held = slot.lock()) {
            const std::lock_guard<std::mutex> guard(held->Lock);
            // The latest document is kept so a server started later can publish it at once, as
            // StartServer does.
            held->Document = document;
        }
        QMetaObject::invokeMethod(
            inbox,
            [this, document = std::move(document)] {
                if (FServer) FServer->PublishVenue(document);
            },
            Qt::QueuedConnection);
    };
    links.ReplyHeard = [this, inbox](std::string reply) {
        QMetaObject::invokeMethod(
            inbox,
            [this, reply = std::move(reply)] {
                // The reply is spliced in as raw text, so it must itself be JSON; for example
                // {"ok":true} becomes {"payload":{"ok":true},"tag":"venueReply"}.
                if (FServer) FServer->Broadcast("{\"payload\":" + reply + ",\"tag\":\"venueReply\"}");
            },
            Qt::QueuedConnection);
    };
    // The words are updated at once under the lock, while the window hears of the change through
    // ChangedSoon on the inbox's thread.
    links.ConnectionChanged = [this, inbox, slot](std::string words, bool connected) {
        if (auto held = slot.lock()) {
            const std::lock_guard<std::mutex> guard(held->Lock);
            held->Words = std::move(words);
            held->Connected = connected;
        }
        QMetaObject::invokeMethod(
            inbox, [this] { ChangedSoon(); }, Qt::QueuedConnection);
    };
    auto client = std::make_shared<VenueClient>(std::move(links));
    VenueClientConfig config;
    config.Broker = *broker;
    config.Room = v.Room;
    config.RoomName = v.RoomName;
    config.User = v.User;
    // The password comes from the secret file at each start, never from the settings.
    config.Password = LoadVenueSecret(FSettingsFileName);
    config.CaFile = v.CaFile;
    config.Commands = v.Commands;
    client->Start(std::move(config));
    // The client receives the current state directly here, because Publish reaches it only once it
    // is stored in the slot below.
    client->PublishState(StateToJson(FCommands.Snapshot()));
    const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
    FVenueSlot->Client = std::move(client);
    // For example, "connecting to broker.lan:8883".
    FVenueSlot->Words = "connecting to " + broker->Host + ":" + std::to_string(broker->Port);
}

// Returns the running server's port, and otherwise the configured one.
quint16 RemoteControl::Port() const { return FServer ? FServer->Port() : static_cast<quint16>(FSettings.Port); }

int RemoteControl::ClientCount() const { return FServer ? FServer->ClientCount() : 0; }

bool RemoteControl::OscRunning() const { return FOsc != nullptr && FOsc->Receiving(); }

// Uses the same rule as Port: the live socket's port while OSC receives, and otherwise the
// setting.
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
        // FullyEncoded percent-encodes any characters in the token that a URL cannot carry as they
        // are.
        urls.append(url.toString(QUrl::FullyEncoded));
    }
    return urls;
}

// A local host name "stage" gives "stage" and "stage.local", followed by the names in [Remote]
// HostNames. A dotted host name gets no ".local", and an empty one adds nothing.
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

// The setting is saved first, and the servers then follow the new value whether or not the save
// worked. The return value reports only the save.
bool RemoteControl::SetEnabled(bool enabled) {
    FSettings.Enabled = enabled;
    const bool saved = SaveRemoteSettings(FSettings, FSettingsFileName);
    if (enabled && !FServer) StartServer();
    if (enabled && !FOsc) StartOsc();
    if (!enabled && FServer) StopServer();
    // StopOsc also runs when no OSC server exists, which clears the feedback target and any
    // waiting commands.
    if (!enabled) StopOsc();
    qCInfo(lcRemote).noquote() << "the operator switched the remote control" << (enabled ? "on" : "off");
    emit changed();
    return saved;
}

// An empty token means it could not be made or written; in that case nothing changes and false is
// returned.
bool RemoteControl::RenewToken(RemoteAccess link) {
    const bool control = link == RemoteAccess::Control;
    const std::string file =
        control ? RemoteTokenFileName(FSettingsFileName) : RemoteViewTokenFileName(FSettingsFileName);
    const std::string token = RenewRemoteToken(file);
    if (token.empty()) return false;
    (control ? FToken : FViewToken) = token;
    // Both tokens always go to the server together, so the link that was not renewed keeps its
    // current token.
    if (FServer) FServer->SetTokens(FToken, FViewToken);
    qCInfo(lcRemote).noquote() << "the operator made a new token for the" << (control ? "control" : "view") << "link";
    emit changed();
    return true;
}

// Any number of calls before the timer fires lead to one Publish.
void RemoteControl::StateChanged() {
    if (!FPublishSoon.isActive()) FPublishSoon.start();
}

// Takes one snapshot, serialises it once and sends it to every outlet that exists. The venue
// client is copied out under the lock, so its PublishState runs without holding the lock.
void RemoteControl::Publish() {
    std::shared_ptr<VenueClient> venue;
    {
        const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
        venue = FVenueSlot->Client;
    }
    // With no outlet at all, no snapshot is taken.
    if (!FServer && !FOsc && !venue) return;
    const ShowState state = FCommands.Snapshot();
    const std::string json = StateToJson(state);
    if (FServer) FServer->PublishState(json);
    if (FOsc) FOsc->PublishState(state);
    if (venue) venue->PublishState(json);
}

// The description is cut to 120 characters before the outcome is added in parentheses. The same
// text goes to the log and to the window's last command.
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
        // Swapping under the lock empties the queue at once. Clearing Posted makes the next
        // datagram post a new wake, and the commands then run without the lock.
        const std::lock_guard<std::mutex> guard(FOscQueue->Lock);
        waiting.swap(FOscQueue->Waiting);
        FOscQueue->Posted = false;
    }
    for (const auto& [command, sender] : waiting) {
        const RequestOutcome outcome = RunRemoteCommand(command, FCommands);
        const QString what = QString::fromStdString(DescribeRemoteCommand(command)).left(120) + " (" +
                             QLatin1String(RequestOutcomeText(outcome)) + ")";
        // The log is throttled: commands the throttle refuses are counted, and Flush reports those
        // counts as a single line each.
        if (FCommandLog.Admit("command", SteadyClockMs()))
            qCInfo(lcRemote).noquote() << "OSC from" << sender.c_str() << what;
        FLastOscCommand = Stamped(what, QString::fromStdString(sender));
    }
    for (const LogThrottle::Held& held : FCommandLog.Flush(SteadyClockMs()))
        qCInfo(lcRemote).noquote() << "OSC:" << held.Count << "more commands not written";
    ChangedSoon();
}

bool RemoteControl::StartServer() {
    // Both tokens are loaded, or created, on every start; only a missing control token stops the
    // start.
    FToken = LoadOrCreateRemoteToken(RemoteTokenFileName(FSettingsFileName));
    FViewToken = LoadOrCreateRemoteToken(RemoteViewTokenFileName(FSettingsFileName));
    if (FToken.empty()) {
        FStartError = QStringLiteral("no token: the token file could not be read or written");
        qCWarning(lcRemote).noquote() << "remote control not started:" << FStartError;
        return false;
    }
    // The network thread and the inbox are created once and shared by the HTTP server, OSC and the
    // venue client.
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
    // Captures the slot rather than this object, so it runs on the network thread and answers
    // there without going through the inbox.
    links.VenueCommand = [slot = FVenueSlot](VenueCommandRequest request, std::function<void(RemoteReply)> answer) {
        std::shared_ptr<VenueClient> venue;
        {
            const std::lock_guard<std::mutex> guard(slot->Lock);
            venue = slot->Client;
        }
        // With no venue client, the request gets a 503 at once.
        if (!venue) return answer(RemoteErrorReply(503, "this station is not connected to a venue broker"));
        qCInfo(lcVenue).noquote() << request.Peer.c_str() << "sends" << request.Verb.c_str() << "to room"
                                  << request.Room.c_str();
        venue->SendCommand(std::move(request.Room), std::move(request.Verb), std::move(answer));
    };
    links.ClientsChanged = [this, inbox](int) {
        QMetaObject::invokeMethod(
            inbox, [this] { ChangedSoon(); }, Qt::QueuedConnection);
    };
    // Tokens, host names, state and the venue document are all set before Start, so the first
    // client sees current values.
    auto server = std::make_unique<RemoteServer>(*FNetwork, std::move(links), RemotePages());
    server->SetTokens(FToken, FViewToken);
    server->SetHostNames(HostNames());
    server->PublishState(StateToJson(FCommands.Snapshot()));
    {
        const std::lock_guard<std::mutex> guard(FVenueSlot->Lock);
        if (!FVenueSlot->Document.empty()) server->PublishVenue(FVenueSlot->Document);
    }
    std::string error;
    // On failure the local server is destroyed at the end of this scope, FServer stays null and
    // the error is kept for the window.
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
    // The errors and feedback target from an earlier start are cleared, so the window shows only
    // this attempt.
    FOscError.clear();
    FFeedbackError.clear();
    FFeedbackTarget.clear();
    OscAllowList::Parsed allow = OscAllowList::Parse(FSettings.OscAllow);
    for (const std::string& entry : allow.Refused)
        qCWarning(lcRemote).noquote() << "[Remote] OSC Allow: \"" + QString::fromStdString(entry) +
                                             "\" is no address or range; left out";
    // Warns only when a receiving port is set, since a feedback-only server receives nothing.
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
    // A port of 0 together with a feedback target still builds a server, one that only sends
    // feedback.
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
    // When the start fails, the feedback target is never set and the server is destroyed on
    // return.
    if (!osc->Start(FSettings.Listen, FSettings.OscPort, &error)) {
        FOscError = QString::fromStdString(error);
        return;
    }
    if (target) {
        osc->SetFeedbackTarget(target);
        FFeedbackTarget = QStringLiteral("%1:%2").arg(QString::fromStdString(target->Host)).arg(target->Port);
        qCInfo(lcRemote).noquote() << "OSC feedback goes to" << FFeedbackTarget;
    }
    // The server receives the state before it is stored, so a feedback target starts with the
    // current values.
    osc->PublishState(FCommands.Snapshot());
    FOsc = std::move(osc);
}

void RemoteControl::StopOsc() {
    if (OscRunning()) qCInfo(lcRemote).noquote() << "OSC stopped";
    FOsc.reset();
    FFeedbackTarget.clear();
    // Commands received but not yet run are dropped; a RunOscCommands already posted then finds
    // the queue empty and runs nothing.
    const std::lock_guard<std::mutex> guard(FOscQueue->Lock);
    FOscQueue->Waiting.clear();
}

}  // namespace lecterna
