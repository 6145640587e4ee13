// Standlift as a whole against the stand controller simulator on a pseudo-terminal: the
// real composition (serial port, poll timer, windows, settings) in this process, and the
// real program file started as a process for the single-instance rule.
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "databasewindow/ConfData.h"
#include "mainwindow/ConfMain.h"
#include "runorder/RunOrder.h"
#include "runorderwindow/ConfRun.h"
#include "shell/DataLocations.h"
#include "shell/MessageTable.h"
#include "stands/PollCycle.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using test::ProgramInstallation;

bool HeightsAre(const PollCycle& cycle, const std::vector<int>& heights) {
    for (std::size_t n = 0; n < heights.size(); ++n)
        if (cycle.Stands()[n].ActualHeight != heights[n]) return false;
    return true;
}

bool AllStandsAnswer(PollCycle& cycle) {
    for (const TStandRecord& stand : cycle.Stands())
        if (!stand.Online) return false;
    return true;
}

}  // namespace

class ProgramE2ETest : public QObject {
    Q_OBJECT

private slots:
    void PollsEveryStandAndTakesADraggedTarget() {
        ProgramInstallation installation(/*speed=*/94.0 * 40.0);
        StandliftProgram program(installation.Locations());
        program.CreateWindows();
        PollCycle& cycle = program.Cycle();
        QVERIFY(cycle.CommsOpen());

        QTRY_VERIFY_WITH_TIMEOUT(AllStandsAnswer(cycle), 15000);
        QCOMPARE(QString::fromStdString(cycle.Stands()[5].DataText), QStringLiteral("50"));

        // What a glass drag leaves behind: a new Level text, sent by the next Take.
        cycle.Stands()[2].LevelText = "42";
        program.MainWindow().ShowLevelText(2);
        auto* take = program.MainWindow().findChild<QPushButton*>(QStringLiteral("TakeBtn"));
        QVERIFY(take != nullptr);
        take->click();

        QTRY_COMPARE_WITH_TIMEOUT(cycle.Stands()[2].ActualHeight, 42, 15000);
        QCOMPARE(cycle.Stands()[0].ActualHeight, 0);  // stand 1 was sent its own Level "0"
        // 42 units of 94 counts: 3948 = 0F6C hex.
        QVERIFY(ReadText(installation.LogPath()).find("*3A0F6C") != std::string::npos);

        QVERIFY(program.MainWindow().close());
        const std::string settings = ReadText(installation.Locations().SettingsFileName);
        QVERIFY(settings.find("Stands Displayed=8") != std::string::npos);
        QVERIFY(settings.find("Database Filename=" + installation.Locations().DefaultDatabaseFileName) !=
                std::string::npos);
    }

    // The two preset takes of the assembled program, each from its window's Take button: the
    // database take reads the row selected in the database grid, the run order take the
    // current entry, and both move the stands in use and name the speaker.
    void DatabaseAndRunOrderTakesMoveTheStandsFromTheirWindows() {
        ProgramInstallation installation(/*speed=*/94.0 * 40.0);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        PollCycle& cycle = program.Cycle();
        QVERIFY(cycle.CommsOpen());
        QTRY_VERIFY_WITH_TIMEOUT(AllStandsAnswer(cycle), 15000);
        auto* speaker = program.MainWindow().findChild<QLabel*>(QStringLiteral("CurrentSpeaker"));
        QVERIFY(speaker != nullptr);

        program.Presets()[6].ID = u"Test Speaker";
        program.Presets()[6].Heights = {5, 15, 25, 35, 45, 55, 65, 75};
        program.Presets()[8].ID = u"Guest";
        program.Presets()[8].Heights = {20, 20, 20, 20, 20, 20, 20, 20};

        auto* grid = program.DataScreen().findChild<QTableView*>(QStringLiteral("DatabaseGrid"));
        QVERIFY(grid != nullptr);
        grid->setCurrentIndex(grid->model()->index(7, 0));  // row 7 shows preset 6
        QCOMPARE(program.DataScreen().DatabaseRow(), 7);
        program.DataScreen().findChild<QToolButton*>(QStringLiteral("TakeBtn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(speaker->text(), QStringLiteral("Test Speaker"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {5, 15, 25, 35, 45, 55, 65, 75}), 15000);

        DropRunOrderEntry(program.RunOrder(), 8, -1);  // appended, and row 1 becomes current
        program.RunScreen().findChild<QToolButton*>(QStringLiteral("RunOrderTakeBtn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(speaker->text(), QStringLiteral("1 : Guest"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {20, 20, 20, 20, 20, 20, 20, 20}), 15000);
    }

    // The close runs the database step, the run order question and the settings write in
    // that order; a run order file that cannot be written keeps the window open and the
    // settings file untouched, and a second close with a good name goes through.
    void CloseAsksAboutTheRunOrderAndStaysOpenWhenItCannotBeWritten() {
        ProgramInstallation installation(/*speed=*/0.0);
        auto prompt = std::make_unique<test::ScriptedPrompt>();
        test::ScriptedPrompt& script = *prompt;
        StandliftProgram program(installation.Locations(), std::move(prompt));
        program.CreateWindows();
        const std::string settingsBefore = ReadText(installation.Locations().SettingsFileName);

        // The database file vanished during the run: the close writes the default file unasked.
        std::filesystem::remove(installation.Locations().DefaultDatabaseFileName);
        program.Presets()[3].ID = u"Chair";
        DropRunOrderEntry(program.RunOrder(), 3, -1);

        script.Answers = {true};
        script.SaveAnswer = installation.Root().toStdString() + "/no-such-folder/gala.ord";
        QVERIFY(!program.MainWindow().close());
        QVERIFY(program.MainWindow().isVisible());
        QCOMPARE(script.Questions.size(), std::size_t{1});
        QCOMPARE(script.Questions[0], LoadMessageTable(installation.Locations().MessageFileName)[28] + "?");
        QCOMPARE(script.Errors, std::vector<std::string>{"Unable to write to " + *script.SaveAnswer});
        QCOMPARE(ReadText(installation.Locations().SettingsFileName), settingsBefore);
        QVERIFY(std::filesystem::exists(installation.Locations().DefaultDatabaseFileName));

        script.Answers = {true};
        script.SaveAnswer = installation.Root().toStdString() + "/gala.ord";
        QVERIFY(program.MainWindow().close());
        QCOMPARE(ReadText(*script.SaveAnswer), std::string("3\r\n"));
        const std::string settings = ReadText(installation.Locations().SettingsFileName);
        QVERIFY(settings.find("Run Order Filename=" + *script.SaveAnswer) != std::string::npos);
        QVERIFY(settings.find("R0=3") != std::string::npos);
    }

    void ASecondCopyEndsAtOnceWhileTheFirstPolls() {
        ProgramInstallation installation(/*speed=*/0.0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CSIDL_COMMON_APPDATA"), installation.Root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), installation.Root());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(STANDLIFT_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        // The running program polls: queries for stand 8 show it went round all stands.
        QTRY_VERIFY_WITH_TIMEOUT(ReadText(installation.LogPath()).find("*8Q1234") != std::string::npos, 15000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(STANDLIFT_PROGRAM), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::ProgramE2ETest)
#include "ProgramE2ETest.moc"
