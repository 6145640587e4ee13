// TMainForm of the Linux twin under Qt Test: its size, place and timer, the one tick that
// writes the report and closes the window, the error path, and the error box itself.
#include "FakeMachine.h"
#include "MainForm.h"
#include "PosixReportFolder.h"
#include "QtErrorBox.h"
#include "TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <filesystem>

using dirprobe::TMainForm;
using dirprobe::test::FakeMachine;
using dirprobe::test::RecordingErrorBox;
using lecterna::test::TempFolder;

namespace {

// Notes whether Timer1 was still running when an error was shown.
class TimerWatchingErrorBox final : public dirprobe::ErrorBox {
public:
    // Must be set before the first timer tick, because ShowError dereferences it.
    TMainForm* form = nullptr;
    std::vector<std::string> shown;
    bool timerActiveWhileShown = false;
    void ShowError(std::string_view text) override {
        shown.emplace_back(text);
        // The flag is ORed, so one sighting of an active timer stays recorded across several
        // errors.
        timerActiveWhileShown = timerActiveWhileShown || form->Timer1()->isActive();
    }
};

}  // namespace

class TestDirprobeForm : public QObject {
    Q_OBJECT

private slots:
    // No event loop runs in this test, so the timer never ticks and the fakes are never asked
    // anything.
    void hasTheDesignSizePlaceAndStyle() {
        FakeMachine machine;
        TempFolder dir;
        dirprobe::PosixReportFolder folder(dir.Path());
        RecordingErrorBox errors;
        TMainForm form(machine, folder, errors);

        QCOMPARE(form.objectName(), QString("TMainForm"));
        QCOMPARE(form.size(), QSize(124, 29));
        // Equal minimum and maximum sizes fix the window at 124 by 29.
        QCOMPARE(form.minimumSize(), form.maximumSize());  // the operator cannot resize it
        QCOMPARE(form.pos(), QPoint(0, 0));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(form.autoFillBackground());
        auto* timer = form.findChild<QTimer*>("Timer1");
        QCOMPARE(timer, form.Timer1());
        QCOMPARE(timer->interval(), 10);
        QVERIFY(timer->isActive());  // enabled by the creation step
        QVERIFY(!timer->isSingleShot());
    }

    // Folder 26 fills the CSIDL_APPDATA line. The test waits for the window to be exposed, then
    // polls the event loop for up to 5 s until the tick hides it.
    void firstTickWritesTheReportAndClosesTheWindow() {
        FakeMachine machine;
        machine.folders[26] = "/home/op/.config";
        TempFolder dir;
        dirprobe::PosixReportFolder folder(dir.Path());
        RecordingErrorBox errors;
        TMainForm form(machine, folder, errors);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);

        QVERIFY(!form.Timer1()->isActive());
        QVERIFY(errors.shown.empty());
        const std::string report = lecterna::test::ReadBytes(dir.File("DataDirectory.ini"));
        QCOMPARE(std::count(report.begin(), report.end(), '\n'), 22);
        QVERIFY(report.find("CSIDL_APPDATA=/home/op/.config\r\n") != std::string::npos);
        // The timer repeats every 10 ms, so a single query proves it was stopped before it could
        // tick a second time.
        QCOMPARE(machine.wow64Asked, 1);  // one tick, one report
    }

    // CallFailed makes the report fail with "Bad process handle". A real modal box runs its own
    // event loop, where a timer still running would tick again, so the error must be shown only
    // after Timer1 is stopped.
    void errorIsShownWithTheTimerOffAndTheWindowCloses() {
        FakeMachine machine;
        machine.wow64 = dirprobe::Wow64Answer::CallFailed;
        TempFolder dir;
        dirprobe::PosixReportFolder folder(dir.Path());
        TimerWatchingErrorBox errors;
        TMainForm form(machine, folder, errors);
        errors.form = &form;
        form.show();

        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);

        QCOMPARE(errors.shown, std::vector<std::string>{"Bad process handle"});
        QVERIFY(!errors.timerActiveWhileShown);
        // A failed report leaves no file at all.
        QVERIFY(!std::filesystem::exists(dir.File("DataDirectory.ini")));
    }

    void errorBoxShowsTheTextWithAnOkButton() {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Queued before ShowError blocks, this fires inside the message box's own event loop. It
        // records the title, text and icon, then clicks OK so that ShowError returns; without the
        // click the test would hang. A failing QVERIFY here only leaves the lambda.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QVERIFY(box->button(QMessageBox::Ok));
            box->button(QMessageBox::Ok)->click();
        });

        dirprobe::QtErrorBox errors;
        errors.ShowError("Cannot create file \"/opt/probe/DataDirectory.ini\". Permission denied");

        QCOMPARE(title, QString("Dirprobe"));
        QCOMPARE(text, QString("Cannot create file \"/opt/probe/DataDirectory.ini\". Permission denied"));
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

// QTEST_MAIN creates the QApplication. The moc include is needed because a Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestDirprobeForm)
#include "MainFormTest.moc"
