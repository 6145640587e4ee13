// The program file under the load a busy venue puts on its remote: 50 WebSocket clients
// connected for the whole run while 20 requests a second come in over HTTP, one of them a
// take each second, for 30 s. Every request is answered, every take reaches the line, the
// stands are polled throughout, the clients stay connected and fed, an Abort still goes out,
// and the program's memory does not grow with the run. Poll rates under this load are
// figures for bench_remote, not asserts here.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "remote/RemoteSettings.h"
#include "ui/ProgramInstallation.h"
#include "ui/RemoteProbes.h"

namespace lecterna {
namespace {

using test::FreeTcpPort;
using test::ReadText;

// A fixed, well-formed token, so the test knows it without reading the program's file.
constexpr char kToken[] = "load-test-token-0123456789abcdefABCD";
constexpr int kClients = 50;
constexpr int kRequestsPerSecond = 20;
constexpr int kSeconds = 30;

// Frames in the simulator's log whose text starts with `prefix` ("1A": a height for stand 1).
int FramesLogged(const std::string& logPath, const std::string& prefix) {
    int n = 0;
    std::istringstream lines(ReadText(logPath));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t star = line.find(" *");
        if (star != std::string::npos && line.compare(star + 2, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

// Resident memory of a process in KiB.
long ResidentKiB(qint64 pid) {
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace

class RemoteLoadTest : public QObject {
    Q_OBJECT

private slots:
    void FiftyClientsAndTwentyRequestsASecondLoseNothing() {
        test::ProgramInstallation installation(/*speed=*/94.0 * 40.0);
        const quint16 port = FreeTcpPort();
        RemoteSettings remote;
        remote.Enabled = true;
        remote.Port = port;
        remote.Listen = "127.0.0.1";
        const std::string settings = installation.Locations().SettingsFileName;
        QVERIFY(SaveRemoteSettings(remote, settings));
        std::ofstream(RemoteTokenFileName(settings)) << kToken << "\n";

        QProcess program;
        program.setProcessEnvironment(installation.Environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(STANDLIFT_PROGRAM), {});
        QVERIFY(program.waitForStarted(10000));
        const auto stop = qScopeGuard([&] {
            program.terminate();
            if (!program.waitForFinished(10000)) program.kill();
        });

        QNetworkAccessManager net;
        const auto url = [port](const QString& path) {
            return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
        };
        const auto send = [&](const QByteArray& method, const QString& path, const QByteArray& body = {}) {
            QNetworkRequest request(url(path));
            request.setRawHeader("Authorization", QByteArray("Bearer ") + kToken);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            return net.sendCustomRequest(request, method, body);
        };
        const auto statusOf = [](QNetworkReply* reply) {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };

        // Up, listening, and every stand answering.
        bool online = false;
        QElapsedTimer starting;
        starting.start();
        while (!online && starting.elapsed() < 20000) {
            QNetworkReply* reply = send("GET", "/api/state");
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(5000);
            const QJsonObject state = QJsonDocument::fromJson(reply->readAll()).object();
            const QJsonArray stands = state.value("stands").toArray();
            online = stands.size() == 8;
            for (const QJsonValue stand : stands) online = online && stand.toObject().value("online").toBool();
            reply->deleteLater();
            if (!online) QTest::qWait(100);  // pacing a retry, not proving an absence
        }
        QVERIFY2(online, "the program's remote did not report eight answering stands within 20 s");

        std::vector<std::unique_ptr<QWebSocket>> clients;
        std::array<int, kClients> messages{};
        int disconnected = 0;
        for (int i = 0; i < kClients; ++i) {
            auto client = std::make_unique<QWebSocket>();
            connect(client.get(), &QWebSocket::textMessageReceived, this, [&messages, i] { ++messages[i]; });
            connect(client.get(), &QWebSocket::disconnected, this, [&disconnected] { ++disconnected; });
            QNetworkRequest request(
                QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events?token=%2").arg(port).arg(kToken)));
            client->open(request);
            clients.push_back(std::move(client));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(messages.begin(), messages.end(), [](int n) { return n >= 1; }), 20000);
        QCOMPARE(disconnected, 0);

        const std::string log = installation.LogPath();
        const int takeFramesBefore = FramesLogged(log, "1A");
        const int queriesBefore = FramesLogged(log, "8Q");
        const long memoryAtStart = ResidentKiB(program.processId());
        long memoryAfterWarmUp = -1;
        std::array<int, kClients> messagesAtStart = messages;

        int sent = 0, answered = 0, takesSent = 0, takesAccepted = 0;
        QStringList failures;
        QTimer pace;
        pace.setInterval(1000 / kRequestsPerSecond);
        connect(&pace, &QTimer::timeout, this, [&] {
            const bool take = sent % kRequestsPerSecond == 0;
            QNetworkReply* reply = take ? send("POST", "/api/preset/take",
                                               QStringLiteral(R"({"preset": %1})").arg(1 + (takesSent++ % 2)).toUtf8())
                                        : send("GET", "/api/state");
            ++sent;
            connect(reply, &QNetworkReply::finished, this, [&, reply, take] {
                ++answered;
                const int status = statusOf(reply);
                if (take && status == 202) ++takesAccepted;
                if (status != (take ? 202 : 200))
                    failures << QStringLiteral("%1 answered %2").arg(take ? "take" : "state").arg(status);
                reply->deleteLater();
            });
            if (sent == 10 * kRequestsPerSecond) memoryAfterWarmUp = ResidentKiB(program.processId());
            if (sent == kSeconds * kRequestsPerSecond) pace.stop();
        });
        QElapsedTimer loaded;
        loaded.start();
        pace.start();
        QTRY_VERIFY_WITH_TIMEOUT(!pace.isActive() && answered == sent, (kSeconds + 30) * 1000);
        const double seconds = loaded.elapsed() / 1000.0;

        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QStringLiteral("; "))));
        QCOMPARE(takesAccepted, takesSent);
        // Each take's frame for stand 1 is on the line: none was replaced by the next or lost.
        QTRY_COMPARE_WITH_TIMEOUT(FramesLogged(log, "1A") - takeFramesBefore, takesSent, 10000);
        // Polling went on: the last stand of the round kept being asked.
        const int queries = FramesLogged(log, "8Q") - queriesBefore;
        QVERIFY2(queries > 0, "stand 8 was not polled while the remote was loaded");
        // Every client stayed connected and was told of the stands' travel.
        QCOMPARE(disconnected, 0);
        for (int i = 0; i < kClients; ++i)
            QVERIFY2(messages[i] > messagesAtStart[i], qPrintable(QStringLiteral("client %1 got no update").arg(i)));

        // The Abort still wins through the load's aftermath.
        const int abortsBefore = FramesLogged(log, "1X");
        QNetworkReply* abort = send("POST", "/api/abort");
        QSignalSpy aborted(abort, &QNetworkReply::finished);
        QVERIFY(aborted.wait(10000));
        QCOMPARE(statusOf(abort), 202);
        QTRY_VERIFY_WITH_TIMEOUT(FramesLogged(log, "1X") > abortsBefore, 10000);

        const long memoryAtEnd = ResidentKiB(program.processId());
        qInfo(
            "%d requests in %.1f s, %d takes; stand 8 polled %d times (%.1f rounds a second); "
            "resident memory %ld KiB at the start, %ld after 10 s, %ld at the end",
            sent, seconds, takesSent, queries, queries / seconds, memoryAtStart, memoryAfterWarmUp, memoryAtEnd);
        // The address sanitizer holds freed memory back on purpose, so its figures say nothing.
        if (!kAddressSanitizer) {
            QVERIFY(memoryAfterWarmUp > 0 && memoryAtEnd > 0);
            QVERIFY2(memoryAtEnd - memoryAfterWarmUp < 1536,
                     qPrintable(QStringLiteral("resident memory grew by %1 KiB in the last 20 s of the load")
                                    .arg(memoryAtEnd - memoryAfterWarmUp)));
        }
    }
};

}  // namespace lecterna

QTEST_GUILESS_MAIN(lecterna::RemoteLoadTest)
#include "RemoteLoadTest.moc"
