// The remote control as the program runs it: the [Remote] keys, the token file, the API and
// the server, switched on and off by the operator. What the operator's window shows is read
// here, and `changed` tells it when to look again.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

#include "remote/RemoteSettings.h"

namespace lecterna {

class OscDispatch;
class OscFeedback;
class OscServer;
class RemoteApi;
class RemoteServer;
class ShowCommands;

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
    QString Token() const { return QString::fromStdString(FToken); }
    // The page's addresses, one per address of this machine the server answers on, with
    // the token in the query (what the QR code carries).
    QStringList PageUrls() const;
    int ClientCount() const;
    const QString& LastCommand() const { return FLastCommand; }

    // OSC: listening (the remote is on and [Remote] OSC Port names a port that was free),
    // the port, the allow-list as written, the feedback target when it is sending, why the
    // start failed, and the last OSC command with its sender.
    bool OscRunning() const { return FOsc != nullptr; }
    int OscPort() const;
    QString OscAllowText() const { return QString::fromStdString(FSettings.OscAllow); }
    QString OscFeedbackTarget() const;
    const QString& OscStartError() const { return FOscError; }
    const QString& OscFeedbackError() const { return FFeedbackError; }
    const QString& LastOscCommand() const { return FLastOscCommand; }
    OscDispatch& Osc() { return *FOscDispatch; }

    // The operator's switch: written to [Remote] Enabled, then the server starts or stops.
    // False when the settings file could not be written (the state is kept as asked anyway).
    bool SetEnabled(bool enabled);
    // A new token: written to the token file; clients of the old token keep their
    // connection until they next ask, the API refuses the old token at once.
    bool RenewToken();

    // The show changed: WebSocket clients hear of it.
    void StateChanged();

signals:
    void changed();

private:
    bool StartServer();
    void StopServer();
    void StartOsc();
    void StopOsc();
    // `changed` soon, once for many calls: a flood of OSC commands redraws the window at
    // most five times a second.
    void ChangedSoon();

    ShowCommands& FCommands;
    std::string FSettingsFileName;
    RemoteSettings FSettings;
    std::string FToken;
    QString FStartError;
    QString FLastCommand;
    std::unique_ptr<RemoteApi> FApi;
    std::unique_ptr<RemoteServer> FServer;
    std::unique_ptr<OscDispatch> FOscDispatch;
    std::unique_ptr<OscServer> FOsc;
    std::unique_ptr<OscFeedback> FFeedback;
    QString FOscError;
    QString FFeedbackError;
    QString FLastOscCommand;
    QTimer FChangedSoon;
};

}  // namespace lecterna
