// The remote control where the build has one: the network room, its control and its window.
#include "ProgramRemote.h"

#include "RemoteControl.h"
#include "StandliftProgram.h"
#include "remotewindow/RemoteWindow.h"
#include "venuewindow/VenueWindow.h"

#include <QWidget>

// Both categories are defined at global scope, outside the namespace, to match the declarations in
// ProgramRemote.h; every file that includes that header logs under these two objects.
Q_LOGGING_CATEGORY(lcRemote, "lecterna.remote")
Q_LOGGING_CATEGORY(lcVenue, "lecterna.venue")

namespace lecterna {

// Holds the remote control by value, together with the main window that becomes the parent of both
// windows; each window stays null until the operator first asks for it.
struct ProgramRemote::Parts {
    Parts(ShowCommands& commands, std::string settingsFileName, QWidget& main)
        : Control(commands, std::move(settingsFileName)), MainWindow(main) {}

    // Members are destroyed in reverse order, so Venue and Window go before Control; their lambdas
    // capture Control by reference and so never outlive it.
    RemoteControl Control;
    QWidget& MainWindow;
    // Created on the first ShowWindow and kept afterwards; later calls only refresh, show and
    // raise it.
    std::unique_ptr<RemoteWindow> Window;
    std::unique_ptr<VenueWindow> Venue;
};

ProgramRemote::ProgramRemote(ShowCommands& commands, std::string settingsFileName, QWidget& mainWindow)
    : FParts(std::make_unique<Parts>(commands, std::move(settingsFileName), mainWindow)) {}

ProgramRemote::~ProgramRemote() = default;

// Reads the settings file and starts whatever it enables; ProgramRemote.h says this runs once the
// windows exist.
void ProgramRemote::Start() { FParts->Control.StartFromSettings(); }

void ProgramRemote::StateChanged() { FParts->Control.StateChanged(); }

// Always non-null in this build, because Control is a member of Parts.
RemoteControl* ProgramRemote::Control() { return &FParts->Control; }

void ProgramRemote::ShowWindow() {
    // Builds the window only once; its links and its connection to changed are made just that one
    // time.
    if (!FParts->Window) {
        RemoteControl& control = FParts->Control;
        FParts->Window = std::make_unique<RemoteWindow>(
            RemoteWindowLinks{[&control] {
                                  // The view is built afresh from the control's live values on
                                  // every call, so the window never holds a copy that could go
                                  // stale.
                                  RemoteView view;
                                  view.On = control.Running();
                                  // Exactly one of three texts: running gives "On, port 8080" for
                                  // port 8080; enabled with a start error gives "Not started: "
                                  // plus that error; anything else gives "Off".
                                  if (control.Running())
                                      view.Status = QStringLiteral("On, port %1").arg(control.Port());
                                  else if (control.Values().Enabled && !control.StartError().isEmpty())
                                      view.Status = QStringLiteral("Not started: ") + control.StartError();
                                  else
                                      view.Status = QStringLiteral("Off");
                                  // The page links are listed only while the server runs;
                                  // otherwise both lists stay empty.
                                  if (control.Running()) {
                                      view.Urls = control.PageUrls(RemoteAccess::Control);
                                      view.ViewUrls = control.PageUrls(RemoteAccess::View);
                                  }
                                  view.Token = control.Token();
                                  view.ViewToken = control.ViewToken();
                                  view.Clients = control.ClientCount();
                                  view.LastCommand = control.LastCommand();
                                  // Checked in this order: OSC receiving, an OSC start error, the
                                  // server running while [Remote] OSC Port is 0, and otherwise
                                  // "Off".
                                  if (control.OscRunning())
                                      view.Osc = QStringLiteral("On, UDP port %1").arg(control.OscPort());
                                  else if (!control.OscStartError().isEmpty())
                                      view.Osc = QStringLiteral("Not started: ") + control.OscStartError();
                                  else if (control.Running() && control.Values().OscPort == 0)
                                      view.Osc = QStringLiteral("Off ([Remote] OSC Port is 0)");
                                  else
                                      view.Osc = QStringLiteral("Off");
                                  view.OscAllow = control.OscAllowText();
                                  view.OscFeedback = control.OscFeedbackTarget();
                                  // An empty target means no feedback was set up, so the window
                                  // shows the feedback error instead, which can also be empty.
                                  if (view.OscFeedback.isEmpty()) view.OscFeedback = control.OscFeedbackError();
                                  view.LastOscCommand = control.LastOscCommand();
                                  return view;
                              },
                              [&control](bool on) { control.SetEnabled(on); },
                              [&control] { control.RenewToken(RemoteAccess::Control); },
                              [&control] { control.RenewToken(RemoteAccess::View); }},
            &FParts->MainWindow);
        // The window is the receiver, so Qt drops this connection when the window is destroyed.
        QObject::connect(&control, &RemoteControl::changed, FParts->Window.get(), &RemoteWindow::Refresh);
    }
    // Refresh runs on every request, not only through changed, so the window shows the values as
    // of this request.
    FParts->Window->Refresh();
    FParts->Window->show();
    FParts->Window->raise();
    FParts->Window->activateWindow();
}

void ProgramRemote::ShowVenueWindow() {
    if (!FParts->Venue) {
        RemoteControl& control = FParts->Control;
        // Reads the venue settings and the connection words each time it is called, as the remote
        // window's view does.
        auto view = [&control] {
            const VenueSettings& v = control.Venue();
            VenueView shown;
            shown.Broker = QString::fromStdString(v.Broker);
            shown.Room = QString::fromStdString(v.Room);
            shown.RoomName = QString::fromStdString(v.RoomName);
            shown.User = QString::fromStdString(v.User);
            shown.CaFile = QString::fromStdString(v.CaFile);
            shown.Commands = v.Commands;
            shown.Connection = control.VenueConnection();
            return shown;
        };
        // Returns the error text that ApplyVenue fills in, which stays empty when nothing failed;
        // a null password leaves the stored secret as it is.
        auto apply = [&control](const VenueView& fields, const std::optional<std::string>& password) {
            VenueSettings settings;
            settings.Broker = fields.Broker.toStdString();
            settings.Room = fields.Room.toStdString();
            settings.RoomName = fields.RoomName.toStdString();
            settings.User = fields.User.toStdString();
            settings.CaFile = fields.CaFile.toStdString();
            settings.Commands = fields.Commands;
            QString error;
            control.ApplyVenue(settings, password, &error);
            return error;
        };
        FParts->Venue = std::make_unique<VenueWindow>(VenueWindowLinks{view, apply}, &FParts->MainWindow);
        // Only the connection line follows changed; the other fields are reloaded through Refresh
        // when the window is shown again.
        QObject::connect(&control, &RemoteControl::changed, FParts->Venue.get(), &VenueWindow::RefreshConnection);
    }
    FParts->Venue->Refresh();
    FParts->Venue->show();
    FParts->Venue->raise();
    FParts->Venue->activateWindow();
}

// Defined in this file because only this build has a control to return; it dereferences Control(),
// which here is never null.
RemoteControl& StandliftProgram::Remote() { return *FRemote->Control(); }

}  // namespace lecterna
