// Program entry of Standlift: one copy only, the splash, data folders fixed, the three
// required files present, then the windows and the event loop. Reads no arguments; always
// exits with 0.
#include <QApplication>
#include <QSessionManager>

#include <memory>
#include <string>

#include "EndSignals.h"
#include "QtCoreLog.h"
#include "StandliftProgram.h"
#include "art/ProgramArt.h"
#include "platform/SingleInstance.h"
#include "shell/DataLocations.h"
#include "shell/StartupChecks.h"
#include "splash/SplashForm.h"
#include "widgets/QtOperatorDialogs.h"

namespace {

constexpr char kInstanceLockName[] = "Standlift Control";

}  // namespace

int main(int argc, char* argv[]) {
    // A second copy ends at once, showing nothing and touching nothing.
    lecterna::SingleInstanceLock instanceLock;
    if (!instanceLock.Acquire(kInstanceLockName)) return 0;

    QApplication app(argc, argv);
    // From here the core's log lines go through the program's logging categories.
    lecterna::InstallQtCoreLog();
    QApplication::setWindowIcon(lecterna::ProgramIcon());
    // The splash stands from here until the three windows exist; an error box of the file
    // checks opens over it, and the splash steps behind it.
    auto splash = std::make_unique<lecterna::TSplashForm>();
    splash->ShowAndPaint();

    const lecterna::DataLocations locations = lecterna::DetectDataLocations();
    if (const auto missing = lecterna::CheckRequiredFiles(locations)) {
        lecterna::QtOperatorDialogs(splash.get()).ShowError(*missing);
        return 0;
    }

    // The task-bar entry belongs to the application and carries its name.
    QApplication::setApplicationName(QStringLiteral("Lecterna"));

    // The run order and database windows may still be open when the main window closes;
    // the program ends with the main window all the same.
    QApplication::setQuitOnLastWindowClosed(false);
    lecterna::StandliftProgram program(locations);
    program.CreateWindows();
    splash.reset();

    // Shutdown, `systemctl stop` and Ctrl+C: nobody is there to answer, so the close that
    // asks nothing runs before the program ends.
    lecterna::EndSignals endSignals;
    QObject::connect(&endSignals, &lecterna::EndSignals::endRequested, &program, [&program](int signal) {
        program.CloseWithoutQuestions("signal " + std::to_string(signal));
        QCoreApplication::quit();
    });
    // A desktop logout asks the close questions where the session manager lets us.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &program, [&program](QSessionManager& manager) {
        const bool mayAsk = manager.allowsInteraction();
        const bool closed = program.EndSession(mayAsk);
        if (mayAsk) manager.release();
        if (!closed) manager.cancel();
    });
    QApplication::exec();
    return 0;
}
