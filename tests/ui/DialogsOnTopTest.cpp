// Questions are never hidden: under a real window manager (openbox on Xvfb) every message
// box and file dialog of the operator prompt opens above the program's stay-on-top tool
// windows, takes the keyboard, and message boxes stand in the middle of the screen. The
// stacking order is the window manager's own, read from the root window.
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <iostream>

#include "ui/XDesktop.h"
#include "widgets/QtOperatorDialogs.h"

using namespace lecterna;
using test::XDesktop;

namespace {

struct SeenOnTop {
    bool Opened = false;
    bool Topmost = false;
    bool Active = false;
    QPoint Centre;
};

// Waits for the modal dialog, then for the window manager to settle it, records what it
// sees and closes the dialog.
void WhenModalSettles(SeenOnTop& seen) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        seen.Opened = true;
        const unsigned long id = modal->winId();
        // The outcome is in `seen`; a dialog that never settles is reported by the test.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QList<unsigned long> stack = XDesktop::Stacking();
                seen.Topmost = !stack.isEmpty() && stack.back() == id;
                seen.Active = XDesktop::ActiveWindow() == id;
                return seen.Topmost && seen.Active;
            },
            8000));
        seen.Centre = modal->geometry().center();
        modal->reject();
    });
    timer->start();
}

// A main window and a tool window that stays on top, as the database and run order
// windows do, the tool window active.
struct ProgramWindows {
    ProgramWindows() {
        main.setWindowTitle(QStringLiteral("Standlift"));
        main.setGeometry(100, 100, 700, 500);
        tool.setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        tool.setWindowTitle(QStringLiteral("Run Order"));
        tool.setGeometry(300, 150, 700, 600);  // covers the middle of the screen
        main.show();
        tool.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tool));
        tool.activateWindow();
        if (!QTest::qWaitFor([&] { return XDesktop::Stacking().size() >= 2; }, 8000))
            qWarning("the window manager did not list both windows");
    }
    QWidget main;
    QWidget tool{&main};
};

}  // namespace

class TestDialogsOnTop : public QObject {
    Q_OBJECT

private slots:
    void questionOverTheMainWindowIsAboveTheToolWindows();
    void errorBoxOverTheActiveToolWindowIsOnTop();
    void saveDialogIsAboveTheToolWindows();
};

void TestDialogsOnTop::questionOverTheMainWindowIsAboveTheToolWindows() {
    ProgramWindows windows;
    QtOperatorDialogs prompt(&windows.main);
    SeenOnTop seen;
    WhenModalSettles(seen);
    prompt.AskYesNo("Save changes to the run order?");
    QVERIFY(seen.Opened);
    QVERIFY2(seen.Topmost, "the question is not the topmost window");
    QVERIFY2(seen.Active, "the question does not have the keyboard");
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((seen.Centre - middle).manhattanLength() <= 40, "the question is not in the middle of the screen");
}

void TestDialogsOnTop::errorBoxOverTheActiveToolWindowIsOnTop() {
    ProgramWindows windows;
    QtOperatorDialogs prompt;  // over whichever window is active
    SeenOnTop seen;
    WhenModalSettles(seen);
    prompt.ShowError("Unable to open Com port 1");
    QVERIFY(seen.Opened);
    QVERIFY2(seen.Topmost, "the error box is not the topmost window");
    QVERIFY2(seen.Active, "the error box does not have the keyboard");
}

void TestDialogsOnTop::saveDialogIsAboveTheToolWindows() {
    ProgramWindows windows;
    QtOperatorDialogs prompt(&windows.main);
    SeenOnTop seen;
    WhenModalSettles(seen);
    prompt.SaveFile({.Title = "Save run order",
                     .InitialFolder = "/tmp",
                     .InitialFileName = "gala.ord",
                     .Filter = "Run order files|*.ord",
                     .ConfirmOverwrite = true});
    QVERIFY(seen.Opened);
    QVERIFY2(seen.Topmost, "the save dialog is not the topmost window");
    QVERIFY2(seen.Active, "the save dialog does not have the keyboard");
}

int main(int argc, char** argv) {
    if (!XDesktop::Available()) {
        std::cout << "SKIP: Xvfb is not installed\n";
        return XDesktop::kSkipCode;
    }
    XDesktop desktop;
    std::string error;
    if (!desktop.Start(error)) {
        std::cerr << error << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    TestDialogsOnTop test;
    return QTest::qExec(&test, argc, argv);
}

#include "DialogsOnTopTest.moc"
