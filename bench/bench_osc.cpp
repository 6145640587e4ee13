// OSC under a flood, against the standlift program file with its remote and OSC on and the
// simulator paced at 9600 baud. A thread of this process sends 10,000 datagrams a second for
// 10 s on loopback; the figures are the poll rate (height queries a second in the simulator's
// frame log) without and with the flood, the program's resident memory before and after, the
// packets the program dispatched (read back from its own bounded log), and how long an Abort
// sent in the middle of the flood takes to reach the line. Asserts none.
#include "AppRig.h"
#include "remote/RemoteSettings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <regex>

namespace lecterna {
namespace {

using namespace bench;

// An OSC message with at most one int32 argument, as any sender writes it.
std::string OscMessage(const std::string& path, std::optional<std::int32_t> value) {
    auto padded = [](std::string s) {
        s += '\0';
        while (s.size() % 4 != 0) s += '\0';
        return s;
    };
    std::string out = padded(path) + padded(value ? ",i" : ",");
    if (value) {
        const auto v = static_cast<std::uint32_t>(*value);
        out += static_cast<char>(v >> 24);
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v);
    }
    return out;
}

class UdpSender {
public:
    explicit UdpSender(const char* from) {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error(std::string("cannot bind a UDP socket to ") + from);
    }
    ~UdpSender() { ::close(FSocket); }
    bool Send(const std::string& packet, int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(FSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(packet.size());
    }

private:
    int FSocket = -1;
};

int FreeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(s);
    return ntohs(local.sin_port);
}

// `rate` packets a second for `seconds`, paced in 1 ms steps; the packets sent.
struct Flood {
    Flood(const char* from, std::string packet, int port, int rate, double seconds)
        : FThread([this, from, packet = std::move(packet), port, rate, seconds] {
              UdpSender sender(from);
              const auto start = Clock::now();
              const int perStep = rate / 1000;
              for (long step = 0; !FStop; ++step) {
                  const auto due = start + std::chrono::microseconds(step * 1000);
                  if (SecondsBetween(start, due) >= seconds) break;
                  std::this_thread::sleep_until(due);
                  for (int i = 0; i < perStep; ++i) (sender.Send(packet, port) ? FSent : FFailed)++;
              }
          }) {}
    ~Flood() {
        FStop = true;
        Join();
    }
    void Join() {
        if (FThread.joinable()) FThread.join();
    }
    std::atomic<bool> FStop{false};
    std::atomic<long> FSent{0};
    std::atomic<long> FFailed{0};
    std::thread FThread;
};

// Lines of the program's log: those written, and the counts of those held back, of one kind.
long LoggedOfKind(const std::string& log, const std::string& lineText, const std::string& kind) {
    long n = 0;
    for (std::size_t at = log.find(lineText); at != std::string::npos; at = log.find(lineText, at + 1)) ++n;
    static const std::regex held(R"re(OSC: (\d+) more lines of the kind "([a-z ]+)" not written)re");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), held); it != std::sregex_iterator(); ++it)
        if ((*it)[2] == kind) n += std::stol((*it)[1]);
    return n;
}

class OscShow {
public:
    explicit OscShow(const standsim::StandSimConfig& controller) : FInstallation(controller), FOscPort(FreeUdpPort()) {
        RemoteSettings remote;
        remote.Enabled = true;
        remote.Listen = "127.0.0.1";
        remote.Port = FreeUdpPort();  // a TCP port that is most likely free as well
        remote.OscPort = FOscPort;    // OSC Allow stays at its default, 127.0.0.1
        const std::string settings = FInstallation.Locations().SettingsFileName;
        if (!SaveRemoteSettings(remote, settings)) throw std::runtime_error("cannot write " + settings);
        auto env = FInstallation.Environment();
        env["QT_LOGGING_RULES"] = "lecterna.remote.info=true";
        FProgram = std::make_unique<Child>(std::vector<std::string>{kStandliftProgram}, env, Root() + "/standlift.out",
                                           Root() + "/standlift.err");
    }
    bool Ready() { return WaitForRoundOfQueries(FInstallation.LogPath(), 30s); }
    std::string Root() const { return FInstallation.Root(); }
    std::string LogPath() const { return FInstallation.LogPath(); }
    std::string ProgramLog() const { return ReadText(Root() + "/standlift.err"); }
    pid_t Pid() const { return FProgram->Pid(); }
    int OscPort() const { return FOscPort; }

private:
    Installation FInstallation;
    int FOscPort;
    std::unique_ptr<Child> FProgram;
};

long Queries(const OscShow& show) { return ReadQueryLog(show.LogPath()).Count; }

// Polls a second over `seconds`, with a flood of `packet` from `from` running meanwhile when
// it is given.
void MeasureRound(OscShow& show, const char* title, const char* from, const std::string& packet, double seconds,
                  const char* kind) {
    std::printf("\n== %s ==\n", title);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    const std::string logBefore = show.ProgramLog();
    const long before = Queries(show);
    const auto [rssBefore, hwmBefore] = Memory(show.Pid());
    const auto start = Clock::now();
    long sent = 0, failed = 0;
    if (from != nullptr) {
        Flood flood(from, packet, show.OscPort(), 10'000, seconds);
        flood.Join();
        sent = flood.FSent;
        failed = flood.FFailed;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    }
    const double wall = SecondsBetween(start, Clock::now());
    // The frame log is written as frames pass; the last second's lines are in by now.
    std::this_thread::sleep_for(1200ms);
    const long queries = Queries(show) - before;
    const auto [rssAfter, hwmAfter] = Memory(show.Pid());
    const double polls = static_cast<double>(queries) / wall;
    std::printf("  height queries: %ld in %.1f s = %.2f per second = %.3f of the line limit (%.2f)\n", queries, wall,
                polls, polls * kLinePollMs / 1000.0, 1000.0 / kLinePollMs);
    if (from != nullptr) {
        const std::string log = show.ProgramLog().substr(logBefore.size());
        const long dispatched = std::string(kind) == "command"
                                    ? LoggedOfKind(log, "take run order entry 99 (no such entry)", kind)
                                    : LoggedOfKind(log, "dropped: the sender is not in OSC Allow", kind);
        std::printf(
            "  packets sent from %s: %ld (%.0f a second), failed sends %ld; handled by the program "
            "(its log, written and counted): %ld; log lines written: %zu\n",
            from, sent, sent / wall, failed, dispatched,
            static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')));
    }
    std::printf("  program memory: VmRSS %.1f -> %.1f MiB (VmHWM %.1f -> %.1f MiB)\n", rssBefore / 1024.0,
                rssAfter / 1024.0, hwmBefore / 1024.0, hwmAfter / 1024.0);
}

// A take to a far preset, then an Abort, both from the allowed address while the flood runs
// from the same address; how long the Abort takes from its send to the first stop frame on
// the line.
void MeasureAbortInFlood(OscShow& show) {
    std::printf("\n== Abort in the middle of a flood of 10,000 allowed packets a second ==\n");
    Flood flood("127.0.0.1", OscMessage("/lecterna/runorder/take", 99), show.OscPort(), 10'000, 6.0);
    std::this_thread::sleep_for(2s);
    UdpSender desk("127.0.0.1");
    const auto frames = [&] { return ReadFrames(show.LogPath()); };
    const std::size_t framesBefore = frames().size();
    desk.Send(OscMessage("/lecterna/preset/take", 1), show.OscPort());
    std::this_thread::sleep_for(1s);
    const double abortSentMs = RealtimeNowMs();
    desk.Send(OscMessage("/lecterna/abort", std::nullopt), show.OscPort());
    std::optional<double> stopMs;
    bool tookFirst = false;
    const auto until = Clock::now() + 5s;
    while (!stopMs && Clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        const auto all = frames();
        for (std::size_t i = framesBefore; i < all.size(); ++i) {
            if (all[i].Text.size() >= 2 && all[i].Text[1] == 'A') tookFirst = true;
            if (all[i].Text.size() >= 2 && all[i].Text[1] == 'X' && all[i].RealtimeMs >= abortSentMs - 1) {
                stopMs = all[i].RealtimeMs;
                break;
            }
        }
    }
    std::printf("  the take before it reached the line: %s\n", tookFirst ? "yes" : "no");
    if (stopMs)
        std::printf(
            "  Abort sent to first stop frame on the line: %.1f ms (the frame log's times are whole ms; "
            "one poll exchange is %.1f ms)\n",
            *stopMs - abortSentMs, kLinePollMs);
    else
        std::printf("  no stop frame on the line within 5 s of the Abort\n");
}

int Main() {
    std::printf("bench_osc: %s against standsim paced at 9600 baud\n", kStandliftProgram);
    standsim::StandSimConfig controller = Controller(/*silent=*/false, /*paced=*/true);
    controller.Stands.Speed = 94.0 * 5.0;  // 5 units a second: a take is still travelling when aborted
    OscShow show(controller);
    if (!show.Ready()) {
        std::printf("the program did not come up; no figures. Its errors:\n%s\n", show.ProgramLog().c_str());
        return 1;
    }
    const std::string noSuchEntry = OscMessage("/lecterna/runorder/take", 99);
    MeasureRound(show, "No OSC traffic, 10 s", nullptr, {}, 10.0, nullptr);
    MeasureRound(show,
                 "10,000 allowed packets a second for 10 s from 127.0.0.1: /lecterna/runorder/take 99 (through the "
                 "command surface, which answers no such entry)",
                 "127.0.0.1", noSuchEntry, 10.0, "command");
    MeasureRound(show, "10,000 packets a second for 10 s from 127.0.0.2, outside the allow-list", "127.0.0.2",
                 noSuchEntry, 10.0, "not allowed");
    MeasureRound(show, "No OSC traffic again, 10 s", nullptr, {}, 10.0, nullptr);
    MeasureAbortInFlood(show);
    return 0;
}

}  // namespace
}  // namespace lecterna

int main() {
    try {
        return lecterna::Main();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_osc: %s\n", error.what());
        return 1;
    }
}
