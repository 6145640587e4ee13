// The remote control as the program runs it: the [Remote] keys, the two links' token files,
// and the network room (the web server and OSC on their own thread), switched on and off by
// the operator. Commands from the network are carried out here, on the user-interface
// thread, through the command surface; the state the remotes show is published from here.
// What the operator's window shows is read here, and `changed` tells it when to look again.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "remote/LogThrottle.h"
#include "remote/RemoteApi.h"
#include "remote/RemoteSettings.h"
#include "venue/VenueSettings.h"

namespace lecterna {

class NetworkThread;
class OscServer;
class RemoteServer;
class ShowCommands;
class VenueClient;

class RemoteControl final : public QObject {
    Q_OBJECT
public:
    RemoteControl(ShowCommands& commands, std::string settingsFileName, QObject* parent = nullptr);
    ~RemoteControl() override;

    // Reads the [Remote] keys and starts the server when they say so.
    void StartFromSettings();

    bool Running() const { return FServer != nullptr; }
    const RemoteSettings& Values() const { return FSettings; }
    // Why the last start failed; empty after a start that worked.
    const QString& StartError() const { return FStartError; }
    quint16 Port() const;
    // The control link's token and the view link's.
    QString Token() const { return QString::fromStdString(FToken); }
    QString ViewToken() const { return QString::fromStdString(FViewToken); }
    // The page's addresses, one per address of this machine the server answers on, with
    // the token in the query (what the QR code carries): the control link's, or the view's.
    QStringList PageUrls(RemoteAccess link = RemoteAccess::Control) const;
    int ClientCount() const;
    const QString& LastCommand() const { return FLastCommand; }

    // OSC: listening (the remote is on and [Remote] OSC Port names a port that was free),
    // the port, the allow-list as written, the feedback target when it is sending, why the
    // start failed, and the last OSC command with its sender.
    bool OscRunning() const;
    int OscPort() const;
    QString OscAllowText() const { return QString::fromStdString(FSettings.OscAllow); }
    QString OscFeedbackTarget() const { return FFeedbackTarget; }
    const QString& OscStartError() const { return FOscError; }
    const QString& OscFeedbackError() const { return FFeedbackError; }
    const QString& LastOscCommand() const { return FLastOscCommand; }

    // The operator's switch: written to [Remote] Enabled, then the server starts or stops.
    // False when the settings file could not be written (the state is kept as asked anyway).
    bool SetEnabled(bool enabled);
    // A new token for one link: written to its file; the API refuses the old one at once.
    bool RenewToken(RemoteAccess link = RemoteAccess::Control);

    // The show changed: the remotes hear of it.
    void StateChanged();

    // The venue: the [Venue] keys, the connection in words ("connected to venue-broker:8883 as
    // room hall-b", "off"), and the operator's change, which is saved (the password into
    // venue.secret) and takes effect at once. False when the keys or the password could not be
    // written; a broker or room that is none is refused with the reason in `error`.
    const VenueSettings& Venue() const { return FVenueSettings; }
    QString VenueConnection() const;
    bool VenueConnected() const;
    bool ApplyVenue(const VenueSettings& settings, const std::optional<std::string>& password, QString* error);

signals:
    void changed();

private:
    bool StartServer();
    void StopServer();
    void StartOsc();
    void StopOsc();
    void StartVenue();
    void Publish();
    // A command from the network, on the user-interface thread: its answer.
    RemoteReply Run(const RemoteCommandRequest& request);
    // OSC's commands waiting for the user-interface thread, carried out in arrival order.
    void RunOscCommands();
    std::vector<std::string> HostNames() const;
    // `changed` soon, once for many calls: a flood of commands redraws the window at most
    // five times a second.
    void ChangedSoon();

    ShowCommands& FCommands;
    std::string FSettingsFileName;
    RemoteSettings FSettings;
    std::string FToken;
    std::string FViewToken;
    QString FStartError;
    QString FLastCommand;
    QString FOscError;
    QString FFeedbackError;
    QString FFeedbackTarget;
    QString FLastOscCommand;
    QTimer FChangedSoon;
    QTimer FPublishSoon;
    LogThrottle FCommandLog;

    struct OscQueue {
        std::mutex Lock;
        std::vector<std::pair<RemoteCommand, std::string>> Waiting;
        bool Posted = false;
    };
    std::shared_ptr<OscQueue> FOscQueue = std::make_shared<OscQueue>();

    VenueSettings FVenueSettings;
    struct VenueSlot {
        mutable std::mutex Lock;
        std::shared_ptr<VenueClient> Client;  // the network thread takes a copy to send a command
        std::string Words = "off";
        bool Connected = false;
        std::string Document;  // the venue view's, for a server started later
    };
    std::shared_ptr<VenueSlot> FVenueSlot = std::make_shared<VenueSlot>();

    // Declared last so that they go first: the servers close before the thread ends, and
    // the inbox, which holds every answer on its way, goes before both.
    std::unique_ptr<NetworkThread> FNetwork;
    std::unique_ptr<RemoteServer> FServer;
    std::unique_ptr<OscServer> FOsc;
    std::unique_ptr<QObject> FInbox;
};

}  // namespace lecterna
