// The remote control of the assembled program over loopback against the stand simulator:
// every request of the API as a client written from its contract sends it, the token rules,
// the gate in front of the parser, and the WebSocket's first state and its updates while
// the stands travel.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <fstream>
#include <sstream>

#include "RemoteControl.h"
#include "ScriptedPrompt.h"
#include "StandliftProgram.h"
#include "remote/RemoteSettings.h"
#include "runorder/RunOrder.h"
#include "shell/ProfileFile.h"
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

void EnableRemote(const std::string& settingsFile, quint16 port) {
    RemoteSettings remote;
    remote.Enabled = true;
    remote.Port = port;
    remote.Listen = "127.0.0.1";
    QVERIFY(SaveRemoteSettings(remote, settingsFile));
}

// Status stays 0 when no HTTP answer came, as when nobody listens (see OffByDefault…), and Body is
// an empty object when the reply is not a JSON object.
struct Answer {
    int Status = 0;
    QJsonObject Body;
};

}  // namespace

class RemoteE2ETest : public QObject {
    Q_OBJECT

    // One running program per test, its remote on a free loopback port.
    struct Show {
        // The settings file is written before the program is built, so the program finds the
        // remote enabled from its start; with enable false it is left alone to test the default.
        explicit Show(bool enable = true) : installation(/*speed=*/94.0 * 15.0), port(FreeTcpPort()) {
            if (enable) EnableRemote(installation.Locations().SettingsFileName, port);
            program =
                std::make_unique<StandliftProgram>(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
            program->CreateWindows();
            // Preset slots are indexed from zero here, and the API numbers them from one. So slot
            // 4 (Keynote, 50) is preset 5 in the state, and preset 3 is slot 2 (Chair, 30). The
            // run order's entry 1 is slot 2 and entry 2 is slot 4, with position 1 current.
            program->Presets()[2] = Preset(u"Chair", 30);
            program->Presets()[4] = Preset(u"Keynote", 50);
            program->Presets()[6] = Preset(u"Panel", 20);
            program->RunOrder().RunOrderList = {"2", "4"};
            program->RunOrder().RunOrderPosition = 1;
        }
        // Every stand of the preset gets the same height, so one number checks a whole take.
        static TPreset Preset(std::u16string name, std::uint8_t height) {
            TPreset preset;
            preset.ID = std::move(name);
            preset.Heights.fill(height);
            return preset;
        }
        // Read from the program on each call, so after RenewToken every default call sends the new
        // token.
        QString Token() const { return program->Remote().Token(); }
        QUrl Url(const QString& path) const {
            return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
        }
        // The token "*" means the program's current one; an empty string sends no Authorization
        // header at all; anything else is sent as given. The call blocks in QSignalSpy's event
        // loop up to 10 s; on timeout it only warns and the status then reads 0.
        Answer Call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QString& token = QStringLiteral("*")) {
            QNetworkRequest request(Url(path));
            const QString bearer = token == QLatin1String("*") ? Token() : token;
            if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = net.sendCustomRequest(request, method, body);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            if (!finished.wait(10000)) qWarning("no answer to %s %s", method.constData(), qPrintable(path));
            Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          QJsonDocument::fromJson(reply->readAll()).object()};
            reply->deleteLater();
            return answer;
        }

        // Built in declaration order: the installation and port before the program that uses them.
        // Destroyed in reverse, so the program goes before its installation.
        test::ProgramInstallation installation;
        quint16 port;
        std::unique_ptr<StandliftProgram> program;
        QNetworkAccessManager net;
    };

private slots:
    // Waiting for stand 8, the last of the eight, to come online before the first request.
    void EveryRequestOfTheApiDoesWhatItsContractSays() {
        Show show;
        QVERIFY(show.program->Remote().Running());
        PollCycle& cycle = show.program->Cycle();
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[7].Online, 15000);

        Answer state = show.Call("GET", "/api/state");
        QCOMPARE(state.Status, 200);
        QCOMPARE(state.Body.value("online").toBool(), true);
        QCOMPARE(state.Body.value("stands").toArray().size(), 8);
        QCOMPARE(state.Body.value("runOrder").toObject().value("entries").toArray().at(1).toObject(),
                 QJsonObject({{"entry", 2}, {"preset", 5}, {"name", "Keynote"}}));

        // Taking entry 2 moves every stand to Keynote's 50, names the speaker with the entry
        // number, and makes entry 2 the current position.
        QCOMPARE(show.Call("POST", "/api/runorder/take", R"({"entry": 2})").Status, 202);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {50, 50, 50}), 15000);
        QCOMPARE(show.Call("GET", "/api/state").Body.value("speaker").toString(), QStringLiteral("2 : Keynote"));
        QCOMPARE(show.program->RunOrder().RunOrderPosition, 2);

        // At position 2 of a two-entry list there is no next entry. Moving back to 1 lets "next"
        // reach entry 2 again, this time with an empty JSON body.
        QCOMPARE(show.Call("POST", "/api/runorder/next").Status, 404);  // past the last entry
        show.program->RunOrder().RunOrderPosition = 1;
        QCOMPARE(show.Call("POST", "/api/runorder/next", "{}").Status, 202);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {50, 50, 50}) && cycle.Stands()[0].TargetHeight == 50, 15000);

        // Preset 3 is the Chair slot at 30. The name "panel" finds "Panel" regardless of case, and
        // a preset take shows the bare name as speaker, without an entry number.
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"preset": 3})").Status, 202);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {30, 30}), 15000);
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"name": "panel"})").Status, 202);
        QTRY_VERIFY_WITH_TIMEOUT(HeightsAre(cycle, {20, 20}), 15000);
        QCOMPARE(show.Call("GET", "/api/state").Body.value("speaker").toString(), QStringLiteral("Panel"));

        // An unknown number, an unknown name and an entry past the two in the list are all 404; a
        // truncated body is 400 with an error text.
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"preset": 501})").Status, 404);
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"name": "Nobody"})").Status, 404);
        QCOMPARE(show.Call("POST", "/api/runorder/take", R"({"entry": 9})").Status, 404);
        const Answer malformed = show.Call("POST", "/api/runorder/take", R"({"entry": )");
        QCOMPARE(malformed.Status, 400);
        QVERIFY(!malformed.Body.value("error").toString().isEmpty());

        // Abort: the stands stop where they are, on their way to a far preset.
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"name": "Keynote"})").Status, 202);
        // Past 22, stand 1 is on its way from Panel's 20 towards 50, so the abort lands
        // mid-travel. The log position of that travel's start is kept, so only a rest logged after
        // it counts.
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[0].ActualHeight > 22, 15000);
        const std::size_t travel = TravelStart(ReadText(show.installation.LogPath()), 1);
        QCOMPARE(show.Call("POST", "/api/abort").Status, 202);
        // RestAfter reads below zero until the simulator logs stand 1 at rest after that travel
        // began.
        QTRY_VERIFY_WITH_TIMEOUT(RestAfter(ReadText(show.installation.LogPath()), travel, 1) >= 0, 15000);
        // Abort stops the stands but leaves the target the take set.
        QVERIFY2(cycle.Stands()[0].TargetHeight == 50, "the take had set its target");
        // Where the simulator says stand 1 came to rest: short of the target, and what the
        // program then shows.
        const int stopped = RestAfter(ReadText(show.installation.LogPath()), travel, 1);
        // Stopped short: above Panel's 20 and below Keynote's 50.
        QVERIFY2(stopped > 20 && stopped < 50, qPrintable(QStringLiteral("stand 1 stopped at %1").arg(stopped)));
        // The program's shown height catches up with where the simulator says the stand rests.
        QTRY_COMPARE_WITH_TIMEOUT(cycle.Stands()[0].ActualHeight, stopped, 5000);

        // The operator sees the last command and where it came from.
        QVERIFY(show.program->Remote().LastCommand().contains(QStringLiteral("127.0.0.1")));
    }

    // Both refusals here count towards the guess limit below.
    void TheTokenIsNeededAndGuessingIsSlowedDown() {
        Show show;
        QCOMPARE(show.Call("GET", "/api/state", {}, QString()).Status, 401);
        QCOMPARE(show.Call("POST", "/api/abort", {}, QStringLiteral("wrong")).Status, 401);
        // In the query, as a QR code's address carries it.
        QNetworkRequest request(show.Url("/api/state?token=" + show.Token()));
        // A token carried in the query is accepted in place of the header.
        QNetworkReply* reply = show.net.get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The page needs no token.
        QCOMPARE(show.Call("GET", "/", {}, QString()).Status, 200);
        // Ten failures in a row from one address, then its guesses are turned away; the right
        // token from the same address still gets through, Abort included.
        // (The two wrong ones above count too: a right token in between does not wipe them.)
        for (int i = 0; i < 8; ++i) QCOMPARE(show.Call("GET", "/api/state", {}, QStringLiteral("guess")).Status, 401);
        // Two failures above plus eight here make ten, so the eleventh guess is turned away with
        // 429. The right token still answers 200 and Abort 202.
        QCOMPARE(show.Call("GET", "/api/state", {}, QStringLiteral("guess")).Status, 429);
        QCOMPARE(show.Call("GET", "/api/state").Status, 200);
        QCOMPARE(show.Call("POST", "/api/abort").Status, 202);
    }

    // A raw socket declares a body of 10^9 bytes but sends one byte. The 413 has to come from the
    // headers alone, and no pending command shows the abort never reached the parser.
    void TheGateRefusesADeclaredBodyOverTheLimitWithoutReadingIt() {
        Show show;
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, show.port);
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::ConnectedState, 5000);
        raw.write("POST /api/abort HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\n{");
        QByteArray answer;
        // Read is accumulated until the blank line that ends the status and headers.
        QTRY_VERIFY_WITH_TIMEOUT((answer += raw.readAll()).contains("\r\n\r\n"), 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        QCOMPARE(show.program->Cycle().PendingCommand(), StandCommand::None);
    }

    void TheWebSocketSendsTheStateFirstAndThenWhileStandsTravel() {
        Show show;
        PollCycle& cycle = show.program->Cycle();
        QTRY_VERIFY_WITH_TIMEOUT(cycle.Stands()[7].Online, 15000);
        QWebSocket socket;
        QList<QJsonObject> messages;
        connect(&socket, &QWebSocket::textMessageReceived, this,
                [&messages](const QString& text) { messages.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        // The token rides in the query of the WebSocket address. The first message must be the
        // full state, tagged "state", before any update.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events?token=%2").arg(show.port).arg(show.Token())));
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
        QCOMPARE(messages.first().value("tag").toString(), QStringLiteral("state"));
        QCOMPARE(messages.first().value("payload").toObject().value("stands").toArray().size(), 8);
        QTRY_COMPARE_WITH_TIMEOUT(show.program->Remote().ClientCount(), 1, 5000);

        // Preset 5 is Keynote, so stand 1 travels to 50; the wait ends when the newest message
        // shows it there.
        QCOMPARE(show.Call("POST", "/api/preset/take", R"({"preset": 5})").Status, 202);
        // Stand 1 travels from 0 to 50: the clients see heights between the two.
        auto stand1 = [](const QJsonObject& m) {
            return m.value("payload").toObject().value("stands").toArray().at(0).toObject().value("actual").toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty() && stand1(messages.last()) == 50, 20000);
        int between = 0;
        // Counts updates with stand 1 strictly between 0 and 50; at least two must have come while
        // it travelled.
        for (const QJsonObject& m : messages) between += stand1(m) > 0 && stand1(m) < 50;
        QVERIFY2(between >= 2, qPrintable(QStringLiteral("%1 updates while travelling").arg(between)));
        QCOMPARE(messages.last().value("payload").toObject().value("speaker").toString(), QStringLiteral("Keynote"));
        socket.close();
        // Closing the socket takes the client off the program's count.
        QTRY_COMPARE_WITH_TIMEOUT(show.program->Remote().ClientCount(), 0, 5000);
    }

    // Three refusals: a wrong token, the right token with a foreign Origin (QWebSocket's
    // constructor argument), and the right token on another path. Each socket must be closed
    // without receiving one message, and none counts as a client.
    void AWebSocketWithoutTheTokenOrFromAnotherOriginIsClosed() {
        Show show;
        const QList<QPair<QString, QString>> cases = {
            {QStringLiteral("/api/events?token=wrong"), QString()},
            {QStringLiteral("/api/events?token=") + show.Token(), QStringLiteral("http://evil.example")},
            {QStringLiteral("/elsewhere?token=") + show.Token(), QString()},
        };
        for (const auto& [path, origin] : cases) {
            QWebSocket socket(origin);
            int messages = 0;
            connect(&socket, &QWebSocket::textMessageReceived, this, [&messages] { ++messages; });
            QSignalSpy closed(&socket, &QWebSocket::disconnected);
            socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(show.port).arg(path)));
            QVERIFY2(closed.wait(10000), qPrintable(path));
            QCOMPARE(messages, 0);
        }
        QCOMPARE(show.program->Remote().ClientCount(), 0);
    }

    // Port 0 lets the system choose a free port, which the squatter then holds. The remote fails
    // to start and names that port, while the stands still come online.
    void APortInUseLeavesTheProgramRunningWithoutTheRemote() {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        test::ProgramInstallation installation(94.0 * 60.0);
        EnableRemote(installation.Locations().SettingsFileName, squatter.serverPort());
        StandliftProgram program(installation.Locations(), std::make_unique<test::ScriptedPrompt>());
        program.CreateWindows();
        QVERIFY(!program.Remote().Running());
        QVERIFY(program.Remote().StartError().contains(QString::number(squatter.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(program.Cycle().Stands()[0].Online, 15000);
    }

    // Off by default, so the call gets no answer at all (status 0). Writing the port and address
    // and calling StartFromSettings keeps it off while Enabled is false. SetEnabled starts it and
    // writes Enabled to the settings. Each ReadBool default is the opposite of the expected value,
    // so a missing key cannot pass. After RenewToken the old token gets 401.
    void OffByDefaultAndSwitchedOnByTheOperatorIntoTheSettings() {
        Show show(/*enable=*/false);
        QVERIFY(!show.program->Remote().Running());
        QCOMPARE(show.Call("GET", "/", {}, QString()).Status, 0);  // nobody listens
        const std::string settings = show.installation.Locations().SettingsFileName;
        RemoteSettings remote = LoadRemoteSettings(settings);
        remote.Port = show.port;
        remote.Listen = "127.0.0.1";
        QVERIFY(SaveRemoteSettings(remote, settings));
        show.program->Remote().StartFromSettings();
        QVERIFY(!show.program->Remote().Running());
        QVERIFY(show.program->Remote().SetEnabled(true));
        QVERIFY(show.program->Remote().Running());
        QVERIFY(ProfileFile::Load(settings).ReadBool("Remote", "Enabled", false));
        QCOMPARE(show.Call("GET", "/api/state").Status, 200);
        const QString old = show.Token();
        QVERIFY(show.program->Remote().RenewToken());
        QVERIFY(show.Token() != old);
        QCOMPARE(show.Call("GET", "/api/state", {}, old).Status, 401);
        QCOMPARE(show.Call("GET", "/api/state").Status, 200);
        QVERIFY(show.program->Remote().SetEnabled(false));
        QVERIFY(!ProfileFile::Load(settings).ReadBool("Remote", "Enabled", true));
    }
};

}  // namespace lecterna

QTEST_MAIN(lecterna::RemoteE2ETest)
#include "RemoteE2ETest.moc"
