// A private X desktop for window-manager tests: Xvfb on a free display and openbox on it,
// started before the Qt application and ended with the object. The stacking order and the
// active window are read back from the window manager with xprop.
#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

#include <string>

namespace lecterna::test {

class XDesktop {
public:
    // Exit code for a test program that cannot run here (no Xvfb on the machine).
    static constexpr int kSkipCode = 77;

    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    static bool Available();
    // Starts both and sets DISPLAY and QT_QPA_PLATFORM=xcb for the application to come.
    bool Start(std::string& error);

    // Client windows bottom to top, as the window manager stacks them.
    static QList<unsigned long> Stacking();
    static unsigned long ActiveWindow();

private:
    static bool AwaitManagedWindows();

    pid_t FServer = -1;
    pid_t FManager = -1;
};

}  // namespace lecterna::test
