// The teleprompter link's latencies on a real session bus, both ways, and its idle cost.
// Inbound: a peer's poke into Standlift's item to the link's selection, which is the take
// request the next poll step carries out. Outbound: the take's poke to the teleprompter's
// receipt. The peer side runs on its own thread and bus connection, as a separate program
// would. Figures only; nothing is asserted. Runs itself under dbus-run-session without a bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "DdeBusClient.h"
#include "DdeBusServer.h"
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
    peerThread.quit();
    peerThread.wait();
    return 0;
}
