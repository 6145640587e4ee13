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

#include <csignal>

#include "HostileLink.h"
#include "QtCycleLinks.h"
#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "TempFolder.h"
#include "databasewindow/ConfData.h"
#include "mainwindow/ConfMain.h"
#include "runorder/RunOrder.h"
#include "runorderwindow/ConfRun.h"
#include "shell/DataLocations.h"
#include "shell/MessageTable.h"
#include "shell/ProfileFile.h"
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

    // Before, a database save that failed at close lost the edits without a word and the
    // program ended. Now the failure is shown, the program stays open with nothing else
    // written, and a second close after a save elsewhere goes through.
    void CloseStaysOpenWhenTheDatabaseCannotBeWritten() {
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        auto prompt = std::make_unique<test::ScriptedPrompt>();
        test::ScriptedPrompt& script = *prompt;
        StandliftProgram program(where, std::move(prompt));
        program.CreateWindows();
        const std::string settingsBefore = ReadText(where.SettingsFileName);
        const std::string databaseBefore = ReadText(where.DefaultDatabaseFileName);

        // The disk is full when the changed table is saved over its own file.
        program.Presets()[3].ID = u"Chair";
        script.Answers = {true};
        script.SaveAnswer = where.DefaultDatabaseFileName;
        {
            test::ScopedFileSizeLimit full(databaseBefore.size() / 2);
            QVERIFY(!program.MainWindow().close());
        }
        QCOMPARE(script.Errors, std::vector<std::string>{"Unable to write to " + where.DefaultDatabaseFileName});
        QVERIFY(program.MainWindow().isVisible());
        QCOMPARE(ReadText(where.DefaultDatabaseFileName), databaseBefore);
        QCOMPARE(ReadText(where.SettingsFileName), settingsBefore);

        // A name in a folder that does not exist: the same, and the old name stays.
        script.Answers = {true};
        script.SaveAnswer = installation.Root().toStdString() + "/no-such-folder/Gala.db";
        QVERIFY(!program.MainWindow().close());
        QCOMPARE(script.Errors.back(), "Unable to write to " + *script.SaveAnswer);
        QCOMPARE(program.DataScreen().windowTitle(), QStringLiteral("Database: DBase0"));
        QCOMPARE(ReadText(where.SettingsFileName), settingsBefore);

        script.Answers = {true};
        script.SaveAnswer = installation.Root().toStdString() + "/Gala.db";
        QVERIFY(program.MainWindow().close());
        QVERIFY(ReadText(*script.SaveAnswer).find("ID=Chair") != std::string::npos);
        QVERIFY(ReadText(where.SettingsFileName).find("Database Filename=" + *script.SaveAnswer) != std::string::npos);
    }

    // Values no window can hold used to crash every start (a row count of 2^31 - 1 asked the
    // run order grid for 34 GB). The program starts, polls, and writes them back as they were.
    void SettingsNumbersNoWindowCanHoldStartAndGoBackUnchanged() {
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        std::string settings = ReadText(where.SettingsFileName);
        // Every occurrence: C0 is in both window sections.
        for (const std::string key : {"Row Count=1", "C0=40", "Width=354"}) {
            const std::string huge = key.substr(0, key.find('=') + 1) + "2147483647";
            QVERIFY2(settings.find(key) != std::string::npos, key.c_str());
            for (std::size_t at = settings.find(key); at != std::string::npos; at = settings.find(key, at))
                settings.replace(at, key.size(), huge);
        }
        std::ofstream(where.SettingsFileName, std::ios::binary | std::ios::trunc) << settings;

        StandliftProgram program(where, std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QTRY_VERIFY_WITH_TIMEOUT(AllStandsAnswer(program.Cycle()), 15000);
        QVERIFY(program.MainWindow().close());
        const std::string written = ReadText(where.SettingsFileName);
        const std::size_t runScreen = written.find("[Run Screen]");
        QVERIFY(runScreen != std::string::npos);
        for (const char* key : {"Row Count=2147483647", "C0=2147483647", "Width=2147483647"})
            QVERIFY2(written.find(key, runScreen) != std::string::npos, key);
        QVERIFY2(written.find("C0=2147483647") < runScreen, "[Database] C0 goes back too");
    }

    // A session that ends without leave to ask: no question, the settings (run order and
    // places) written, the database file left as it is even though the table changed.
    void SessionEndWithoutLeaveToAskClosesWithoutQuestions() {
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        auto prompt = std::make_unique<test::ScriptedPrompt>();
        test::ScriptedPrompt& script = *prompt;
        StandliftProgram program(where, std::move(prompt));
        program.CreateWindows();
        const std::string database = ReadText(where.DefaultDatabaseFileName);
        program.Presets()[3].ID = u"Chair";
        DropRunOrderEntry(program.RunOrder(), 3, -1);

        QVERIFY(program.EndSession(/*mayAsk=*/false));
        QVERIFY(script.Questions.empty());
        QVERIFY(script.SaveRequests.empty());
        QVERIFY(script.Errors.empty());
        QCOMPARE(ReadText(where.DefaultDatabaseFileName), database);
        QVERIFY(ReadText(where.SettingsFileName).find("R0=3") != std::string::npos);
        QVERIFY(!program.QueryTimer().IsActive());
        // Whatever follows (a window close from the ending event loop) asks nothing more.
        QVERIFY(program.MainWindow().close());
        QVERIFY(script.Questions.empty());
    }

    // With leave to ask, a logout runs the close with its questions.
    void SessionEndWithLeaveToAskAsksTheCloseQuestions() {
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        auto prompt = std::make_unique<test::ScriptedPrompt>();
        test::ScriptedPrompt& script = *prompt;
        StandliftProgram program(where, std::move(prompt));
        program.CreateWindows();
        program.Presets()[3].ID = u"Chair";
        script.Answers = {true};
        script.SaveAnswer = where.DefaultDatabaseFileName;
        QVERIFY(program.EndSession(/*mayAsk=*/true));
        QCOMPARE(script.Questions.size(), std::size_t{1});
        QVERIFY(ReadText(where.DefaultDatabaseFileName).find("ID=Chair") != std::string::npos);
        QVERIFY(!program.MainWindow().isVisible());
    }

    // The real program file, ended by a signal while it polls: before, nothing was saved.
    void EndSignalsRunTheCloseWithoutQuestions_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void EndSignalsRunTheCloseWithoutQuestions() {
        QFETCH(int, signal);
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        std::ofstream(where.SettingsFileName, std::ios::binary | std::ios::app) << "[Run Order]\nR0=4\nR1=7\n";
        const QProcessEnvironment env = installation.Environment();

        QProcess standlift;
        standlift.setProcessEnvironment(env);
        standlift.start(QStringLiteral(STANDLIFT_PROGRAM), {});
        QVERIFY(standlift.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(ReadText(installation.LogPath()).find("*8Q1234") != std::string::npos, 15000);
        // Gone while the program ran: the close with questions would write the table there.
        std::filesystem::remove(where.DefaultDatabaseFileName);

        QCOMPARE(::kill(static_cast<pid_t>(standlift.processId()), signal), 0);
        QVERIFY(standlift.waitForFinished(15000));
        QCOMPARE(standlift.exitStatus(), QProcess::NormalExit);
        QCOMPARE(standlift.exitCode(), 0);
        const std::string settings = ReadText(where.SettingsFileName);
        QVERIFY(settings.find("Database Filename=" + where.DefaultDatabaseFileName) != std::string::npos);
        QVERIFY(settings.find("R0=4") != std::string::npos);
        QVERIFY(settings.find("R1=7") != std::string::npos);
        QVERIFY(!std::filesystem::exists(where.DefaultDatabaseFileName));
        const QString log = QString::fromLocal8Bit(standlift.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("signal %1 - the preset database was left as it is").arg(signal)),
                 qPrintable(log));
    }

    // Another member of the data folder's group links standlift.ini to a file of the
    // operator's. The operator's Standlift, started and ended by SIGTERM, neither reads nor
    // writes through that link: it runs on the default settings, as with a settings file it
    // cannot read, leaves the file as it was, and the log says whose link it refused.
    void AnotherOperatorsSettingsLinkIsNeitherReadNorWritten() {
        if (::geteuid() != 0) QSKIP("needs root to give a link away");
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        const std::string victim = installation.Root().toStdString() + "/operator-a.bashrc";
        const std::string bashrc = "alias stands='echo up'\n[Main]\nCom Port Number=1\n";
        std::ofstream(victim, std::ios::binary) << bashrc;
        std::filesystem::remove(where.SettingsFileName);
        QVERIFY(test::PlantLinkAs(test::kOtherOperator, victim, where.SettingsFileName));

        QProcess standlift;
        standlift.setProcessEnvironment(installation.Environment());
        standlift.start(QStringLiteral(STANDLIFT_PROGRAM), {});
        QVERIFY(standlift.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(ReadText(installation.LogPath()).find("*8Q1234") != std::string::npos, 15000);
        QCOMPARE(::kill(static_cast<pid_t>(standlift.processId()), SIGTERM), 0);
        QVERIFY(standlift.waitForFinished(15000));
        QCOMPARE(standlift.exitStatus(), QProcess::NormalExit);

        QCOMPARE(ReadText(victim), bashrc);
        QVERIFY(std::filesystem::is_symlink(where.SettingsFileName));
        const QString log = QString::fromLocal8Bit(standlift.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("the link %1 belongs to user 61002")
                                  .arg(QString::fromStdString(where.SettingsFileName))),
                 qPrintable(log));
    }

    // The named database sits on a medium that was not mounted at start, so the table starts
    // empty. A close that edited nothing leaves the shared default file as it was and the
    // settings still naming the medium's file; before, the empty table replaced the default.
    void ACloseWithoutEditsLeavesTheDefaultDatabaseWhenItsFileIsMissing() {
        ProgramInstallation installation(/*speed=*/0.0);
        const DataLocations& where = installation.Locations();
        const std::string medium = installation.Root().toStdString() + "/media/Gala.db";
        ProfileFile settings = ProfileFile::Load(where.SettingsFileName);
        settings.WriteString("Database", "Database Filename", medium);
        QVERIFY(settings.Save(where.SettingsFileName));
        const std::string shared = ReadText(where.DefaultDatabaseFileName);

        StandliftProgram program(where, std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QVERIFY(program.Presets() == PresetTable{});
        QVERIFY(program.MainWindow().close());

        QCOMPARE(ReadText(where.DefaultDatabaseFileName), shared);
        QVERIFY(!std::filesystem::exists(where.DefaultDatabaseFileName + ".bak"));
        QVERIFY(ReadText(where.SettingsFileName).find("Database Filename=" + medium) != std::string::npos);
    }

    void ASecondCopyEndsAtOnceWhileTheFirstPolls() {
        ProgramInstallation installation(/*speed=*/0.0);
        const QProcessEnvironment env = installation.Environment();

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
