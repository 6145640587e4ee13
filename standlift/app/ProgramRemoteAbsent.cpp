// A build without the remote control (configured with LECTERNA_REMOTE=OFF, as the Windows
// build is until its network libraries are built for it). A settings file that asks for it
// says so in the log, and so does the operator's window request.
#include "ProgramRemote.h"

#include "remote/RemoteSettings.h"

#include <QMessageBox>
#include <QWidget>

Q_LOGGING_CATEGORY(lcRemote, "lecterna.remote")
Q_LOGGING_CATEGORY(lcVenue, "lecterna.venue")

namespace lecterna {

struct ProgramRemote::Parts {
    std::string SettingsFileName;
    QWidget& MainWindow;
};

ProgramRemote::ProgramRemote(ShowCommands&, std::string settingsFileName, QWidget& mainWindow)
    : FParts(std::make_unique<Parts>(Parts{std::move(settingsFileName), mainWindow})) {}

ProgramRemote::~ProgramRemote() = default;

void ProgramRemote::Start() {
    if (LoadRemoteSettings(FParts->SettingsFileName).Enabled)
        qCWarning(lcRemote, "[Remote] Enabled=1, but this build has no remote control");
}

void ProgramRemote::StateChanged() {}

RemoteControl* ProgramRemote::Control() { return nullptr; }

void ProgramRemote::ShowVenueWindow() { ShowWindow(); }

void ProgramRemote::ShowWindow() {
    QMessageBox::information(&FParts->MainWindow, QStringLiteral("Remote control"),
                             QStringLiteral("This build of Standlift has no remote control."));
}

}  // namespace lecterna
