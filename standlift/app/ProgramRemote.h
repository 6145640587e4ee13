// The remote control as the program carries it: started from the settings after the
// windows exist, told of every change the remote shows, and its window on the operator's
// request. On Linux the server, the API and the page; the Windows build has no remote yet.
#pragma once

#include <QLoggingCategory>

#include <memory>
#include <string>

class QWidget;

// lecterna.remote: defined by the remote control where there is one, by the stand-in where
// there is not.
Q_DECLARE_LOGGING_CATEGORY(lcRemote)
// lecterna.venue: the venue broker's connection, its refusals and the commands it carries.
Q_DECLARE_LOGGING_CATEGORY(lcVenue)

namespace lecterna {

class RemoteControl;
class RemoteWindow;
class ShowCommands;

class ProgramRemote {
public:
    ProgramRemote(ShowCommands& commands, std::string settingsFileName, QWidget& mainWindow);
    ~ProgramRemote();

    void Start();
    // Something a remote shows has changed.
    void StateChanged();
    // The operator's window: shown, raised and activated.
    void ShowWindow();
    // The venue window, likewise.
    void ShowVenueWindow();
    // The server and its state; none where the build has no remote.
    RemoteControl* Control();

private:
    struct Parts;
    std::unique_ptr<Parts> FParts;
};

}  // namespace lecterna
