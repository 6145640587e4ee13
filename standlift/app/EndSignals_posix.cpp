// The self-pipe behind EndSignals: a signal handler may only do async-signal-safe work,
// so it writes one byte and the event loop does the rest.
#include "EndSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lecterna {
namespace {

Q_LOGGING_CATEGORY(lcEnd, "lecterna.end")

constexpr int kCaught[] = {SIGTERM, SIGINT};

// Written by the handler, read by the notifier; -1 while no object catches.
volatile std::sig_atomic_t gWriteEnd = -1;
int gReadEnd = -1;

extern "C" void OnEndSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (gWriteEnd >= 0) {
        // A full pipe already holds a request; losing this byte loses nothing.
        [[maybe_unused]] const ssize_t ignored = ::write(gWriteEnd, &number, 1);
    }
    errno = saved;
}

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted system calls: the rest of the program need not expect EINTR from these.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

struct EndSignals::TCatch {
    QSocketNotifier* Notifier = nullptr;  // a child of the EndSignals object
};

EndSignals::EndSignals(QObject* parent) : QObject(parent), FCatch(std::make_unique<TCatch>()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcEnd) << "no pipe for SIGTERM and SIGINT; they end the program without its close:"
                         << std::strerror(errno);
        return;
    }
    gReadEnd = ends[0];
    gWriteEnd = ends[1];
    FCatch->Notifier = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
    connect(FCatch->Notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char numbers[16];
        const ssize_t n = ::read(gReadEnd, numbers, sizeof numbers);
        if (n <= 0) return;
        // The first request is acted on; a second signal while the close runs ends at once.
        for (const int signal : kCaught) SetHandler(signal, SIG_DFL);
        FCatch->Notifier->setEnabled(false);
        emit endRequested(numbers[0]);
    });
    for (const int signal : kCaught) SetHandler(signal, OnEndSignal);
}

EndSignals::~EndSignals() {
    if (gReadEnd < 0) return;
    for (const int signal : kCaught) SetHandler(signal, SIG_DFL);
    const int writeEnd = gWriteEnd;
    gWriteEnd = -1;
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
}

}  // namespace lecterna
