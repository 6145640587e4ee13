// Starting Xvfb on a display it picks and openbox on it, and reading the root window's
// _NET_CLIENT_LIST_STACKING and _NET_ACTIVE_WINDOW through xprop.
#include "ui/XDesktop.h"

#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lecterna::test {
namespace {

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts argv; passFd, when given, becomes the child's descriptor 3.
pid_t Spawn(const char* const argv[], int passFd = -1) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Ended with the test program even when it halts without its destructors (a sanitizer's
    // report), so no server or manager outlives it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    const char* errors = std::getenv("XDESKTOP_ERRORS");
    ::dup2(errors ? ::open(errors, O_WRONLY | O_CREAT | O_APPEND, 0644) : devNull, 2);
    int firstToClose = 3;
    if (passFd >= 0) {
        // dup2 leaves the copy open across exec; a descriptor already at 3 loses its flag.
        if (passFd != 3)
            ::dup2(passFd, 3);
        else
            ::fcntl(3, F_SETFD, 0);
        firstToClose = 4;
    }
    for (int fd = firstToClose; fd < 256; ++fd) ::close(fd);
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
}

// Reads the display number Xvfb writes to its -displayfd once it takes connections; empty
// when it ends first or stays silent for timeoutMs.
std::string ReadDisplayNumber(int fd, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[32];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) return {};
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

void End(pid_t& child) {
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    child = -1;
}

QString RootProperty(const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(5000)) return {};
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

QList<unsigned long> WindowIds(const QString& text) {
    QList<unsigned long> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(text); it.hasNext();) ids << it.next().captured().toULong(nullptr, 16);
    return ids;
}

}  // namespace

XDesktop::~XDesktop() {
    End(FManager);
    End(FServer);
}

bool XDesktop::Available() { return OnPath("Xvfb"); }

bool XDesktop::Start(std::string& error) {
    if (!OnPath("openbox") || !OnPath("xprop") || !OnPath("xmessage")) {
        error = "openbox, xprop and xmessage are needed beside Xvfb";
        return false;
    }
    // The server picks a free display itself, so test programs running at the same time never
    // meet on one.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for Xvfb";
        return false;
    }
    const char* const server[] = {"Xvfb", "-displayfd",  "3",         "-noreset", "-screen",
                                  "0",    "1280x800x24", "-nolisten", "tcp",      nullptr};
    FServer = Spawn(server, report[1]);
    ::close(report[1]);
    const std::string number = ReadDisplayNumber(report[0], 15000);
    ::close(report[0]);
    if (number.empty()) {
        End(FServer);
        error = "Xvfb did not start";
        return false;
    }
    const std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* const manager[] = {"openbox", "--sm-disable", nullptr};
    FManager = Spawn(manager);
    // The manager names itself on the root window first; one that gave up at start (it
    // sometimes does while the new server settles) is started again.
    bool named = false;
    for (int i = 0; i < 300; ++i) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) {
            named = true;
            break;
        }
        int status = 0;
        if (::waitpid(FManager, &status, WNOHANG) == FManager) {
            std::fprintf(stderr, "openbox ended (status %d); starting it again\n", status);
            FManager = Spawn(manager);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!named) {
        error = "openbox did not start on " + display;
        return false;
    }
    if (AwaitManagedWindows()) return true;
    error = "openbox on " + display + " takes no windows in";
    return false;
}

// Openbox names itself before it has finished starting, and a window mapped in between is
// never managed: a probe window (xmessage) is shown again until openbox lists it, and the
// list is empty again before the tests count windows.
bool XDesktop::AwaitManagedWindows() {
    const auto listed = [] { return std::system("xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 0x") == 0; };
    const auto waitFor = [](const auto& condition, int tenths) {
        for (int i = 0; i < tenths; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return condition();
    };
    for (int attempt = 0; attempt < 30; ++attempt) {
        const char* const probe[] = {"xmessage", "-geometry", "60x30+0+0", "probe", nullptr};
        pid_t shown = Spawn(probe);
        const bool managed = waitFor(listed, 10);
        End(shown);
        if (managed) return waitFor([&] { return !listed(); }, 50);
    }
    return false;
}

QList<unsigned long> XDesktop::Stacking() { return WindowIds(RootProperty("_NET_CLIENT_LIST_STACKING")); }

unsigned long XDesktop::ActiveWindow() {
    const QList<unsigned long> ids = WindowIds(RootProperty("_NET_ACTIVE_WINDOW"));
    return ids.isEmpty() ? 0 : ids.front();
}

}  // namespace lecterna::test
