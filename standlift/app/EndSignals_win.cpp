// EndSignals on Windows: the console control handler runs on a thread the system starts for
// it, so it only posts the request to the user-interface thread. For the console's close the
// system ends the process when the handler returns, so the handler waits (a few seconds at
// most) until the close that asks nothing has run.
#include "EndSignals.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <windows.h>

#include <atomic>

namespace lecterna {
namespace {

Q_LOGGING_CATEGORY(lcEnd, "lecterna.end")

// Signal numbers as the POSIX build reports them, so the log reads the same on both systems.
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

std::atomic<EndSignals*> gCatcher{nullptr};
std::atomic<bool> gRequested{false};
HANDLE gClosed = nullptr;  // set when the catcher ends, after the close has run

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !closing) return FALSE;
    // A second request while the close runs is left to the system's default: the process ends.
    if (gRequested.exchange(true)) return FALSE;
    EndSignals* catcher = gCatcher.load();
    if (!catcher) return FALSE;
    const int number = event == CTRL_C_EVENT ? kSigInt : kSigTerm;
    // Queued to the catcher's thread; dropped by Qt if the catcher is gone by then.
    QMetaObject::invokeMethod(
        catcher, [catcher, number] { emit catcher->endRequested(number); }, Qt::QueuedConnection);
    if (closing && gClosed) WaitForSingleObject(gClosed, 4500);  // the system allows about five seconds
    return TRUE;
}

}  // namespace

struct EndSignals::TCatch {
    bool Catching = false;
};

EndSignals::EndSignals(QObject* parent) : QObject(parent), FCatch(std::make_unique<TCatch>()) {
    gCatcher = this;
    gRequested = false;
    gClosed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FCatch->Catching = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    if (!FCatch->Catching) {
        qCWarning(lcEnd) << "no console control handler; Ctrl+C ends the program without its close, error"
                         << GetLastError();
    }
}

EndSignals::~EndSignals() {
    gCatcher = nullptr;
    if (FCatch->Catching) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    if (gClosed) {
        SetEvent(gClosed);
        // The handler thread may still wait on the event; the system ends it with the process.
    }
}

}  // namespace lecterna
