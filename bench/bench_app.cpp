// Whole-program figures of Standlift: the real program file run under the offscreen
// platform against the stand controller simulator, its CPU time and memory while polling
// silent and answering stands, and its start-up time. Prints figures; asserts none.
#include "StandSimulator.h"
#include "shell/DataLocations.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace lecterna {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kStandliftProgram[] = STANDLIFT_PROGRAM;
constexpr char kWindowProgram[] = BENCH_APP_WINDOW;
constexpr char kSourceDir[] = LECTERNA_SOURCE_DIR;

// One poll on the real line: 11-byte query and 11-byte reply at 9600 baud 8N1, plus the
// 20 ms read interval after which the reader hands the reply on.
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr double kLinePollMs = 22 * kByteMs + 20.0;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LoadAverage() {
    std::string text = ReadText("/proc/loadavg");
    std::istringstream fields(text);
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A data folder as an installation leaves it (settings, messages, the demo database of 500
// presets), its COM1 linked to a simulator running on a thread of this process.
class Installation {
public:
    explicit Installation(const standsim::StandSimConfig& base) {
        char pattern[] = "/tmp/bench_app.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        FRoot = pattern;
        FLocations = MakeDataLocations(fs::path(kStandliftProgram).parent_path().string(), FRoot);
        fs::create_directories(FLocations.DataFolder + "ports");
        fs::create_directories(FLocations.DatabaseFolder);
        fs::create_directories(FLocations.RunOrderFolder);
        fs::create_directories(RuntimeFolder());
        const std::string data = std::string(kSourceDir) + "/data/";
        fs::copy_file(data + "standlift.ini", FLocations.SettingsFileName);
        fs::copy_file(data + "standlift.msg", FLocations.MessageFileName);
        fs::copy_file(data + "demo/DBase0.db", FLocations.DefaultDatabaseFileName);

        standsim::StandSimConfig config = base;
        config.LogFile = LogPath();
        FSimulator = std::make_unique<standsim::StandSimulator>(config);
        std::string error;
        if (!FSimulator->Start(error)) throw std::runtime_error("standsim: " + error);
        fs::create_symlink(FSimulator->PortPath(), FLocations.DataFolder + "ports/COM1");
    }
    ~Installation() {
        FSimulator.reset();
        std::error_code ignored;
        fs::remove_all(FRoot, ignored);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& Root() const { return FRoot; }
    std::string RuntimeFolder() const { return FRoot + "/run"; }
    std::string LogPath() const { return FRoot + "/standsim.log"; }

    // The environment the program finds on an installed machine, with a display-less platform
    // and a lock folder of its own.
    std::map<std::string, std::string> Environment() const {
        return {
            {"CSIDL_COMMON_APPDATA", FRoot}, {"XDG_RUNTIME_DIR", RuntimeFolder()}, {"QT_QPA_PLATFORM", "offscreen"}};
    }

private:
    std::string FRoot;
    DataLocations FLocations;
    std::unique_ptr<standsim::StandSimulator> FSimulator;
};

standsim::StandSimConfig Controller(bool silent, bool paced) {
    standsim::StandSimConfig config;
    config.Stands.Speed = 0;
    for (int i = 0; i < 8; ++i) {
        config.Stands.StartCounts[static_cast<std::size_t>(i)] = 94u * 10u * static_cast<unsigned>(i + 1);
        if (silent) config.Stands.Silent.insert(i + 1);
    }
    config.PaceOutput = paced;
    config.PaceInput = paced;
    config.Baud = 9600;
    return config;
}

// A child process with its output in files, killed if this process dies; ended by SIGTERM (then SIGKILL) if still
// running.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& overrides,
          const std::string& outPath, const std::string& errPath) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (!overrides.count(text.substr(0, text.find('=')))) env.push_back(text);
        }
        for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);

        // Opened before the fork: the child of a threaded process may only call
        // async-signal-safe functions.
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the output files of " + args[0]);
        const pid_t parent = ::getpid();
        ::clock_gettime(CLOCK_MONOTONIC, &FStartMonotonic);
        ::clock_gettime(CLOCK_REALTIME, &FStartRealtime);
        FPid = ::fork();
        if (FPid == 0) {
            // Ends with this process even when it is killed, so no program is left polling.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        const int failure = errno;
        ::close(in);
        ::close(out);
        ::close(err);
        if (FPid < 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failure));
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return FPid; }
    long long StartMonotonicNs() const { return FStartMonotonic.tv_sec * 1'000'000'000LL + FStartMonotonic.tv_nsec; }
    double StartRealtimeMs() const { return FStartRealtime.tv_sec * 1000.0 + FStartRealtime.tv_nsec / 1e6; }

    // Waits up to `limit` for the child to end by itself; its exit status, or nullopt.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (FPid > 0) {
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    void Stop() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        if (Wait(5s)) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

private:
    pid_t FPid = -1;
    timespec FStartMonotonic{};
    timespec FStartRealtime{};
};

// Lines of the simulator's frame log that are height queries ("*<stand>Q...").
struct QueryLog {
    long Count = 0;
    std::optional<double> FirstRealtimeMs;  // when the first query was logged
    bool SawStand8 = false;
};

QueryLog ReadQueryLog(const std::string& path) {
    QueryLog log;
    std::istringstream lines(ReadText(path));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t star = line.find(" *");
        if (star == std::string::npos || line.size() < star + 4 || line[star + 3] != 'Q') continue;
        ++log.Count;
        if (line[star + 2] == '8') log.SawStand8 = true;
        if (log.FirstRealtimeMs) continue;
        // "YYYY-mm-dd HH:MM:SS.mmm", local time.
        std::tm local{};
        const char* rest = ::strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &local);
        if (rest == nullptr || *rest != '.') continue;
        local.tm_isdst = -1;
        log.FirstRealtimeMs = static_cast<double>(std::mktime(&local)) * 1000.0 + std::atoi(rest + 1);
    }
    return log;
}

// Waits, polling the log, until the program has queried stand 8: it has gone round once.
bool WaitForRoundOfQueries(const std::string& logPath, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (ReadQueryLog(logPath).SawStand8) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// CPU use of a process: the whole process in clock ticks, each thread in on-CPU nanoseconds.
struct ThreadTime {
    std::string Name;
    double Ns = 0;
    long Switches = 0;  // voluntary and involuntary context switches: about its wake-ups
};
struct CpuSnapshot {
    double UserSeconds = 0;
    double SystemSeconds = 0;
    std::map<long, ThreadTime> Threads;  // by thread id
};

// utime and stime of a /proc stat line, in seconds (fields 14 and 15, after the name).
std::pair<double, double> StatTimes(const std::string& statText) {
    const std::size_t close = statText.rfind(')');
    if (close == std::string::npos) return {0, 0};
    std::istringstream fields(statText.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14) user = std::stoull(field);
        if (number == 15) {
            system = std::stoull(field);
            break;
        }
    }
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {static_cast<double>(user) / tick, static_cast<double>(system) / tick};
}

CpuSnapshot TakeCpuSnapshot(pid_t pid) {
    CpuSnapshot snapshot;
    const std::string base = "/proc/" + std::to_string(pid);
    std::tie(snapshot.UserSeconds, snapshot.SystemSeconds) = StatTimes(ReadText(base + "/stat"));
    if (DIR* tasks = ::opendir((base + "/task").c_str())) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = base + "/task/" + entry->d_name;
            ThreadTime thread;
            std::getline(std::ifstream(task + "/comm"), thread.Name);
            std::ifstream(task + "/schedstat") >> thread.Ns;
            std::istringstream status(ReadText(task + "/status"));
            for (std::string line; std::getline(status, line);)
                if (line.find("ctxt_switches:") != std::string::npos)
                    thread.Switches += std::atol(line.c_str() + line.find(':') + 1);
            snapshot.Threads[std::atol(entry->d_name)] = thread;
        }
        ::closedir(tasks);
    }
    return snapshot;
}

// VmRSS and VmHWM of a process, in KiB.
std::pair<long, long> Memory(pid_t pid) {
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    long rss = 0, hwm = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
    return {rss, hwm};
}

// Starts the real program against the simulator, lets it go round the stands once, then
// measures `seconds` of its running.
void MeasureRunningProgram(const char* title, bool silent, bool paced, double seconds) {
    std::printf("\n== %s ==\n", title);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    Installation installation(Controller(silent, paced));
    Child program({kStandliftProgram}, installation.Environment(), installation.Root() + "/standlift.out",
                  installation.Root() + "/standlift.err");
    if (!WaitForRoundOfQueries(installation.LogPath(), 30s)) {
        std::printf("the program did not query stand 8 within 30 s; no figures. Its errors:\n%s\n",
                    ReadText(installation.Root() + "/standlift.err").c_str());
        return;
    }
    // Let the last stand's query be answered or time out before the measured period.
    std::this_thread::sleep_for(600ms);

    const CpuSnapshot before = TakeCpuSnapshot(program.Pid());
    const long queriesBefore = ReadQueryLog(installation.LogPath()).Count;
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));  // the measured period
    const CpuSnapshot after = TakeCpuSnapshot(program.Pid());
    const long queriesAfter = ReadQueryLog(installation.LogPath()).Count;
    const auto to = Clock::now();
    const auto [rssKiB, hwmKiB] = Memory(program.Pid());
    program.Stop();

    const double wall = SecondsBetween(from, to);
    const double user = after.UserSeconds - before.UserSeconds;
    const double system = after.SystemSeconds - before.SystemSeconds;
    std::printf("measured for %.1f s (after the first round of queries)\n", wall);
    std::printf("process CPU: user %.2f s + sys %.2f s = %.2f %% of one core\n", user, system,
                100.0 * (user + system) / wall);
    std::vector<std::tuple<double, long, std::string>> threads;
    for (const auto& [tid, thread] : after.Threads) {
        const auto earlier = before.Threads.find(tid);
        const bool known = earlier != before.Threads.end();
        threads.emplace_back(thread.Ns - (known ? earlier->second.Ns : 0.0),
                             thread.Switches - (known ? earlier->second.Switches : 0),
                             thread.Name + " (" + std::to_string(tid) + ")");
    }
    std::sort(threads.rbegin(), threads.rend());
    for (const auto& [ns, switches, name] : threads)
        std::printf("  thread %-22s %8.1f ms on CPU = %6.3f %%, %6ld context switches (%.1f per second)\n",
                    name.c_str(), ns / 1e6, 100.0 * ns / 1e9 / wall, switches, static_cast<double>(switches) / wall);
    const double polls = static_cast<double>(queriesAfter - queriesBefore) / wall;
    std::printf("height queries: %ld in %.1f s = %.2f per second\n", queriesAfter - queriesBefore, wall, polls);
    if (!silent)
        std::printf(
            "line limit: %.2f polls per second (22 bytes %.2f ms + 20 ms read interval = %.2f ms); "
            "%.3f of the limit\n",
            1000.0 / kLinePollMs, 22 * kByteMs, kLinePollMs, polls * kLinePollMs / 1000.0);
    std::printf("memory at the end: VmRSS %.1f MiB, VmHWM %.1f MiB\n", rssKiB / 1024.0, hwmKiB / 1024.0);
    std::fflush(stdout);
}

struct Summary {
    double Median = 0, Min = 0, Max = 0;
};

Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

void PrintSummary(const char* what, const std::vector<double>& values) {
    const Summary s = Summarise(values);
    std::printf("  %-52s median %7.1f ms  min %7.1f  max %7.1f  (n=%zu)\n", what, s.Median, s.Min, s.Max,
                values.size());
}

// Fresh processes, each with a fresh installation and simulator: bench_app_window runs the
// program entry's steps to the main window's first paint; the real program is timed to its
// first height query, which comes one 500 ms poll tick after its main window's creation.
void MeasureStartUp(int starts) {
    std::printf("\n== Start-up, %d fresh processes of each kind ==\n", starts);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    std::vector<double> loaded, application, splash, windows, painted, paintedWithoutSplash, firstQuery;
    for (int i = 0; i < starts; ++i) {
        for (const bool withSplash : {true, false}) {
            Installation installation(Controller(false, false));
            const std::string out = installation.Root() + "/window.out";
            std::vector<std::string> args{kWindowProgram, fs::path(kStandliftProgram).parent_path().string() + "/"};
            if (!withSplash) args.push_back("--no-splash");
            Child child(args, installation.Environment(), out, installation.Root() + "/window.err");
            const std::optional<int> status = child.Wait(30s);
            if (status != 0) {
                std::printf("bench_app_window failed (status %d): %s\n", status.value_or(-1),
                            ReadText(installation.Root() + "/window.err").c_str());
                continue;
            }
            std::map<std::string, long long> stamps;
            std::istringstream lines(ReadText(out));
            std::string name;
            long long ns = 0;
            while (lines >> name >> ns) stamps[name] = ns;
            const auto ms = [&](const char* stamp) { return (stamps[stamp] - child.StartMonotonicNs()) / 1e6; };
            if (!withSplash) {
                paintedWithoutSplash.push_back(ms("painted"));
                continue;
            }
            loaded.push_back(ms("entered"));
            application.push_back(ms("application"));
            splash.push_back(ms("splash"));
            windows.push_back(ms("windows"));
            painted.push_back(ms("painted"));
        }
        {
            Installation installation(Controller(false, false));
            Child program({kStandliftProgram}, installation.Environment(), installation.Root() + "/standlift.out",
                          installation.Root() + "/standlift.err");
            const auto until = Clock::now() + 30s;
            std::optional<double> first;
            while (!first && Clock::now() < until) {
                std::this_thread::sleep_for(5ms);
                first = ReadQueryLog(installation.LogPath()).FirstRealtimeMs;
            }
            if (first) firstQuery.push_back(*first - program.StartRealtimeMs() - 500.0);
        }
    }
    std::printf("in-process composition (bench_app_window), from spawn:\n");
    PrintSummary("program loaded, main() entered", loaded);
    PrintSummary("QApplication constructed", application);
    PrintSummary("splash shown and painted", splash);
    PrintSummary("StandliftProgram windows created and shown", windows);
    PrintSummary("main window's first paint handled  <- start-up", painted);
    PrintSummary("the same without the splash", paintedWithoutSplash);
    const double added = Summarise(painted).Median - Summarise(paintedWithoutSplash).Median;
    std::printf("  start-up added by the splash (difference of the medians): %.1f ms\n", added);
    std::printf("real program file, from spawn:\n");
    PrintSummary("first height query logged, minus the 500 ms tick", firstQuery);
    std::fflush(stdout);
}

int Main(int argc, char* argv[]) {
    double seconds = 30;
    int starts = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--starts") == 0) starts = std::atoi(argv[i + 1]);
    }
    if (seconds <= 0 || starts < 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_app [--seconds S (default 30)] [--starts N (default 8)]\n");
        return 2;
    }
    std::printf(
        "Standlift as a whole: %s under QT_QPA_PLATFORM=offscreen, against standsim on a "
        "pseudo-terminal (in this process)\n",
        kStandliftProgram);
    std::fflush(stdout);
    MeasureRunningProgram("8 silent stands (idle polling: one 500 ms time-out per query)", true, false, seconds);
    MeasureRunningProgram("8 answering stands, standsim paced at 9600 baud", false, true, seconds);
    if (starts > 0) MeasureStartUp(starts);
    return 0;
}

}  // namespace
}  // namespace lecterna

int main(int argc, char* argv[]) {
    try {
        return lecterna::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_app: %s\n", error.what());
        return 1;
    }
}
