// The setup dialog in the assembled program against two stand simulators on pseudo-terminals:
// OK moves polling from the simulator on COM1 to the one on COM2 and shows the new stand
// count; the poll timer rests while the dialog is open; a port that cannot open is reported.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "QtCycleLinks.h"
#include "ScriptedPrompt.h"
#include "StandSimulator.h"
#include "StandliftProgram.h"
#include "mainwindow/ConfMain.h"
#include "setupdialog/Setup.h"
#include "stands/PollCycle.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

bool AllStandsAnswer(const PollCycle& cycle, int stands) {
    for (int n = 0; n < stands; ++n)
        if (!cycle.Stands()[static_cast<std::size_t>(n)].Online) return false;
    return true;
}

TSetupScreen* OpenDialog(StandliftProgram& program) {
    program.MainWindow().findChild<QPushButton*>(QStringLiteral("SetupBtn"))->click();
    return program.MainWindow().findChild<TSetupScreen*>(QString(), Qt::FindDirectChildrenOnly);
}

void PressOk(TSetupScreen& dialog, const QString& port, const QString& stands) {
    dialog.findChild<QLineEdit*>(QStringLiteral("ComPortNumberData"))->setText(port);
    dialog.findChild<QLineEdit*>(QStringLiteral("StandCountData"))->setText(stands);
    dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
}

}  // namespace

class SetupE2ETest : public QObject {
    Q_OBJECT

private slots:
    void OkMovesPollingToTheNewPortAndShowsTheNewStandCount() {
        test::ProgramInstallation installation(/*speed=*/0.0);  // stand i at 10·i
        standsim::StandSimConfig config;
        config.Stands.Speed = 0.0;
        for (int i = 0; i < 8; ++i)
            config.Stands.StartCounts[static_cast<std::size_t>(i)] = 94u * (5u + 10u * static_cast<unsigned>(i));
        standsim::StandSimulator second(config);
        std::string error;
        QVERIFY2(second.Start(error), error.c_str());
        std::filesystem::create_symlink(second.PortPath(), installation.Locations().DataFolder + "ports/COM2");

        auto prompt = std::make_unique<test::ScriptedPrompt>();
        test::ScriptedPrompt& script = *prompt;
        StandliftProgram program(installation.Locations(), std::move(prompt));
        program.CreateWindows();
        PollCycle& cycle = program.Cycle();
        QTRY_VERIFY_WITH_TIMEOUT(AllStandsAnswer(cycle, 8), 15000);
        QCOMPARE(cycle.Stands()[1].ActualHeight, 10);
        const int eightWide = program.MainWindow().width();

        QPointer<TSetupScreen> dialog = OpenDialog(program);
        QVERIFY(dialog);
        QVERIFY(!program.QueryTimer().IsActive());
        QCOMPARE(OpenDialog(program), dialog.data());  // Setup again: the same dialog
        QCOMPARE(program.MainWindow().findChildren<TSetupScreen*>().size(), qsizetype{1});

        PressOk(*dialog, QStringLiteral("2"), QStringLiteral("4"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
        QVERIFY(program.QueryTimer().IsActive());
        QVERIFY(cycle.CommsOpen());
        QCOMPARE(cycle.ComPortNumber(), 2);
        QCOMPARE(cycle.StandsDisplayed(), 4);
        QVERIFY(program.MainWindow().width() < eightWide);
        QVERIFY(!program.MainWindow().findChild<QWidget*>(QStringLiteral("Stand4Base"))->isVisible());
        QVERIFY(program.MainWindow().findChild<QWidget*>(QStringLiteral("Stand3Base"))->isVisible());

        // The heights now come from the second simulator, and only it hears the queries.
        QTRY_COMPARE_WITH_TIMEOUT(cycle.Stands()[1].ActualHeight, 15, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(cycle.Stands()[3].ActualHeight, 35, 15000);
        const std::size_t heard = second.FramesReceived();
        QTRY_VERIFY_WITH_TIMEOUT(second.FramesReceived() > heard + 8, 15000);
        QVERIFY(script.Errors.empty());

        // A port that cannot be opened: message 16 and the number, and the dialog closes.
        std::filesystem::create_symlink(installation.Root().toStdString() + "/no-such-device",
                                        installation.Locations().DataFolder + "ports/COM9");
        dialog = OpenDialog(program);
        QVERIFY(dialog);
        PressOk(*dialog, QStringLiteral("9"), QStringLiteral("4"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
        QCOMPARE(script.Errors, std::vector<std::string>{"Unable to open COM port 9"});
        QVERIFY(!cycle.CommsOpen());
        QCOMPARE(cycle.ComPortNumber(), 9);

        QVERIFY(program.MainWindow().close());
        second.Stop();
    }

    // The timer rests while the dialog is open and its next tick comes a full interval
    // after the dialog has gone.
    void ThePollTimerRestsWhileTheDialogIsOpen() {
        test::ProgramInstallation installation(/*speed=*/0.0);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QVERIFY(program.QueryTimer().IsActive());
        QPointer<TSetupScreen> dialog = OpenDialog(program);
        QVERIFY(!program.QueryTimer().IsActive());
        dialog->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
        QVERIFY(program.QueryTimer().IsActive());
        QVERIFY(program.QueryTimer().RemainingMs() > 400);
    }

    // Closing the program with the dialog open ends the dialog first, and the timer stays
    // stopped after the close.
    void CloseWithTheDialogOpenEndsItFirst() {
        test::ProgramInstallation installation(/*speed=*/0.0);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QPointer<TSetupScreen> dialog = OpenDialog(program);
        QVERIFY(dialog);
        QVERIFY(program.MainWindow().close());
        QVERIFY(dialog.isNull());
        QVERIFY(!program.QueryTimer().IsActive());
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::SetupE2ETest)
#include "SetupE2ETest.moc"
