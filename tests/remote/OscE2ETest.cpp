// OSC against the assembled program and the stand simulator over a pseudo-terminal: oscsend
// from the allowed loopback address takes a run order entry, the next entry, a preset by
// number and by name, and aborts travelling stands; the same packets from 127.0.0.2 are
// refused (seen in the log) and change nothing; oscdump, as the feedback target, receives the
// speaker and the heights while the stands travel.
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <lo/lo.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "QtCoreLog.h"
#include "RemoteControl.h"
#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "remote/RemoteSettings.h"
#include "runorder/RunOrder.h"
#include "stands/PollCycle.h"
#include "ui/ProgramInstallation.h"
#include "ui/RemoteProbes.h"

namespace lecterna {
namespace {

using test::FreeTcpPort;
using test::HeightsAre;
using test::ReadText;
using test::RestAfter;
using test::TravelStart;

// Binding loopback port 0 lets the system choose a free port. The socket closes when the function
// returns, so the port is handed on unbound for the program or oscdump to take.
quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// A failed bind on any address means another process holds the port. The first test uses this to
// wait until oscdump listens before the show starts sending feedback to it.
bool UdpPortTaken(quint16 port) {
    QUdpSocket probe;
    return !probe.bind(QHostAddress::Any, port);
}

// The lines the program writes under lecterna.remote.
// The network thread logs too: the lines are kept under a lock.
QMutex gLinesLock;
// Every message logged under the category is appended here in arrival order and never cleared.
// Later tests therefore count lines before and after a packet, or filter by text unique to their
// own sender, instead of expecting an empty list.
QStringList gRemoteLines;
// This is the handler that was in place before Capture. Each message is passed on to it so the
// usual output still appears, and cleanupTestCase puts it back.
QtMessageHandler gPrevious = nullptr;
// The category arrives as a C string, so it is compared by content with strcmp. A message with no
// category is not kept but is still forwarded.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && std::strcmp(context.category, "lecterna.remote") == 0) {
        const QMutexLocker lock(&gLinesLock);
        gRemoteLines.append(message);
    }
    if (gPrevious != nullptr) gPrevious(type, context, message);
}

// This returns a copy taken under the lock, so callers can filter it while the network thread goes
// on appending.
QStringList RemoteLines() {
    const QMutexLocker lock(&gLinesLock);
    return gRemoteLines;
}

// This builds one OSC message with liblo. Types "i" add the int32, "s" adds the string, and any
// other types string (such as "") adds no argument, ignoring both values. The serialised buffer
// liblo returns is copied into the QByteArray and then released with std::free before the message
// itself is freed.
QByteArray Serialise(const char* path, const char* types, int i, const char* s) {
    lo_message m = lo_message_new();
    if (std::strcmp(types, "i") == 0) lo_message_add_int32(m, i);
    if (std::strcmp(types, "s") == 0) lo_message_add_string(m, s);
    std::size_t size = 0;
    void* bytes = lo_message_serialise(m, path, nullptr, &size);
    QByteArray packet(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    lo_message_free(m);
    return packet;
}

}  // namespace

// Each slot builds its own program, installation and ports, so no stand or run order state carries
// from one test to the next. A Q_OBJECT class declared in a .cpp needs that file's moc output
// included at the end.
class OscE2ETest : public QObject {
    Q_OBJECT

    struct Show {
        // The settings are written before StandliftProgram is constructed, so the program starts
        // with OSC on the chosen port and feedback target. A failing QVERIFY inside the lambda
        // returns only from the lambda, and construction goes on. Members are set up in
        // declaration order: installation, then oscPort, then program in the body.
        explicit Show(const std::string& feedback) : installation(/*speed=*/94.0 * 15.0), oscPort(FreeUdpPort()) {
            RemoteSettings remote;
            remote.Enabled = true;
            remote.Listen = "127.0.0.1";
            remote.Port = FreeTcpPort();
            remote.OscPort = oscPort;
            remote.OscFeedback = feedback;
            [&] { QVERIFY(SaveRemoteSettings(remote, installation.Locations().SettingsFileName)); }();
            program =
                std::make_unique<StandliftProgram>(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
            program->CreateWindows();
            // The run order strings below pick these slots: entry 2 is "4", and the tests then
            // expect Keynote's 50. Preset numbers run one higher than the slot, so preset 3 gives
            // Chair's 30 and preset 7 gives Panel's 20.
            program->Presets()[2] = Preset(u"Chair", 30);
            program->Presets()[4] = Preset(u"Keynote", 50);
            program->Presets()[6] = Preset(u"Panel", 20);
            program->RunOrder().RunOrderList = {"2", "4", "6"};
            program->RunOrder().RunOrderPosition = 1;
        }
        // Every stand's height gets the same value, so the tests can compare all stands with one
        // number.
        static TPreset Preset(std::u16string name, std::uint8_t height) {
            TPreset preset;
            preset.ID = std::move(name);
            preset.Heights.fill(height);
            return preset;
        }
        // oscsend, as a desk operator would type it.
        void OscSend(const QStringList& message) {
            // The loopback address and the show's OSC port are put before the path, types and
            // values. oscsend is given up to ten seconds and must exit with 0.
            QProcess oscsend;
            oscsend.start(QStringLiteral("oscsend"), QStringList{"127.0.0.1", QString::number(oscPort)} + message);
            QVERIFY(oscsend.waitForFinished(10000));
            QCOMPARE(oscsend.exitCode(), 0);
        }

        // Being declared first, the installation outlives the program, which is destroyed before
        // it.
        test::ProgramInstallation installation;
        quint16 oscPort;
        std::unique_ptr<StandliftProgram> program;
    };

private slots:
    // QSKIP in initTestCase skips every test in the class. The capture handler is installed before
    // InstallQtCoreLog runs.
    void initTestCase() {
        if (QStandardPaths::findExecutable("oscsend").isEmpty() || QStandardPaths::findExecutable("oscdump").isEmpty())
            QSKIP("oscsend and oscdump (liblo-tools) are not installed");
        gPrevious = qInstallMessageHandler(Capture);
        // As the program's main() does: the network room's lines under lecterna.remote.
        InstallQtCoreLog();
    }
    void cleanupTestCase() { qInstallMessageHandler(gPrevious); }

    void OscsendTakesAndAbortsAndOscdumpHearsTheStandsTravel() {
        const quint16 dumpPort = FreeUdpPort();
        QProcess oscdump;
        QByteArray dumped;
        // Output is collected as it arrives, because oscdump runs until it is killed at the end of
        // the test.
        connect(&oscdump, &QProcess::readyReadStandardOutput, this, [&] { dumped += oscdump.readAllStandardOutput(); });
        oscdump.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(dumpPort)});
        QVERIFY(oscdump.waitForStarted(5000));
        // This waits until oscdump has bound its port, so no feedback is sent before anything
        // listens.
        QTRY_VERIFY_WITH_TIMEOUT(UdpPortTaken(dumpPort), 5000);

        Show show("127.0.0.1:" + std::to_string(dumpPort));
        RemoteControl& remote = show.program->Remote();
        QVERIFY2(remote.OscRunning(), qPrintable(remote.OscStartError()));
        QCOMPARE(remote.OscPort(), int(show.oscPort));
        QCOMPARE(remote.OscAllowText(), QStringLiteral("127.0.0.1"));  // the default
        PollCycle& cycle = show.program->Cycle();
        // The eighth stand being online is taken as the stands being connected before any command
        // is sent.
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[7].Online, 15000);

        // Entry 2 is "4", so all stands go to Keynote's 50 and the position moves from 1 to 2.
        show.OscSend({"/lecterna/runorder/take", "i", "2"});
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {50, 50, 50}), 15000);
        QCOMPARE(show.program->RunOrder().RunOrderPosition, 2);
        QVERIFY(remote.LastOscCommand().contains(QStringLiteral("take run order entry 2 (accepted)  from 127.0.0.1:")));

        // Next moves from entry 2 to entry 3, "6", giving Panel's 20 and position 3.
        show.OscSend({"/lecterna/runorder/next"});
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {20, 20, 20}), 15000);
        QCOMPARE(show.program->RunOrder().RunOrderPosition, 3);

        show.OscSend({"/lecterna/preset/take", "i", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {30, 30}), 15000);

        // The lower-case "keynote" still selects the preset named Keynote, as the expected 50
        // shows.
        show.OscSend({"/lecterna/preset/take", "s", "keynote"});
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {50, 50}), 15000);

        // The desk heard the speaker and stand 1 on its way from 30 to 50.
        QTRY_VERIFY_WITH_TIMEOUT(dumped.contains("/lecterna/speaker s \"Keynote\""), 5000);
        // Both forms of the speaker text must appear in the dump: plain "Keynote" and "2 :
        // Keynote".
        QVERIFY2(dumped.contains("/lecterna/speaker s \"2 : Keynote\""), dumped.right(2000).constData());
        // An optional timestamp of hex digits and dots may come before the path on each line. The
        // two integers are captured, and MultilineOption makes ^ and $ match at every line of the
        // dump.
        const QRegularExpression stand1(QStringLiteral("^[0-9a-f.]* ?/lecterna/stand/1 ii (\\d+) (\\d+)$"),
                                        QRegularExpression::MultilineOption);
        // This waits for the arrival line first, so every line from the travel is in the dump
        // before counting.
        QTRY_VERIFY_WITH_TIMEOUT(dumped.contains("/lecterna/stand/1 ii 50 50"), 5000);
        int between = 0;
        for (auto it = stand1.globalMatch(QString::fromUtf8(dumped)); it.hasNext();) {
            const auto m = it.next();
            // Only lines showing stand 1 strictly between 30 and 50 with 50 as the second value
            // are counted. For example "ii 41 50" counts, while "ii 30 50" and "ii 50 50" do not.
            between += m.captured(2) == QLatin1String("50") && m.captured(1).toInt() > 30 && m.captured(1).toInt() < 50;
        }
        QVERIFY2(between >= 2, qPrintable(QStringLiteral("%1 heights of stand 1 while travelling:\n").arg(between) +
                                          QString::fromUtf8(dumped)));
        // Each of the eight stands must have been reported at least once.
        for (int n = 1; n <= 8; ++n) QVERIFY(dumped.contains("/lecterna/stand/" + QByteArray::number(n) + " ii "));

        // Abort: stands on their way from 50 to 20 stop where they are.
        show.OscSend({"/lecterna/preset/take", "i", "7"});
        // Waiting until stand 1 is below 46 makes sure it is mid-travel when the abort arrives.
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[0].ActualHeight < 46, 15000);
        const std::size_t travel = TravelStart(ReadText(show.installation.LogPath()), 1);
        show.OscSend({"/lecterna/abort"});
        // RestAfter is read from the log position TravelStart gave, and the test waits until it
        // returns a non-negative height.
        QTRY_VERIFY_WITH_TIMEOUT(RestAfter(ReadText(show.installation.LogPath()), travel, 1) >= 0, 15000);
        const int stopped = RestAfter(ReadText(show.installation.LogPath()), travel, 1);
        // A stop strictly between 20 and 50 shows that the stand neither reached its target nor
        // stayed at its start.
        QVERIFY2(stopped > 20 && stopped < 50, qPrintable(QStringLiteral("stand 1 stopped at %1").arg(stopped)));
        QTRY_COMPARE_WITH_TIMEOUT(cycle.Stands()[0].ActualHeight, stopped, 5000);
        // oscdump never exits by itself, so it is killed and reaped before the QProcess goes out
        // of scope.
        oscdump.kill();
        oscdump.waitForFinished(5000);
    }

    void TheSamePacketsFromARefusedAddressChangeNothing() {
        // With an empty feedback setting no target is set, as the next checks confirm.
        Show show(std::string{});
        PollCycle& cycle = show.program->Cycle();
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[7].Online, 15000);
        QVERIFY(show.program->Remote().OscFeedbackTarget().isEmpty());
        QUdpSocket refused;
        QVERIFY2(refused.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0), qPrintable(refused.errorString()));
        // The text names this socket's port, so lines left from earlier tests in the never-cleared
        // list cannot match.
        const QString sender = QStringLiteral("OSC from 127.0.0.2:%1 dropped").arg(refused.localPort());
        const QByteArray packets[] = {
            Serialise("/lecterna/runorder/take", "i", 2, nullptr), Serialise("/lecterna/runorder/next", "", 0, nullptr),
            Serialise("/lecterna/preset/take", "i", 5, nullptr), Serialise("/lecterna/preset/take", "s", 0, "Keynote"),
            Serialise("/lecterna/abort", "", 0, nullptr)};
        // All eight targets are recorded beforehand, to prove afterwards that no refused packet
        // moved any stand.
        const std::array<int, 8> before = [&] {
            std::array<int, 8> t{};
            for (std::size_t i = 0; i < 8; ++i) t[i] = cycle.Stands()[i].TargetHeight;
            return t;
        }();
        for (const QByteArray& packet : packets) {
            // Counting before each send and waiting for one more line shows each packet was
            // received and refused before the next goes out.
            const qsizetype seen = RemoteLines().filter(sender).size();
            QCOMPARE(refused.writeDatagram(packet, QHostAddress::LocalHost, show.oscPort), packet.size());
            // Dispatched and refused: its line names the sender.
            QTRY_COMPARE_WITH_TIMEOUT(RemoteLines().filter(sender).size(), seen + 1, 5000);
        }
        // All five refusals give the same reason.
        QCOMPARE(RemoteLines().filter(sender).filter(QStringLiteral("not in OSC Allow")).size(), 5);
        QCOMPARE(cycle.PendingCommand(), StandCommand::None);
        QCOMPARE(show.program->RunOrder().RunOrderPosition, 1);
        for (std::size_t i = 0; i < 8; ++i) QCOMPARE(cycle.Stands()[i].TargetHeight, before[i]);
        // Refused packets are not recorded as the last OSC command.
        QVERIFY(show.program->Remote().LastOscCommand().isEmpty());

        // The same packet from the allowed address is obeyed: the port and the packets were right.
        QUdpSocket allowed;
        QVERIFY(allowed.bind(QHostAddress::LocalHost, 0));
        // packets[2] is preset 5, Keynote in slot 4, so the stands reaching 50 shows the port and
        // the serialised bytes were right.
        allowed.writeDatagram(packets[2], QHostAddress::LocalHost, show.oscPort);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {50, 50}), 15000);
    }

    void AFeedbackTargetThatIsNoneIsRefusedWithALine() {
        // OSC itself still starts with this target. Only feedback is left off, and the setting's
        // text appears both in the error and in a logged line.
        Show show("desk.local:9000");
        QVERIFY(show.program->Remote().OscRunning());
        QVERIFY(show.program->Remote().OscFeedbackTarget().isEmpty());
        QVERIFY(show.program->Remote().OscFeedbackError().contains(QStringLiteral("desk.local:9000")));
        QVERIFY(!RemoteLines().filter(QStringLiteral("OSC Feedback=desk.local:9000 refused")).isEmpty());
    }

    void APortInUseLeavesTheRestRunning() {
        // The squatter keeps its port bound on all addresses for the whole test, so the program's
        // OSC bind on that port fails.
        QUdpSocket squatter;
        QVERIFY(squatter.bind(QHostAddress::Any, 0));
        test::ProgramInstallation installation(94.0 * 60.0);
        RemoteSettings remote;
        remote.Enabled = true;
        remote.Listen = "127.0.0.1";
        remote.Port = FreeTcpPort();
        remote.OscPort = squatter.localPort();
        QVERIFY(SaveRemoteSettings(remote, installation.Locations().SettingsFileName));
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QVERIFY(!program.Remote().OscRunning());
        QVERIFY(program.Remote().OscStartError().contains(QString::number(squatter.localPort())));
        // Polling the stands still comes online even though OSC did not start.
        QTRY_VERIFY_WITH_TIMEOUT(program.Cycle().Stands()[0].Online, 15000);
    }
};

}  // namespace lecterna

// This creates the application object and runs the slots in declaration order, between
// initTestCase and cleanupTestCase.
QTEST_MAIN(lecterna::OscE2ETest)
#include "OscE2ETest.moc"
