// Standlift as a whole with its teleprompter link on a session bus: the real composition
// against the stand simulator and prompterpeer. A database take reaches the peer's log, a
// name the peer pokes moves the simulated stands; one poked while the port is closed never does;
// a take that starts a teleprompter which never answers holds neither the take nor the polling.
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PeerProcess.h"
#include "ProgramTeleprompter.h"
#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "databasewindow/ConfData.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "mainwindow/ConfMain.h"
#include "shell/CoreLog.h"
#include "stands/PollCycle.h"
#include "ui/ProgramInstallation.h"

namespace lecterna {
namespace {

// The demo database's preset 0 ("Chair") and preset 2 ("Panel: Theo Marchetti").
const std::vector<int> kChairHeights{45, 45, 45, 45, 45, 45, 45, 45};
const std::vector<int> kPanelHeights{52, 38, 55, 41, 49, 36, 58, 44};

bool HeightsAre(const PollCycle& cycle, const std::vector<int>& heights) {
    for (std::size_t n = 0; n < heights.size(); ++n)
        if (cycle.Stands()[n].ActualHeight != heights[n]) return false;
    return true;
}

void EnableLink(const std::string& settingsFile) {
    std::ifstream in(settingsFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    const std::string off = "Cuewise Link Enabled=0";
    settings.replace(settings.find(off), off.size(), "Cuewise Link Enabled=1");
    std::ofstream(settingsFile, std::ios::binary) << settings;
}

// prompterpeer --poke, as a teleprompter pokes a name into the running program; its exit
// code, -1 when it did not end.
int PokeByPeer(const QString& name) {
    QProcess poke;
    poke.start(QStringLiteral(PROMPTERPEER),
               {QStringLiteral("--service"), QCoreApplication::applicationName(), QStringLiteral("--poke"), name});
    // The program answers on this thread: keep its events flowing while the peer waits.
    QDeadlineTimer deadline(10000);
    while (poke.state() != QProcess::NotRunning && !deadline.hasExpired()) QTest::qWait(10);
    return poke.state() == QProcess::NotRunning ? poke.exitCode() : -1;
}

// Frames of one letter ("Q" query, "A" height) in the simulator's log.
std::size_t SimulatorFrames(const test::ProgramInstallation& installation, char letter) {
    std::ifstream log(installation.LogPath());
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        const std::size_t star = line.find('*');
        if (star != std::string::npos && star + 2 < line.size() && line[star + 2] == letter) ++count;
    }
    return count;
}

}  // namespace

class ProgramLinkTest : public QObject {
    Q_OBJECT

private slots:
    void DatabaseTakeTellsThePeerAndItsPokeMovesTheStands() {
        test::PeerProcess peer;
        QVERIFY(peer.Start());
        test::ProgramInstallation installation(/*speed=*/94.0 * 60.0);
        EnableLink(installation.Locations().SettingsFileName);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        PollCycle& cycle = program.Cycle();
        QVERIFY(cycle.CommsOpen());

        // The database window's Take on row 3: the stands move, then the peer is told.
        auto* grid = program.DataScreen().findChild<QTableView*>(QStringLiteral("DatabaseGrid"));
        QVERIFY(grid != nullptr);
        grid->setCurrentIndex(grid->model()->index(3, 1));
        program.DataScreen().findChild<QToolButton*>(QStringLiteral("TakeBtn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(peer.LogLines().size(), 1, 15000);
        QCOMPARE(test::PeerProcess::WithoutTime(peer.LogLines()[0]),
                 QStringLiteral("poke DdeCuewiseServerItem 30 \"Speaker Panel: Theo Marchetti\\x00\""));
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, kPanelHeights), 20000);

        // The peer names "chair": the selection follows, the stands move, nothing is poked back.
        QCOMPARE(PokeByPeer(QStringLiteral("chair")), 0);
        QCOMPARE(program.DataScreen().DatabaseRow(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, kChairHeights), 20000);
        auto* speaker = program.MainWindow().findChild<QLabel*>(QStringLiteral("CurrentSpeaker"));
        QCOMPARE(speaker->text(), QStringLiteral("Chair"));
        // The next take's poke goes over the same connection as a poke back would have: once
        // the peer has it, anything sent before it is in the log too.
        grid->setCurrentIndex(grid->model()->index(3, 1));
        program.DataScreen().findChild<QToolButton*>(QStringLiteral("TakeBtn"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(peer.LogLines().size(), 2, 15000);
        QVERIFY(peer.LogLines()[1].contains(QStringLiteral("Speaker Panel: Theo Marchetti")));
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, kPanelHeights), 20000);

        // A name that no preset bears is acknowledged and changes nothing.
        QCOMPARE(PokeByPeer(QStringLiteral("Nobody")), 0);
        QCOMPARE(program.DataScreen().DatabaseRow(), 3);
        QCOMPARE(cycle.PendingCommand(), StandCommand::None);
        QVERIFY(program.MainWindow().close());
    }

    // A take the teleprompter asks for while the port is closed is dropped and logged: when
    // the port opens, perhaps hours later with nobody at the desk, the stands stay put.
    void APokeWhileThePortIsClosedIsDroppedAndTheStandsStayWhenItOpens() {
        test::ProgramInstallation installation(/*speed=*/94.0 * 60.0);
        const std::string port = installation.Locations().DataFolder + "ports/COM1";
        const std::filesystem::path device = std::filesystem::read_symlink(port);
        // COM1 names a plain file for now: the port does not open.
        std::filesystem::remove(port);
        std::ofstream(installation.Locations().DataFolder + "not-a-port").put('x');
        std::filesystem::create_symlink(installation.Locations().DataFolder + "not-a-port", port);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        PollCycle& cycle = program.Cycle();
        QVERIFY(!cycle.CommsOpen());

        std::vector<std::string> logged;
        const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
        QCOMPARE(PokeByPeer(QStringLiteral("CHAIR")), 0);
        SetCoreLogSink(old);
        QCOMPARE(program.DataScreen().DatabaseRow(), 1);  // the selection follows all the same
        QCOMPARE(cycle.PendingCommand(), StandCommand::None);
        const bool said = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("teleprompter") != std::string::npos && line.find("dropped") != std::string::npos;
        });
        QVERIFY2(said, "the dropped take was not logged");

        std::filesystem::remove(port);
        std::filesystem::create_symlink(device, port);
        cycle.StartComms(false);  // what the setup dialog does with a port that works again
        QVERIFY(cycle.CommsOpen());
        // Two full rounds of queries after the stands came on line: no take was sent.
        const std::vector<int> start{0, 10, 20, 30, 40, 50, 60, 70};
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, start), 20000);
        const std::size_t queries = SimulatorFrames(installation, 'Q');
        QTRY_VERIFY_WITH_TIMEOUT(SimulatorFrames(installation, 'Q') >= queries + 16, 20000);
        QCOMPARE(SimulatorFrames(installation, 'A'), std::size_t{0});
        QVERIFY(HeightsAre(cycle, start));
        QVERIFY(program.MainWindow().close());
    }

    // The teleprompter left; the next take starts it again, and the program started is up but
    // never takes its bus name. The take and the poll cycle go on while that start is pending:
    // the simulator sees a full round of queries meanwhile. Then the take's text is dropped
    // and the cause logged.
    void ATakeThatStartsATeleprompterWhichNeverAnswersHoldsNothing() {
        auto peer = std::make_unique<test::PeerProcess>();
        QVERIFY(peer->Start());
        test::ProgramInstallation installation(/*speed=*/94.0 * 60.0);
        EnableLink(installation.Locations().SettingsFileName);
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QVERIFY(program.Cycle().CommsOpen());
        CuewiseLink& link = program.Teleprompter().Link();
        QVERIFY(link.ConversationOpen());
        peer.reset();
        QTRY_VERIFY(!link.CuewiseLinkOpen());

        test::SlowTeleprompter slow;
        std::vector<std::string> logged;
        const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged.push_back(line); });
        QTRY_VERIFY_WITH_TIMEOUT(SimulatorFrames(installation, 'Q') >= 8, 20000);
        auto* grid = program.DataScreen().findChild<QTableView*>(QStringLiteral("DatabaseGrid"));
        grid->setCurrentIndex(grid->model()->index(3, 1));
        program.DataScreen().findChild<QToolButton*>(QStringLiteral("TakeBtn"))->click();
        // The poll step that carries the take out sends its heights, then starts the program.
        QTRY_VERIFY_WITH_TIMEOUT(slow.Started(), 15000);
        const std::size_t queries = SimulatorFrames(installation, 'Q');
        QVERIFY(link.StartPending());
        QTRY_VERIFY_WITH_TIMEOUT(SimulatorFrames(installation, 'Q') >= queries + 8 || !link.StartPending(), 15000);
        QVERIFY2(link.StartPending(), "a round of queries did not go out while the start was pending");
        QVERIFY(SimulatorFrames(installation, 'A') >= 1);  // the take's heights are on the line

        QTRY_VERIFY_WITH_TIMEOUT(!link.StartPending(), 15000);
        SetCoreLogSink(old);
        const bool said = std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("text for the teleprompter dropped") != std::string::npos &&
                   line.find("did not come up") != std::string::npos;
        });
        QVERIFY2(said, "the dropped text was not logged with its cause");
        QVERIFY(program.MainWindow().close());
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::ProgramLinkTest)
#include "ProgramLinkTest.moc"
