// The link's server and client on a real session bus (run under dbus-run-session): pokes
// and their refusals as a peer sees them, the bus name held by another program, and the
// client against prompterpeer: pokes with their exact bytes, the start attempt (a text
// waits for the started teleprompter and never holds the thread), the peer leaving, refusing
// the hot link and never answering.
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include "shell/CoreLog.h"

#include "DdeBusClient.h"
#include "DdeBusServer.h"
#include "LinkFakes.h"
#include "PeerProcess.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "link/DdeNames.h"
#include "shell/Settings.h"

namespace lecterna {
namespace {

const QString kStandliftBusName = QStringLiteral("org.quorvex.dde.standlift");

QDBusMessage CallStandlift(const QString& method, const QVariantList& arguments,
                           const QString& path = QStringLiteral("/topic/conference_20stand_20control")) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kStandliftBusName, path, QString::fromLatin1(dde::kInterfaceName), method);
    call.setArguments(arguments);
    // The server answers on this thread: the call must keep its events flowing.
    return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
}

QDBusMessage Poke(const QByteArray& data, const QString& item = QStringLiteral("DdeLecternaServerItem")) {
    return CallStandlift(QStringLiteral("Poke"), {item, data});
}

// A Standlift server on its own bus connection, as the program has it, recording pokes.
struct StandliftServer {
    explicit StandliftServer(const QString& connectionName)
        : Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          Server(
              Bus, {"Standlift", dde::kServerTopic, dde::kServerItem},
              {.OnPoke = [this](const std::vector<std::string>& lines, const QByteArray&) { Pokes.push_back(lines); },
               .OnAdvise = {}}) {}
    ~StandliftServer() { QDBusConnection::disconnectFromBus(Bus.name()); }

    QDBusConnection Bus;
    std::vector<std::vector<std::string>> Pokes;
    DdeBusServer Server;
};

// The link's rules over the real client transport.
struct BusClient {
    BusClient() { Values.CuewiseLinkEnabled = true; }

    Settings Values;
    PresetTable Presets{};
    DdeBusClient Client{QDBusConnection::sessionBus()};
    CuewiseLink Link{CuewiseLinkLinks{.Values = Values,
                                      .Presets = Presets,
                                      .Client = Client,
                                      .SetDatabaseSelection = {},
                                      .CodePage = SystemCodePage("UTF-8"),
                                      .UserLocale = std::locale::classic()}};
    bool closed = false;
    void WatchClose() {
        Client.OnConversationClosed = [this] {
            closed = true;
            Link.DdeClientConv1Close();
        };
    }
};

// What reached the teleprompter's log before a marker poked now over the transport's own
// connection (a conversation opened for it if there is none): messages on one connection
// arrive in order, so once the marker is in the log, anything sent before it is too. Proves
// that a text was not sent without waiting a fixed time.
QStringList LinesBeforeAMarker(DdeBusClient& transport, const QString& log) {
    if (!transport.ConversationOpen() && !transport.OpenConversation(dde::kCuewiseService, dde::kCuewiseTopic))
        return {QStringLiteral("<no conversation for the marker>")};
    transport.PokeAsync(dde::kCuewiseItem, std::string("Marker") + '\0');
    const auto marked = [&] {
        const QStringList lines = test::PeerProcess::ReadLog(log);
        return !lines.isEmpty() && lines.last().endsWith(QStringLiteral("\"Marker\\x00\""));
    };
    if (!QTest::qWaitFor(marked, 5000)) return {QStringLiteral("<the marker did not arrive>")};
    QStringList lines = test::PeerProcess::ReadLog(log);
    lines.removeLast();
    return lines;
}

// Captures the core's log lines while it lives.
struct LinkLogLines {
    LinkLogLines() : Old(SetCoreLogSink([this](const std::string& line) { Lines.push_back(line); })) {}
    ~LinkLogLines() { SetCoreLogSink(Old); }
    bool Has(const std::string& part) const {
        return std::any_of(Lines.begin(), Lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    std::vector<std::string> Lines;
    CoreLogSink Old;
};

}  // namespace

class DdeBusTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("PATH", "/usr/bin:/bin"); }

    void PokesIntoStandliftsItemAreSplitIntoLinesAndAnswered() {
        StandliftServer standlift(QStringLiteral("standlift"));
        QVERIFY(standlift.Server.OwnsBusName());
        QSignalSpy changed(&standlift.Server, &DdeBusServer::Changed);

        QCOMPARE(Poke(QByteArray("Chair\r\nSecond\0", 14)).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(standlift.Pokes.size(), 1u);
        QCOMPARE(standlift.Pokes[0], (std::vector<std::string>{"Chair", "Second"}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][1].toByteArray(), QByteArray("Chair\r\nSecond\r\n\0", 16));

        // Any spelling of the topic reaches the same conversation; its Topic keeps the text.
        const QDBusMessage request =
            CallStandlift(QStringLiteral("Request"), {QStringLiteral("DdeLecternaServerItem")},
                          QString::fromStdString(dde::ObjectPathForTopic("CONFERENCE STAND control")));
        QCOMPARE(request.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(request.arguments().value(0).toByteArray(), QByteArray("Chair\r\nSecond\r\n\0", 16));
        QCOMPARE(standlift.Server.property("Topic").toString(), QStringLiteral("Conference Stand Control"));
    }

    void BadPokesAreRefusedOrReadAsTextNeverACrash() {
        StandliftServer standlift(QStringLiteral("standlift"));
        struct Refusal {
            QString item;
            QByteArray data;
            const char* error;
        };
        const Refusal refusals[] = {
            {QStringLiteral("ddelecternaserveritem"), QByteArray("Chair\0", 6), dde::kErrorUnknownItem},
            {QStringLiteral("DdeLecternaServerItem"), QByteArray(), dde::kErrorNotText},
            {QStringLiteral("DdeLecternaServerItem"), QByteArray(1024 * 1024, 'A'), dde::kErrorTooLarge},
        };
        for (const Refusal& refusal : refusals) {
            const QDBusMessage reply = Poke(refusal.data, refusal.item);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(reply.errorName(), QString::fromLatin1(refusal.error));
        }
        QVERIFY(standlift.Pokes.empty());

        // Binary bytes, invalid UTF-8 and a missing zero byte are text like any other.
        QByteArray binary;
        for (int b = 1; b < 256; ++b) binary += static_cast<char>(b);
        for (const QByteArray& data : {binary, QByteArray("\xC3\x28\xFF\xFE"), QByteArray("No zero byte")}) {
            QCOMPARE(Poke(data).type(), QDBusMessage::ReplyMessage);
        }
        QCOMPARE(standlift.Pokes.size(), 3u);
        QCOMPARE(standlift.Pokes[2], std::vector<std::string>{"No zero byte"});
    }

    void ASecondHolderOfTheNameDoesNotStopStandlift() {
        auto first = std::make_unique<StandliftServer>(QStringLiteral("first"));
        QVERIFY(first->Server.OwnsBusName());
        StandliftServer second(QStringLiteral("second"));
        QVERIFY(!second.Server.OwnsBusName());  // queued, and running all the same
        first.reset();
        QTRY_VERIFY(second.Server.OwnsBusName());
        QCOMPARE(Poke(QByteArray("x\0", 2)).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(second.Pokes.size(), 1u);
    }

    void TakesReachThePeersLogWithTheirExactBytes() {
        test::PeerProcess peer;
        QVERIFY(peer.Start());
        BusClient client;
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.ConversationOpen());
        QCOMPARE(client.Link.ClientItem(), std::string("DdeCuewiseServerItem"));
        client.Link.DdeSend("Speaker Zo\xC3\xAB \"Q\"");
        QTRY_COMPARE(peer.LogLines().size(), 1);
        QCOMPARE(test::PeerProcess::WithoutTime(peer.LogLines()[0]),
                 QStringLiteral("poke DdeCuewiseServerItem 17 \"Speaker Zo\\xC3\\xAB \\\"Q\\\"\\x00\""));
    }

    void StartsTheTeleprompterFromPathWhenItIsNotRunning() {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("started.log"));
        qputenv("PROMPTERPEER_LOG", log.toLocal8Bit());
        qputenv("PATH", QByteArray(PROMPTERPEER_LAUNCHER_DIR ":/usr/bin:/bin"));
        BusClient client;
        client.WatchClose();
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.StartPending());
        // The take's text waits for the started teleprompter and goes once it is there.
        client.Link.DdeSend("Speaker Chair");
        QTRY_VERIFY_WITH_TIMEOUT(client.Link.ConversationOpen(), 10000);
        QCOMPARE(client.Link.ClientItem(), std::string("DdeCuewiseServerItem"));
        QTRY_COMPARE(test::PeerProcess::ReadLog(log).size(), 1);
        QVERIFY(test::PeerProcess::ReadLog(log)[0].endsWith(QStringLiteral("\"Speaker Chair\\x00\"")));
        // End the peer it started; its leaving closes the conversation.
        QDBusMessage pid = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        pid << QStringLiteral("org.quorvex.dde.cuewise2k");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(pid);
        QVERIFY(reply.type() == QDBusMessage::ReplyMessage);
        ::kill(static_cast<pid_t>(reply.arguments().value(0).toUInt()), SIGTERM);
        QTRY_VERIFY(client.closed);
        QVERIFY(!client.Link.CuewiseLinkOpen());
        qunsetenv("PROMPTERPEER_LOG");
    }

    // The start does not hold the thread: the event loop runs (the texts are taken, a timer
    // ticks) while the program is up and not answering; the newest text goes when it does.
    void TextsWaitForAStartedTeleprompterAndTheNewestGoes() {
        test::SlowTeleprompter slow;
        BusClient client;
        client.Link.DdeSend("Speaker Chair");
        QVERIFY(client.Link.StartPending());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        QTRY_VERIFY(slow.Started());
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(client.Link.StartPending());
        client.Link.DdeSend("Speaker Keynote");
        QVERIFY(client.Client.WatchingForService());

        slow.Answer();
        QTRY_VERIFY_WITH_TIMEOUT(client.Link.ConversationOpen(), 10000);
        QTRY_COMPARE(test::PeerProcess::ReadLog(slow.LogPath()).size(), 1);
        QVERIFY(test::PeerProcess::ReadLog(slow.LogPath())[0].endsWith(QStringLiteral("\"Speaker Keynote\\x00\"")));
        QCOMPARE(LinesBeforeAMarker(client.Client, slow.LogPath()).size(), 1);
    }

    void AStartedTeleprompterThatNeverAnswersHasItsTextDroppedAndLogged() {
        test::SlowTeleprompter slow;
        LinkLogLines logged;
        BusClient client;
        client.Link.DdeSend("Speaker Chair");
        QTRY_VERIFY(slow.Started());
        QVERIFY(client.Link.StartPending());
        QTRY_VERIFY_WITH_TIMEOUT(!client.Link.StartPending(), 3 * DdeBusClient::kServiceLimit.count());
        QVERIFY(!client.Link.ConversationOpen());
        QVERIFY2(logged.Has("text for the teleprompter dropped: cuewise2k did not come up"),
                 logged.Lines.empty() ? "nothing logged" : logged.Lines.back().c_str());
        QVERIFY(!client.Client.WatchingForService());
    }

    // The link ends while a start is pending, then its transport does: the server that comes
    // afterwards reaches neither.
    void EndingTheLinkWhileAStartIsPendingIsSafe() {
        test::SlowTeleprompter slow;
        Settings values;
        values.CuewiseLinkEnabled = true;
        const PresetTable presets{};
        auto transport = std::make_unique<DdeBusClient>(QDBusConnection::sessionBus());
        auto link = std::make_unique<CuewiseLink>(CuewiseLinkLinks{.Values = values,
                                                                   .Presets = presets,
                                                                   .Client = *transport,
                                                                   .SetDatabaseSelection = {},
                                                                   .CodePage = SystemCodePage("UTF-8"),
                                                                   .UserLocale = std::locale::classic()});
        link->DdeSend("Speaker Chair");
        QTRY_VERIFY(slow.Started());
        QVERIFY(transport->WatchingForService());
        link.reset();
        QVERIFY(!transport->WatchingForService());
        slow.Answer();
        QVERIFY(test::PeerProcess::WaitForBusName(QStringLiteral("org.quorvex.dde.cuewise2k")));
        QCOMPARE(LinesBeforeAMarker(*transport, slow.LogPath()), QStringList());

        // A transport ended with a watch under way calls nothing afterwards.
        bool called = false;
        transport->WatchForService(dde::kCuewiseService, dde::kCuewiseTopic, [&](bool) { called = true; });
        transport.reset();
        // The name is there already, so the watch's answer was queued: whatever was queued runs.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void NoTeleprompterAndNoProgramDropsTextsForTheRun() {
        BusClient client;
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.CuewiseLinkOpen());
        QVERIFY(!client.Link.ConversationOpen());
        test::PeerProcess peer;
        QVERIFY(peer.Start());  // comes too late for this run
        client.Link.DdeSend("Speaker Chair");
        QCOMPARE(LinesBeforeAMarker(client.Client, peer.LogPath()), QStringList());
    }

    void PeerLeavingClosesTheConversationAndTheNextTextReconnects() {
        test::PeerProcess peer;
        QVERIFY(peer.Start());
        BusClient client;
        client.WatchClose();
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.ConversationOpen());
        peer.Stop();
        QTRY_VERIFY(client.closed);
        QVERIFY(!client.Link.CuewiseLinkOpen());

        test::PeerProcess again;
        QVERIFY(again.Start());
        client.Link.DdeSend("Speaker Chair");
        QVERIFY(client.Link.ConversationOpen());
        QTRY_COMPARE(again.LogLines().size(), 1);
    }

    void ARefusedHotLinkDropsTexts() {
        test::PeerProcess peer;
        QVERIFY(peer.Start({QStringLiteral("--refuse-advise")}));
        BusClient client;
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.ConversationOpen());
        QCOMPARE(client.Link.ClientItem(), std::string());
        client.Link.DdeSend("Speaker Chair");
        QCOMPARE(LinesBeforeAMarker(client.Client, peer.LogPath()), QStringList());
    }

    // How long the set-up and a poke take against such a peer is measured by bench_link.
    void APeerThatNeverAnswersRefusesTheHotLinkAndAPokeStaysInFlight() {
        test::PeerProcess peer;
        QVERIFY(peer.Start({QStringLiteral("--stall-ms"), QStringLiteral("20000")}));
        BusClient client;
        client.Link.OpenCuewiseLink();
        QVERIFY(client.Link.ConversationOpen());
        QVERIFY(client.Link.ClientItem().empty());  // the hot link timed out: refused
        client.Client.PokeAsync("DdeCuewiseServerItem", std::string("x") + '\0');
        QCOMPARE(client.Client.PokesInFlight(), 1);  // sent, its answer not waited for
    }
};

}  // namespace lecterna

QTEST_GUILESS_MAIN(lecterna::DdeBusTest)
#include "DdeBusTest.moc"
