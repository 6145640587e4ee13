// Start-up of Standlift up to its main window's first paint, run as a fresh process by
// bench_app: the program entry's steps in order, each stamped on the monotonic clock and
// printed for the driver to subtract. Not a second program entry: it measures and ends.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "StandliftProgram.h"
#include "mainwindow/ConfMain.h"
#include "platform/SingleInstance.h"
#include "shell/DataLocations.h"
#include "shell/StartupChecks.h"
#include "splash/SplashForm.h"

namespace {

long long MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Notes the first paint event that reaches the main window itself.
class FirstPaintWatch final : public QObject {
public:
    bool Painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<lecterna::TConferenceForm*>(watched) != nullptr)
            Painted = true;
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const long long entered = MonotonicNs();
    if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--no-splash") != 0)) {
        std::fprintf(stderr,
                     "usage: bench_app_window <folder of the standlift program, ending with /> [--no-splash]\n");
        return 2;
    }
    // Without the splash, for the driver to tell what the splash adds to start-up.
    const bool withSplash = argc == 2;
    // The same steps as the program entry; the help file is looked up beside the real program.
    lecterna::SingleInstanceLock instanceLock;
    if (!instanceLock.Acquire("Standlift Control")) {
        std::fprintf(stderr, "another copy holds the single-instance lock\n");
        return 1;
    }
    QApplication app(argc, argv);
    const long long applicationMade = MonotonicNs();
    std::unique_ptr<lecterna::TSplashForm> splash;
    if (withSplash) {
        splash = std::make_unique<lecterna::TSplashForm>();
        splash->ShowAndPaint();
    }
    const long long splashPainted = MonotonicNs();

    lecterna::DataLocations locations = lecterna::DetectDataLocations();
    locations.ExeFolder = argv[1];
    if (const auto missing = lecterna::CheckRequiredFiles(locations)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Lecterna"));

    FirstPaintWatch watch;
    app.installEventFilter(&watch);
    lecterna::StandliftProgram program(locations);
    program.CreateWindows();
    splash.reset();
    const long long windowsMade = MonotonicNs();

    // The event loop as the program runs it, until the main window's first paint has been
    // handled (the poll timer keeps events coming, so the wait always wakes).
    const QDeadlineTimer deadline(10000);
    while (!watch.Painted && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const long long painted = MonotonicNs();
    app.removeEventFilter(&watch);
    if (!watch.Painted) {
        std::fprintf(stderr, "the main window was not painted within 10 s\n");
        return 1;
    }
    std::printf("entered %lld\napplication %lld\nsplash %lld\nwindows %lld\npainted %lld\n", entered, applicationMade,
                splashPainted, windowsMade, painted);
    return 0;
}
