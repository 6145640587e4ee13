// The venue of the whole program: the standlift program file as a station on a real Mosquitto
// broker (its own configuration, on loopback), against the simulator paced at 9600 baud.
// Prints how long a take published to the station's cmd/ topic takes to reach the line, next
// to the same take over HTTP; then, while a small publisher plays 50 other rooms, each
// publishing its state ten times a second, the station's poll rate, its CPU and memory, how
// soon its venue view shows each room's newest state, and what the broker carries and costs.
// Asserts none.
#include "AppRig.h"
#include "remote/RemoteSettings.h"
#include "venue/VenueSettings.h"

#include <mosquitto.h>
#include <pwd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <random>

namespace lecterna {
namespace {

using namespace bench;
using Json = nlohmann::json;

constexpr char kToken[] = "bench-venue-token-0123456789abcdef";
constexpr char kRoom[] = "bench-hall";
constexpr int kRooms = 50;
constexpr int kStatesPerSecond = 10;

std::uint16_t FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Mosquitto on a free loopback port, anonymous, without persistence, with its $SYS counters
// every second.
class Broker {
public:
    Broker() : FPort(FreePort()) {
        char pattern[] = "/tmp/bench_venue_broker.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        FRoot = pattern;
        const passwd* me = ::getpwuid(::geteuid());
        std::ofstream(FRoot + "/mosquitto.conf")
            << "listener " << FPort << " 127.0.0.1\nallow_anonymous true\npersistence false\nsys_interval 1\n"
            << "log_dest stderr\n"
            << "user " << (me ? me->pw_name : "root") << "\n";
        FProcess =
            std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", FRoot + "/mosquitto.conf"},
                                    std::map<std::string, std::string>{}, FRoot + "/out", FRoot + "/err");
        const auto until = Clock::now() + 10s;
        while (ReadText(FRoot + "/err").find(" running") == std::string::npos) {
            if (Clock::now() > until) throw std::runtime_error("mosquitto did not start: " + ReadText(FRoot + "/err"));
            std::this_thread::sleep_for(20ms);
        }
    }
    ~Broker() {
        FProcess.reset();
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    std::uint16_t Port() const { return FPort; }
    pid_t Pid() const { return FProcess->Pid(); }

private:
    std::uint16_t FPort;
    std::string FRoot;
    std::unique_ptr<Child> FProcess;
};

// A libmosquitto client on its own network thread: publishes, and keeps the newest payload of
// each topic it subscribed to.
class MqttClient {
public:
    MqttClient(const std::string& id, std::uint16_t port) {
        FMosq = mosquitto_new(id.c_str(), true, this);
        mosquitto_int_option(FMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_message_callback_set(FMosq, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* client = static_cast<MqttClient*>(self);
            std::lock_guard lock(client->FLock);
            client->FLatest[message->topic] =
                std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen));
            client->FArrived[message->topic] = RealtimeNowMs();
        });
        if (mosquitto_connect(FMosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(FMosq) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("cannot connect to the broker on port " + std::to_string(port));
    }
    ~MqttClient() {
        mosquitto_disconnect(FMosq);
        mosquitto_loop_stop(FMosq, false);
        mosquitto_destroy(FMosq);
    }
    void Subscribe(const std::string& pattern) { mosquitto_subscribe(FMosq, nullptr, pattern.c_str(), 0); }
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
        return mosquitto_publish(FMosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                                 retain) == MOSQ_ERR_SUCCESS;
    }
    std::string Latest(const std::string& topic) {
        std::lock_guard lock(FLock);
        const auto found = FLatest.find(topic);
        return found == FLatest.end() ? std::string() : found->second;
    }
    // When the newest payload of `topic` arrived, in milliseconds since the epoch; 0 for never.
    double Arrived(const std::string& topic) {
        std::lock_guard lock(FLock);
        const auto found = FArrived.find(topic);
        return found == FArrived.end() ? 0.0 : found->second;
    }

private:
    mosquitto* FMosq = nullptr;
    std::mutex FLock;
    std::map<std::string, std::string> FLatest;
    std::map<std::string, double> FArrived;
};

// The program file as a station of the venue, with its remote on a free loopback port.
class Station {
public:
    Station(std::uint16_t brokerPort) : FInstallation(Controller(/*silent=*/false, /*paced=*/true)), FPort(FreePort()) {
        const std::string settings = FInstallation.Locations().SettingsFileName;
        RemoteSettings remote;
        remote.Enabled = true;
        remote.Port = FPort;
        remote.Listen = "127.0.0.1";
        VenueSettings venue;
        venue.Broker = "mqtt://127.0.0.1:" + std::to_string(brokerPort);
        venue.Room = kRoom;
        venue.RoomName = "Bench hall";
        if (!SaveRemoteSettings(remote, settings) || !SaveVenueSettings(venue, settings))
            throw std::runtime_error("cannot write " + settings);
        std::ofstream(RemoteTokenFileName(settings)) << kToken << "\n";
        FProgram =
            std::make_unique<Child>(std::vector<std::string>{kStandliftProgram}, FInstallation.Environment(),
                                    FInstallation.Root() + "/standlift.out", FInstallation.Root() + "/standlift.err");
    }
    bool Ready(MqttClient& watcher) {
        if (!WaitForRoundOfQueries(FInstallation.LogPath(), 30s)) return false;
        const auto until = Clock::now() + 20s;
        while (watcher.Latest(std::string("lecterna/") + kRoom + "/status") != "online") {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::string LogPath() const { return FInstallation.LogPath(); }
    std::string Errors() const { return ReadText(FInstallation.Root() + "/standlift.err"); }
    pid_t Pid() const { return FProgram->Pid(); }
    std::uint16_t Port() const { return FPort; }

private:
    Installation FInstallation;
    std::uint16_t FPort;
    std::unique_ptr<Child> FProgram;
};

int CountFrames(const std::string& logPath, const std::string& prefix) {
    const std::vector<LoggedFrame> frames = ReadFrames(logPath);
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const LoggedFrame& frame) {
        return frame.Text.compare(0, prefix.size(), prefix) == 0;
    }));
}

std::optional<double> NewestFrameMs(const std::string& logPath, const std::string& prefix) {
    const std::vector<LoggedFrame> frames = ReadFrames(logPath);
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        if (frame->Text.compare(0, prefix.size(), prefix) == 0) return frame->RealtimeMs;
    return std::nullopt;
}

// Height queries a second, from the simulator's own time stamps of the frames between two
// moments (in milliseconds since the epoch).
double QueriesPerSecond(const std::string& logPath, double fromMs, double toMs) {
    long count = 0;
    for (const LoggedFrame& frame : ReadFrames(logPath))
        if (frame.Text.size() > 1 && frame.Text[1] == 'Q' && frame.RealtimeMs >= fromMs && frame.RealtimeMs < toMs)
            ++count;
    return count * 1000.0 / (toMs - fromMs);
}

template <typename Condition>
bool WaitUntil(Condition done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Takes at random moments of the poll cycle, alternately over MQTT (published at QoS 1 to
// cmd/preset/take, as mosquitto_pub -q 1 does) and over HTTP, each timed from just before it
// leaves to the simulator's log of stand 1's height frame.
void MeasureTakes(int takes) {
    std::printf("\n== A take to the first byte of its first height frame: MQTT and HTTP, %d each ==\n", takes);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    Broker broker;
    MqttClient director("bench-director", broker.Port());
    director.Subscribe("lecterna/+/status");
    Station station(broker.Port());
    if (!station.Ready(director)) {
        std::printf("the station did not come up; no figures. Its errors:\n%s\n", station.Errors().c_str());
        return;
    }
    HttpConnection http(station.Port());
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kLinePollMs));
    std::vector<double> overMqtt, overHttp;
    for (int i = 0; i < 2 * takes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        const int before = CountFrames(station.LogPath(), "1A");
        const std::string body = std::string("{\"preset\": ") + (i / 2 % 2 ? "1" : "2");
        const double sent = RealtimeNowMs();
        if (i % 2 == 0) {
            director.Publish(std::string("lecterna/") + kRoom + "/cmd/preset/take",
                             body + ", \"id\": \"bench-" + std::to_string(i) + "\"}", 1, false);
        } else if (http.Request("POST", "/api/preset/take", kToken, body + "}").Status != 202) {
            std::printf("the HTTP take %d was not accepted; stopped\n", i);
            return;
        }
        if (!WaitUntil([&] { return CountFrames(station.LogPath(), "1A") > before; }, 5s)) {
            std::printf("take %d reached no line within 5 s; stopped\n", i);
            return;
        }
        (i % 2 == 0 ? overMqtt : overHttp).push_back(*NewestFrameMs(station.LogPath(), "1A") - sent);
        // A take from outside waits until every stand has been queried since the last one: wait
        // for that round, so each take meets only the exchange in progress.
        const long queries = ReadQueryLog(station.LogPath()).Count;
        WaitUntil([&] { return ReadQueryLog(station.LogPath()).Count >= queries + 9; }, 5s);
    }
    PrintSummary("MQTT: published to its first frame logged", overMqtt);
    PrintSummary("HTTP: request sent to its first frame logged", overHttp);
    const Summary mqtt = Summarise(overMqtt), web = Summarise(overHttp);
    std::printf(
        "  MQTT less HTTP: median %+.1f ms; target at most the exchange in progress (%.1f ms) plus 5 ms "
        "beyond HTTP\n",
        mqtt.Median - web.Median, kLinePollMs);
}

// 50 rooms publishing their state ten times a second, each state carrying when it was sent.
class VenuePlayer {
public:
    VenuePlayer(std::uint16_t port, const std::string& sample) : FClient("bench-venue-player", port) {
        FSample = Json::parse(sample, nullptr, false);
        if (!FSample.is_object()) FSample = Json::object();
        for (int room = 0; room < kRooms; ++room) FClient.Publish(Topic(room, "status"), "online", 1, true);
        FThread = std::thread([this] { Run(); });
    }
    ~VenuePlayer() {
        FStop = true;
        FThread.join();
        for (int room = 0; room < kRooms; ++room) {
            FClient.Publish(Topic(room, "status"), "", 1, true);
            FClient.Publish(Topic(room, "state"), "", 1, true);
        }
    }
    long Published() const { return FPublished; }
    static std::string Topic(int room, const char* leaf) {
        char name[32];
        std::snprintf(name, sizeof name, "room-%02d", room);
        return std::string("lecterna/") + name + "/" + leaf;
    }

private:
    void Run() {
        // Each room in its own slot of the tenth of a second, as independent stations would be.
        const auto period = std::chrono::microseconds(1'000'000 / (kStatesPerSecond * kRooms));
        auto next = Clock::now();
        long sequence = 0;
        while (!FStop) {
            for (int room = 0; room < kRooms && !FStop; ++room) {
                Json state = FSample;
                char speaker[64];
                std::snprintf(speaker, sizeof speaker, "t=%.1f n=%ld", RealtimeNowMs(), ++sequence);
                state["speaker"] = speaker;
                state["room"] = Topic(room, "").substr(9, 7);
                state["name"] = "Room " + std::to_string(room);
                if (FClient.Publish(Topic(room, "state"), state.dump(), 0, true)) ++FPublished;
                next += period;
                std::this_thread::sleep_until(next);
            }
        }
    }

    MqttClient FClient;
    Json FSample;
    std::atomic<bool> FStop{false};
    std::atomic<long> FPublished{0};
    std::thread FThread;
};

// The broker's own counters ($SYS, every second), and when they came.
struct BrokerCounters {
    long Received = 0, Sent = 0;
    double AtMs = 0;
};
BrokerCounters ReadCounters(MqttClient& client) {
    return {std::atol(client.Latest("$SYS/broker/messages/received").c_str()),
            std::atol(client.Latest("$SYS/broker/messages/sent").c_str()),
            client.Arrived("$SYS/broker/messages/received")};
}

void MeasureFiftyRooms(int seconds) {
    std::printf(
        "\n== The station's venue view follows %d rooms, each publishing its state %d times a second, %d s ==\n",
        kRooms, kStatesPerSecond, seconds);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    Broker broker;
    MqttClient watcher("bench-watcher", broker.Port());
    watcher.Subscribe("lecterna/+/status");
    watcher.Subscribe(std::string("lecterna/") + kRoom + "/state");
    watcher.Subscribe("$SYS/broker/messages/#");
    Station station(broker.Port());
    if (!station.Ready(watcher)) {
        std::printf("the station did not come up; no figures. Its errors:\n%s\n", station.Errors().c_str());
        return;
    }
    // The rooms' states look like the station's own: eight stands, a run order, presets.
    WaitUntil([&] { return !watcher.Latest(std::string("lecterna/") + kRoom + "/state").empty(); }, 10s);
    const std::string sample = watcher.Latest(std::string("lecterna/") + kRoom + "/state");

    // Without the venue's traffic first: the rate to hold.
    const double quietFromMs = RealtimeNowMs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds / 2));
    const double quietToMs = RealtimeNowMs();

    VenuePlayer player(broker.Port(), sample);
    HttpConnection view(station.Port());
    // Until every room is in the view.
    WaitUntil(
        [&] {
            const Json doc = Json::parse(view.Request("GET", "/api/venue", kToken).Body, nullptr, false);
            return doc.is_object() && doc["rooms"].size() >= kRooms + 1;
        },
        20s);

    // The broker publishes its counters only when they change: wait for one that counts the rooms.
    const double playing = RealtimeNowMs();
    WaitUntil([&] { return watcher.Arrived("$SYS/broker/messages/received") > playing + 1000.0; }, 5s);
    const double fromMs = RealtimeNowMs();
    const double stationCpuBefore = CpuSeconds(station.Pid());
    const double brokerCpuBefore = CpuSeconds(broker.Pid());
    const BrokerCounters countersBefore = ReadCounters(watcher);
    const long publishedBefore = player.Published();
    const auto from = Clock::now();
    // The view read every 20 ms: when a room's state first shows, how long ago it was sent.
    std::map<std::string, long> lastSeen;
    std::vector<double> lags;
    long samples = 0, incomplete = 0, failed = 0;
    std::size_t fewest = kRooms;
    while (Clock::now() - from < std::chrono::seconds(seconds)) {
        const HttpConnection::Answer answer = view.Request("GET", "/api/venue", kToken);
        const double now = RealtimeNowMs();
        const Json doc = Json::parse(answer.Body, nullptr, false);
        ++samples;
        if (!doc.is_object() || !doc.contains("rooms")) {
            ++failed;
            continue;
        }
        int rooms = 0;
        for (const Json& row : doc["rooms"]) {
            const Json& state = row["state"];
            if (!state.is_object() || !state["speaker"].is_string()) continue;
            double sent = 0;
            long sequence = 0;
            if (std::sscanf(state["speaker"].get<std::string>().c_str(), "t=%lf n=%ld", &sent, &sequence) != 2)
                continue;
            ++rooms;
            long& seen = lastSeen[row["room"].get<std::string>()];
            // The first sight of a room may show a state from before the window: not timed.
            if (sequence != seen) {
                if (seen != 0) lags.push_back(now - sent);
                seen = sequence;
            }
        }
        if (rooms < kRooms) ++incomplete;
        fewest = std::min(fewest, static_cast<std::size_t>(rooms));
        std::this_thread::sleep_for(20ms);
    }
    const double wall = SecondsBetween(from, Clock::now());
    // The broker's first report after the window's end.
    WaitUntil([&] { return watcher.Arrived("$SYS/broker/messages/received") > fromMs + wall * 1000.0; }, 5s);
    const BrokerCounters countersAfter = ReadCounters(watcher);
    const double counterWall = (countersAfter.AtMs - countersBefore.AtMs) / 1000.0;
    const double toMs = fromMs + wall * 1000.0;
    // The simulator logs a frame when it is read: give the window's last one time to be written.
    std::this_thread::sleep_for(200ms);
    const double quietRate = QueriesPerSecond(station.LogPath(), quietFromMs, quietToMs);
    const double busyRate = QueriesPerSecond(station.LogPath(), fromMs, toMs);
    const double stationCpu = CpuSeconds(station.Pid()) - stationCpuBefore;
    const double brokerCpu = CpuSeconds(broker.Pid()) - brokerCpuBefore;
    const auto [rss, hwm] = Memory(station.Pid());
    const auto [brokerRss, brokerHwm] = Memory(broker.Pid());
    const double limit = 1000.0 / kLinePollMs;

    std::printf("  rooms' states published: %.0f per second (%ld in %.1f s)\n",
                (player.Published() - publishedBefore) / wall, player.Published() - publishedBefore, wall);
    std::printf("  height queries without the venue: %.2f per second = %.3f of the line limit (%.2f)\n", quietRate,
                quietRate / limit, limit);
    std::printf("  height queries with it:           %.2f per second = %.3f of the line limit; target >= 0.98\n",
                busyRate, busyRate / limit);
    std::printf("  station CPU: %.1f %% of one core; memory VmRSS %.1f MiB (VmHWM %.1f MiB)\n",
                100.0 * stationCpu / wall, rss / 1024.0, hwm / 1024.0);
    PrintSummary("a room's state sent to first shown in /api/venue", lags);
    std::sort(lags.begin(), lags.end());
    const auto within = std::count_if(lags.begin(), lags.end(), [](double lag) { return lag <= 200.0; });
    std::printf(
        "  shown within 200 ms: %.2f %% of %zu states seen (99th percentile %.1f ms); target: every room "
        "within 200 ms\n",
        lags.empty() ? 0.0 : 100.0 * static_cast<double>(within) / static_cast<double>(lags.size()), lags.size(),
        lags.empty() ? 0.0 : lags[lags.size() * 99 / 100]);
    std::printf("  view reads: %ld, unanswered %ld, with fewer than %d rooms %ld (fewest %zu)\n", samples, failed,
                kRooms, incomplete, fewest);
    std::printf("  (the view is rebuilt at most every 100 ms, and read every 20 ms here)\n");
    std::printf(
        "  broker: received %.0f, sent %.0f messages a second ($SYS counters over %.1f s); CPU %.1f %% of one "
        "core; memory VmRSS %.1f MiB\n",
        (countersAfter.Received - countersBefore.Received) / counterWall,
        (countersAfter.Sent - countersBefore.Sent) / counterWall, counterWall, 100.0 * brokerCpu / wall,
        brokerRss / 1024.0);
}

int Main() {
    if (!fs::exists("/usr/sbin/mosquitto")) {
        std::printf("bench_venue: no /usr/sbin/mosquitto (Debian's mosquitto); no figures\n");
        return 0;
    }
    mosquitto_lib_init();
    std::printf("bench_venue: %s against standsim paced at 9600 baud, /usr/sbin/mosquitto, libmosquitto %s\n",
                kStandliftProgram,
                [] {
                    int major = 0, minor = 0, revision = 0;
                    mosquitto_lib_version(&major, &minor, &revision);
                    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
                }()
                    .c_str());
    MeasureTakes(30);
    MeasureFiftyRooms(20);
    std::fflush(stdout);
    mosquitto_lib_cleanup();
    return 0;
}

}  // namespace
}  // namespace lecterna

int main() {
    try {
        return lecterna::Main();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_venue: %s\n", error.what());
        return 1;
    }
}
