// The remote control as the program runs it: the [Remote] keys, the token file, the API and
// the server, switched on and off by the operator. What the operator's window shows is read
// here, and `changed` tells it when to look again.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "remote/RemoteSettings.h"

namespace lecterna {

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

    ShowCommands& FCommands;
    std::string FSettingsFileName;
    RemoteSettings FSettings;
    std::string FToken;
    QString FStartError;
    QString FLastCommand;
    std::unique_ptr<RemoteApi> FApi;
    std::unique_ptr<RemoteServer> FServer;
};

}  // namespace lecterna
