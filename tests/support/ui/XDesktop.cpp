// Starting Xvfb on a free display and openbox on it, and reading the root window's
// _NET_CLIENT_LIST_STACKING and _NET_ACTIVE_WINDOW through xprop.
#include "ui/XDesktop.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lecterna::test {
namespace {

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t Spawn(const char* const argv[]) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 1);
    const char* errors = std::getenv("XDESKTOP_ERRORS");
    ::dup2(errors ? ::open(errors, O_WRONLY | O_CREAT | O_APPEND, 0644) : devNull, 2);
    for (int fd = 3; fd < 256; ++fd) ::close(fd);
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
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
    if (!OnPath("openbox") || !OnPath("xprop")) {
        error = "openbox and xprop are needed beside Xvfb";
        return false;
    }
    // A display number nobody holds; another one when the server cannot take it.
    std::string display;
    for (int attempt = 0; attempt < 10 && display.empty(); ++attempt) {
        const int number = 200 + static_cast<int>((::getpid() + attempt * 37) % 600);
        const std::string candidate = ":" + std::to_string(number);
        if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
        const char* const server[] = {"Xvfb",        candidate.c_str(), "-screen", "0",
                                      "1280x800x24", "-nolisten",       "tcp",     nullptr};
        FServer = Spawn(server);
        ::setenv("DISPLAY", candidate.c_str(), 1);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(FServer, nullptr, WNOHANG) == FServer) {
                FServer = -1;
                break;
            }
            if (std::system("xprop -root _NET_SUPPORTED >/dev/null 2>&1") == 0) {
                display = candidate;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (display.empty()) End(FServer);
    }
    if (display.empty()) {
        error = "Xvfb did not start";
        return false;
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* const manager[] = {"openbox", "--sm-disable", nullptr};
    FManager = Spawn(manager);
    // The manager is ready once it names itself on the root window; one that gave up at
    // start (it sometimes does while the new server settles) is started again.
    for (int i = 0; i < 300; ++i) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0) return true;
        int status = 0;
        if (::waitpid(FManager, &status, WNOHANG) == FManager) {
            std::fprintf(stderr, "openbox ended (status %d); starting it again\n", status);
            FManager = Spawn(manager);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "openbox did not start on " + display;
    return false;
}

QList<unsigned long> XDesktop::Stacking() { return WindowIds(RootProperty("_NET_CLIENT_LIST_STACKING")); }

unsigned long XDesktop::ActiveWindow() {
    const QList<unsigned long> ids = WindowIds(RootProperty("_NET_ACTIVE_WINDOW"));
    return ids.isEmpty() ? 0 : ids.front();
}

}  // namespace lecterna::test
