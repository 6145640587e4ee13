// The teleprompter link's latencies on a real session bus, both ways, and its idle cost.
// Inbound: a peer's poke into Standlift's item to the link's selection, which is the take
// request the next poll step carries out. Outbound: the take's poke to the teleprompter's
// receipt. The peer side runs on its own thread and bus connection, as a separate program
// would. Then a teleprompter that never answers the hot link in time: how long the set-up
// holds this thread (bounded by the hot link's limit) and how long a poke to it takes to
// return (it never waits). Last, the poll cycle on a paced line while a take starts a
// teleprompter that never answers: polls per second during the start attempt, next to the
// line's rate, and how long the take held the thread. Figures only; nothing is asserted.
// Runs itself under dbus-run-session without a bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DdeBusClient.h"
#include "DdeBusServer.h"
#include "PollLineRig.h"
#include "link/CuewiseLink.h"
#include "link/DdeBusNames.h"
#include "link/DdeNames.h"
#include "shell/Settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using lecterna::dde::kCuewiseItem;

std::atomic<Clock::rep> gReceived{0};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void Print(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s n=%zu  median %.0f us  p90 %.0f us  max %.0f us\n", what, samples.size(),
                samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back());
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` or 2 s.
template <typename Done>
bool SpinUntil(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

constexpr double kByteSeconds = 10.0 / 9600.0;  // 8N1
// One poll: an 11-byte query, an 11-byte reply and the 20 ms read interval closing the chunk.
constexpr double kLinePollsPerSecond = 1.0 / (22 * kByteSeconds + 0.020);

// The poll cycle against eight answering stands on a line paced at 9600 baud; a take's text
// starts "cuewise2k", a program that runs and never takes its bus name. Prints the polls per
// second before and during the start attempt. False when the line or the start failed.
bool PollsDuringAStartAttempt() {
    char folderTemplate[] = "/tmp/bench_link_XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) return false;
    const std::string pidFile = std::string(folder) + "/pid";
    const std::string program = std::string(folder) + "/cuewise2k";
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pidFile << "'\nexec sleep 30\n";
    chmod(program.c_str(), 0700);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray(folder) + ":/usr/bin:/bin");

    lecterna::test::PollLineRig rig(8);
    lecterna::standsim::StandSimConfig config;
    config.PaceOutput = config.PaceInput = true;
    config.Baud = 9600;
    config.Stands.Speed = 0;
    for (int i = 0; i < 8; ++i) config.Stands.StartCounts[static_cast<std::size_t>(i)] = 940u * (i + 1);
    std::string error;
    if (!rig.StartSimulator(config, error)) {
        std::fprintf(stderr, "bench_link: %s\n", error.c_str());
        return false;
    }
    long applied = 0;
    auto lastReply = Clock::now();
    Clock::duration longestGap{};
    rig.display.OnShowActualHeights = [&] {
        ++applied;
        const auto now = Clock::now();
        longestGap = std::max(longestGap, now - lastReply);
        lastReply = now;
    };
    rig.cycle.StartComms(false);
    rig.Tick();
    // The user-interface thread: the port's notifications and the Qt events, in turn.
    const auto pumpUntil = [&](auto done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            rig.comm.WaitNotifications(std::chrono::milliseconds(2));
            rig.comm.DrainNotifications();
            QCoreApplication::processEvents();
        }
        return done();
    };
    if (!pumpUntil([&] { return applied >= 16; }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_link: the stands did not answer\n");
        return false;
    }

    auto start = Clock::now();
    long first = applied;
    pumpUntil([] { return false; }, std::chrono::seconds(3));
    const double before =
        static_cast<double>(applied - first) / std::chrono::duration<double>(Clock::now() - start).count();

    lecterna::Settings values;
    values.CuewiseLinkEnabled = true;
    const lecterna::PresetTable presets{};
    lecterna::DdeBusClient client(QDBusConnection::sessionBus());
    lecterna::CuewiseLink link({.Values = values,
                                .Presets = presets,
                                .Client = client,
                                .SetDatabaseSelection = {},
                                .CodePage = lecterna::SystemCodePage("UTF-8"),
                                .UserLocale = std::locale::classic()});
    longestGap = {};
    start = Clock::now();
    first = applied;
    link.DdeSend("Speaker Chair");  // as a take's poll step sends it
    const double held = Micros(Clock::now() - start);
    const bool pending = link.StartPending();
    pumpUntil([&] { return !link.StartPending(); }, std::chrono::seconds(30));
    const auto pendingFor = Clock::now() - start;
    const double during = static_cast<double>(applied - first) / std::chrono::duration<double>(pendingFor).count();

    std::ifstream pidIn(pidFile);
    long pid = 0;
    pidIn >> pid;
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
    unlink(pidFile.c_str());
    unlink(program.c_str());
    rmdir(folder);
    qputenv("PATH", oldPath);
    if (pid <= 0) {
        std::fprintf(stderr, "bench_link: the teleprompter program did not start\n");
        return false;
    }
    std::printf("%-44s %.1f polls/s  (line limit %.1f, %.3f of it)\n", "poll cycle, 8 answering stands at 9600 baud",
                before, kLinePollsPerSecond, before / kLinePollsPerSecond);
    std::printf("%-44s %.1f polls/s  (%.3f of the limit) over %.2f s%s\n", "  during the start of a mute teleprompter",
                during, during / kLinePollsPerSecond, std::chrono::duration<double>(pendingFor).count(),
                pending ? "" : "  [the take waited for the start]");
    std::printf("%-44s %.0f us; longest gap between replies %.1f ms\n", "  the take's text held the thread", held,
                std::chrono::duration<double, std::milli>(longestGap).count());
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        execlp("dbus-run-session", "dbus-run-session", "--", argv[0], static_cast<char*>(nullptr));
        std::perror("dbus-run-session");
        return 1;
    }
    QCoreApplication app(argc, argv);
    constexpr int kRounds = 300;

    // The teleprompter: its own thread and connection, logging the time of each receipt.
    QThread peerThread;
    peerThread.start();
    auto* peer = new lecterna::DdeBusServer(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer")),
        {lecterna::dde::kCuewiseService, lecterna::dde::kCuewiseTopic, kCuewiseItem},
        {.OnPoke = [](const std::vector<std::string>&,
                      const QByteArray&) { gReceived = Clock::now().time_since_epoch().count(); },
         .OnAdvise = {}});
    // Calls are delivered on the thread the object lives in.
    peer->moveToThread(&peerThread);

    // Standlift's side, on this (the user-interface) thread.
    lecterna::Settings values;
    values.CuewiseLinkEnabled = true;
    lecterna::PresetTable presets{};
    presets[42].ID = u"Chair";
    std::atomic<Clock::rep> selected{0};
    lecterna::DdeBusClient client(QDBusConnection::sessionBus());
    lecterna::CuewiseLink link(
        {.Values = values,
         .Presets = presets,
         .Client = client,
         .SetDatabaseSelection = [&](int) { selected = Clock::now().time_since_epoch().count(); },
         .CodePage = lecterna::SystemCodePage("UTF-8"),
         .UserLocale = std::locale::classic()});
    QDBusConnection standliftBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("standlift"));
    lecterna::DdeBusServer server(standliftBus, {"Standlift", lecterna::dde::kServerTopic, lecterna::dde::kServerItem},
                                  {.OnPoke = [&](const std::vector<std::string>& lines,
                                                 const QByteArray&) { link.DdeLecternaServerItemPokeData(lines); },
                                   .OnAdvise = {}});
    link.OpenCuewiseLink();
    if (!link.ConversationOpen() || link.ClientItem().empty()) {
        std::fprintf(stderr, "bench_link: no conversation with the stand-in teleprompter\n");
        return 1;
    }

    std::vector<double> outbound;
    for (int i = 0; i < kRounds; ++i) {
        gReceived = 0;
        const auto sent = Clock::now();
        link.DdeSend("Speaker Chair");
        if (!SpinUntil([] { return gReceived.load() != 0; })) break;
        outbound.push_back(Micros(Clock::time_point(Clock::duration(gReceived.load())) - sent));
    }

    // The teleprompter's poke comes from another connection, as from another program.
    QDBusConnection pokerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("poker"));
    std::vector<double> inbound;
    for (int i = 0; i < kRounds; ++i) {
        selected = 0;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.quorvex.dde.standlift"),
            QString::fromStdString(lecterna::dde::ObjectPathForTopic(lecterna::dde::kServerTopic)),
            QString::fromLatin1(lecterna::dde::kInterfaceName), QStringLiteral("Poke"));
        call << QString::fromLatin1(lecterna::dde::kServerItem) << QByteArray("chair\0", 6);
        const auto sent = Clock::now();
        pokerBus.asyncCall(call);
        if (!SpinUntil([&] { return selected.load() != 0; })) break;
        inbound.push_back(Micros(Clock::time_point(Clock::duration(selected.load())) - sent));
    }

    const double cpuBefore = CpuSeconds();
    // A blocking loop: processEvents with a time limit would itself spin.
    QEventLoop idle;
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpu = CpuSeconds() - cpuBefore;

    if (outbound.empty() || inbound.empty()) {
        std::fprintf(stderr, "bench_link: a poke did not arrive within 2 s\n");
        return 1;
    }
    Print("outbound: DdeSend to the peer's receipt", outbound);
    Print("inbound: peer's poke to the selection", inbound);
    std::printf("%-44s %.3f s of CPU over 5 s (both sides, this process)\n", "idle: conversation open, no traffic",
                idleCpu);

    QMetaObject::invokeMethod(
        peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);

    // A teleprompter that answers the hot link only after twice the client's limit.
    constexpr auto kStall = 2 * lecterna::DdeBusClient::kPeerLimit;
    auto* stalled = new lecterna::DdeBusServer(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stalled")),
        {lecterna::dde::kCuewiseService, lecterna::dde::kCuewiseTopic, kCuewiseItem},
        {.OnPoke = [](const std::vector<std::string>&, const QByteArray&) {},
         .OnAdvise =
             [kStall](const std::string&) {
                 std::this_thread::sleep_for(kStall);
                 return true;
             }});
    stalled->moveToThread(&peerThread);
    std::vector<double> setUps;
    std::vector<double> pokes;
    for (int i = 0; i < 3; ++i) {
        // The peer's thread is free again once its previous stall has passed.
        std::this_thread::sleep_for(kStall);
        lecterna::DdeBusClient stalledClient(QDBusConnection::sessionBus());
        lecterna::CuewiseLink stalledLink({.Values = values,
                                           .Presets = presets,
                                           .Client = stalledClient,
                                           .SetDatabaseSelection = {},
                                           .CodePage = lecterna::SystemCodePage("UTF-8"),
                                           .UserLocale = std::locale::classic()});
        auto started = Clock::now();
        stalledLink.OpenCuewiseLink();
        setUps.push_back(Micros(Clock::now() - started));
        if (!stalledLink.ConversationOpen() || !stalledLink.ClientItem().empty()) {
            std::fprintf(stderr, "bench_link: the stalled peer's hot link was not refused\n");
            return 1;
        }
        started = Clock::now();
        stalledClient.PokeAsync(kCuewiseItem, std::string("x") + '\0');
        pokes.push_back(Micros(Clock::now() - started));
    }
    std::printf("%-44s limit %lld ms\n", "stalled peer: the hot link's limit",
                static_cast<long long>(lecterna::DdeBusClient::kPeerLimit.count()));
    Print("stalled peer: OpenCuewiseLink on this thread", setUps);
    Print("stalled peer: PokeAsync returns", pokes);

    QMetaObject::invokeMethod(
        stalled, [stalled] { delete stalled; }, Qt::BlockingQueuedConnection);
    peerThread.quit();
    peerThread.wait();
    return PollsDuringAStartAttempt() ? 0 : 1;
}
