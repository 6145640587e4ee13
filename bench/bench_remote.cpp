// The remote control of the whole program: the standlift program file, its remote on, against
// the simulator paced at 9600 baud. Prints how long a take sent over HTTP takes to reach the
// line, the poll rate with 0 and 50 WebSocket clients (and with 20 requests a second on top),
// how many GET /api/state 50 kept-open connections get answered, and how soon a WebSocket
// client hears of a height the line brought. Asserts none.
#include "AppRig.h"
#include "remote/RemoteSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>
#include <sys/syscall.h>

#include <atomic>
#include <functional>
#include <random>

namespace lecterna {
namespace {

using namespace bench;

constexpr char kToken[] = "bench-remote-token-0123456789abcdef";

// Runs the event loop until `done` holds or `limitMs` passes; whether it held.
bool RunUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

// The program file with its remote on a free loopback port, started on an installation.
class RemoteShow {
public:
    explicit RemoteShow(const standsim::StandSimConfig& controller) : FInstallation(controller) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
        probe.close();
        RemoteSettings remote;
        remote.Enabled = true;
        remote.Port = FPort;
        remote.Listen = "127.0.0.1";
        const std::string settings = FInstallation.Locations().SettingsFileName;
        if (!SaveRemoteSettings(remote, settings)) throw std::runtime_error("cannot write " + settings);
        std::ofstream(RemoteTokenFileName(settings)) << kToken << "\n";
        FProgram =
            std::make_unique<Child>(std::vector<std::string>{kStandliftProgram}, FInstallation.Environment(),
                                    FInstallation.Root() + "/standlift.out", FInstallation.Root() + "/standlift.err");
    }

    bool Ready() {
        if (!WaitForRoundOfQueries(FInstallation.LogPath(), 30s)) return false;
        return RunUntil([this] { return Status(Send("GET", "/api/state")) == 200; }, 10000);
    }

    QNetworkReply* Send(const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path)));
        request.setRawHeader("Authorization", QByteArray("Bearer ") + kToken);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return FNet.sendCustomRequest(request, method, body);
    }
    // Waits for the reply; its status, 0 when none came.
    static int Status(QNetworkReply* reply) {
        RunUntil([reply] { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    QUrl EventsUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/events?token=%2").arg(FPort).arg(kToken));
    }

    std::string LogPath() const { return FInstallation.LogPath(); }
    std::string Errors() const { return ReadText(FInstallation.Root() + "/standlift.err"); }
    pid_t Pid() const { return FProgram->Pid(); }
    std::uint16_t Port() const { return FPort; }

private:
    Installation FInstallation;
    quint16 FPort = 0;
    std::unique_ptr<Child> FProgram;
    QNetworkAccessManager FNet;
};

int CountFrames(const std::vector<LoggedFrame>& frames, const std::string& prefix) {
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const LoggedFrame& frame) {
        return frame.Text.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Takes sent at random moments of the poll cycle, each timed from just before the request
// leaves to the simulator's log of the first frame of the take (stand 1's height).
void MeasureTakeToFirstByte(int takes) {
    std::printf("\n== POST /api/preset/take to the first byte of its first height frame, %d takes ==\n", takes);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    RemoteShow show(Controller(/*silent=*/false, /*paced=*/true));
    if (!show.Ready()) {
        std::printf("the program did not come up; no figures. Its errors:\n%s\n", show.Errors().c_str());
        return;
    }
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kLinePollMs));
    std::vector<double> latencies;
    for (int i = 0; i < takes; ++i) {
        RunFor(phase(random));
        const int before = CountFrames(ReadFrames(show.LogPath()), "1A");
        const double pressed = RealtimeNowMs();
        const int status = RemoteShow::Status(
            show.Send("POST", "/api/preset/take", QByteArray("{\"preset\": ") + (i % 2 ? "1" : "2") + "}"));
        if (status != 202) {
            std::printf("take %d answered %d; stopped\n", i, status);
            return;
        }
        std::vector<LoggedFrame> frames;
        if (!RunUntil(
                [&] {
                    frames = ReadFrames(show.LogPath());
                    return CountFrames(frames, "1A") > before;
                },
                5000)) {
            std::printf("take %d reached no line within 5 s; stopped\n", i);
            return;
        }
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
            if (frame->Text.compare(0, 2, "1A") == 0) {
                latencies.push_back(frame->RealtimeMs - pressed);
                break;
            }
        // A take from outside waits until every stand has been queried since the last one (so
        // that a flood of takes cannot stop the polling): wait for that round, so each take meets
        // only the exchange in progress.
        const long queries = ReadQueryLog(show.LogPath()).Count;
        RunUntil([&] { return ReadQueryLog(show.LogPath()).Count >= queries + 9; }, 5000);
    }
    PrintSummary("request sent to its first frame logged (1 ms log resolution)", latencies);
    std::printf("  target: at most the rest of the exchange in progress (up to %.1f ms) plus 5 ms = %.1f ms\n",
                kLinePollMs, kLinePollMs + 5.0);
}

// Poll rate with answering stands while clients listen and ask.
void MeasurePollRate(int clients, int requestsPerSecond, int seconds) {
    std::printf("\n== Polls per second, %d WebSocket clients, %d requests a second, %d s ==\n", clients,
                requestsPerSecond, seconds);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    RemoteShow show(Controller(/*silent=*/false, /*paced=*/true));
    if (!show.Ready()) {
        std::printf("the program did not come up; no figures. Its errors:\n%s\n", show.Errors().c_str());
        return;
    }
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    long messages = 0;
    int connected = 0;
    for (int i = 0; i < clients; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QObject::connect(socket.get(), &QWebSocket::connected, [&connected] { ++connected; });
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&messages] { ++messages; });
        socket->open(show.EventsUrl());
        sockets.push_back(std::move(socket));
    }
    if (!RunUntil([&] { return connected == clients && messages >= clients; }, 20000)) {
        std::printf("only %d of %d clients connected; no figures\n", connected, clients);
        return;
    }
    int sent = 0, failed = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        QNetworkReply* reply = show.Send("GET", "/api/state");
        ++sent;
        QObject::connect(reply, &QNetworkReply::finished, [reply, &failed] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) ++failed;
            reply->deleteLater();
        });
    });
    const long queriesBefore = ReadQueryLog(show.LogPath()).Count;
    const long messagesBefore = messages;
    const auto [rssBefore, hwmBefore] = Memory(show.Pid());
    const auto from = Clock::now();
    if (requestsPerSecond > 0) pace.start(1000 / requestsPerSecond);
    RunFor(seconds * 1000);
    pace.stop();
    const double wall = SecondsBetween(from, Clock::now());
    const long queries = ReadQueryLog(show.LogPath()).Count - queriesBefore;
    const auto [rssAfter, hwmAfter] = Memory(show.Pid());
    const double polls = static_cast<double>(queries) / wall;
    std::printf("  height queries: %ld in %.1f s = %.2f per second = %.3f of the line limit (%.2f); target >= 0.98\n",
                queries, wall, polls, polls * kLinePollMs / 1000.0, 1000.0 / kLinePollMs);
    std::printf("  WebSocket messages received: %ld (%.1f per client); requests sent %d, failed %d\n",
                messages - messagesBefore, clients ? static_cast<double>(messages - messagesBefore) / clients : 0.0,
                sent, failed);
    std::printf("  program memory: VmRSS %.1f -> %.1f MiB (VmHWM %.1f MiB)\n", rssBefore / 1024.0, rssAfter / 1024.0,
                std::max(hwmBefore, hwmAfter) / 1024.0);
}

// Stand 1 travels; each height a poll brings is pushed to the WebSocket. The delay is timed
// from the logged query: the reply's 11 bytes take 11.5 ms on the line and the reader hands
// them on after its 20 ms read interval, so the program's own share is what lies beyond that.
// GET /api/state as fast as 50 kept-open connections ask, each on a thread of its own: the
// network thread answers from the state last published, below the line's threads in priority.
// The clients share this machine's two cores with the program; with `yieldingClients` they run
// at the lowest priority, as clients on other machines would take nothing from it.
void MeasureStateRequests(int clients, int seconds, bool yieldingClients) {
    std::printf("\n== GET /api/state from %d kept-open connections, back to back, %d s, clients at %s priority ==\n",
                clients, seconds, yieldingClients ? "the lowest" : "normal");
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    RemoteShow show(Controller(/*silent=*/false, /*paced=*/true));
    if (!show.Ready()) {
        std::printf("the program did not come up; no figures. Its errors:\n%s\n", show.Errors().c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0}, failed{0};
    std::vector<std::thread> threads;
    const long queriesBefore = ReadQueryLog(show.LogPath()).Count;
    const double cpuBefore = CpuSeconds(show.Pid());
    const auto from = Clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, port = show.Port()] {
            if (yieldingClients) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
            HttpConnection connection(port);
            while (!stop) {
                const auto answer = connection.Request("GET", "/api/state", kToken);
                (answer.Status == 200 && !answer.Body.empty() ? answered : failed)++;
            }
        });
    RunFor(seconds * 1000);
    stop = true;
    for (std::thread& thread : threads) thread.join();
    const double wall = SecondsBetween(from, Clock::now());
    const long queries = ReadQueryLog(show.LogPath()).Count - queriesBefore;
    const double cpu = CpuSeconds(show.Pid()) - cpuBefore;
    const auto [rss, hwm] = Memory(show.Pid());
    std::printf("  requests answered 200: %ld in %.1f s = %.0f per second; failed %ld\n", answered.load(), wall,
                answered / wall, failed.load());
    std::printf("  height queries meanwhile: %.2f per second = %.3f of the line limit (%.2f)\n", queries / wall,
                queries / wall * kLinePollMs / 1000.0, 1000.0 / kLinePollMs);
    std::printf("  program CPU: %.0f %% of one core; memory VmRSS %.1f MiB (VmHWM %.1f MiB)\n", 100.0 * cpu / wall,
                rss / 1024.0, hwm / 1024.0);
}

void MeasureUpdateDelay(int samples) {
    std::printf("\n== WebSocket update after a height reply, %d updates ==\n", samples);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    standsim::StandSimConfig controller = Controller(/*silent=*/false, /*paced=*/true);
    controller.Stands.Speed = 94.0 * 3.0;  // 3 units a second: a new height at almost every poll of stand 1
    RemoteShow show(controller);
    if (!show.Ready()) {
        std::printf("the program did not come up; no figures. Its errors:\n%s\n", show.Errors().c_str());
        return;
    }
    QWebSocket socket;
    int lastHeight = -1;
    std::vector<double> heard;  // when each new height of stand 1 arrived
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const double at = RealtimeNowMs();
        const QJsonArray stands =
            QJsonDocument::fromJson(text.toUtf8()).object().value("payload").toObject().value("stands").toArray();
        const int height = stands.at(0).toObject().value("actual").toInt(-1);
        if (lastHeight >= 0 && height != lastHeight) heard.push_back(at);
        lastHeight = height;
    });
    socket.open(show.EventsUrl());
    if (!RunUntil([&] { return lastHeight >= 0; }, 10000)) {
        std::printf("no first state on the WebSocket; no figures\n");
        return;
    }
    // Far away and back: stand 1 starts at 10 units.
    RemoteShow::Status(show.Send("POST", "/api/preset/take", R"({"preset": 1})"));
    RunUntil([&] { return static_cast<int>(heard.size()) >= samples; }, samples * 2000);
    const std::vector<LoggedFrame> frames = ReadFrames(show.LogPath());
    const double replyMs = 11 * kByteMs;
    std::vector<double> fromQuery, beyondLine;
    for (const double at : heard) {
        double query = 0;
        for (const LoggedFrame& frame : frames)
            if (frame.Text.compare(0, 2, "1Q") == 0 && frame.RealtimeMs <= at) query = frame.RealtimeMs;
        if (query == 0) continue;
        fromQuery.push_back(at - query);
        beyondLine.push_back(at - query - replyMs - 20.0);
    }
    PrintSummary("stand 1's query logged to the WebSocket message", fromQuery);
    PrintSummary("the same, less the reply's 11.5 ms and the 20 ms read interval", beyondLine);
    std::printf("  (messages are sent at most every 100 ms; at this speed stand 1 changes once a round)\n");
}

int Main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::printf("bench_remote: %s against standsim paced at 9600 baud\n", kStandliftProgram);
    // "bench_remote state" measures the state requests alone.
    const bool stateOnly = argc > 1 && std::string(argv[1]) == "state";
    if (!stateOnly) {
        MeasureTakeToFirstByte(40);
        MeasurePollRate(0, 0, 20);
        MeasurePollRate(50, 0, 20);
        MeasurePollRate(50, 20, 20);
    }
    MeasureStateRequests(50, 10, false);
    MeasureStateRequests(50, 10, true);
    if (!stateOnly) MeasureUpdateDelay(30);
    std::fflush(stdout);
    return 0;
}

}  // namespace
}  // namespace lecterna

int main(int argc, char* argv[]) {
    try {
        return lecterna::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_remote: %s\n", error.what());
        return 1;
    }
}
