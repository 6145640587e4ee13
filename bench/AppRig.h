// What the whole-program benchmarks share: an installation with its simulator, the program
// file as a child process, and the simulator's frame log and the child's memory read back.
#pragma once

#include "StandSimulator.h"
#include "shell/DataLocations.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lecterna::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr char kStandliftProgram[] = STANDLIFT_PROGRAM;
inline constexpr char kSourceDir[] = LECTERNA_SOURCE_DIR;

// One poll on the real line: 11-byte query and 11-byte reply at 9600 baud 8N1, plus the
// 20 ms read interval after which the reader hands the reply on.
inline constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
inline constexpr double kLinePollMs = 22 * kByteMs + 20.0;

inline double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string LoadAverage() {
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
    const DataLocations& Locations() const { return FLocations; }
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

inline standsim::StandSimConfig Controller(bool silent, bool paced) {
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

// One frame of the simulator's log: when it was logged, in milliseconds since the epoch, and
// its text after the '*' ("1Q..." a height query for stand 1, "1A..." a height sent to it).
struct LoggedFrame {
    double RealtimeMs = 0;
    std::string Text;
};

// Now, on the frame log's clock: milliseconds since the epoch.
inline double RealtimeNowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
}

inline std::vector<LoggedFrame> ReadFrames(const std::string& path) {
    std::vector<LoggedFrame> frames;
    std::istringstream lines(ReadText(path));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t star = line.find(" *");
        if (star == std::string::npos) continue;
        // "YYYY-mm-dd HH:MM:SS.mmm", local time.
        std::tm local{};
        const char* rest = ::strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &local);
        if (rest == nullptr || *rest != '.') continue;
        local.tm_isdst = -1;
        frames.push_back(
            {static_cast<double>(std::mktime(&local)) * 1000.0 + std::atoi(rest + 1), line.substr(star + 2)});
    }
    return frames;
}

// The height queries ("*<stand>Q...") of the simulator's frame log.
struct QueryLog {
    long Count = 0;
    std::optional<double> FirstRealtimeMs;  // when the first query was logged
    bool SawStand8 = false;
};

inline QueryLog ReadQueryLog(const std::string& path) {
    QueryLog log;
    for (const LoggedFrame& frame : ReadFrames(path)) {
        if (frame.Text.size() < 2 || frame.Text[1] != 'Q') continue;
        ++log.Count;
        if (frame.Text[0] == '8') log.SawStand8 = true;
        if (!log.FirstRealtimeMs) log.FirstRealtimeMs = frame.RealtimeMs;
    }
    return log;
}

// Waits, polling the log, until the program has queried stand 8: it has gone round once.
inline bool WaitForRoundOfQueries(const std::string& logPath, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (ReadQueryLog(logPath).SawStand8) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// VmRSS and VmHWM of a process, in KiB.
inline std::pair<long, long> Memory(pid_t pid) {
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    long rss = 0, hwm = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
    return {rss, hwm};
}

// CPU time (user and system) a process has used so far, in seconds.
inline double CpuSeconds(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One kept-open HTTP/1.1 connection to a port on loopback, blocking: a benchmark's client that
// measures the server, not a client library. Reconnects when the server closed it.
class HttpConnection {
public:
    explicit HttpConnection(std::uint16_t port) : FPort(port) {}
    ~HttpConnection() { Close(); }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    struct Answer {
        int Status = 0;  // 0: no answer
        std::string Body;
    };
    Answer Request(const std::string& method, const std::string& path, const std::string& token,
                   const std::string& body = {}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (FSocket < 0 && !Connect()) return {};
            const std::string request =
                method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(FPort) +
                "\r\nAuthorization: Bearer " + token +
                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body;
            if (::send(FSocket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                Answer answer = ReadAnswer();
                if (answer.Status != 0) return answer;
            }
            Close();
        }
        return {};
    }

private:
    bool Connect() {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(FPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(FSocket, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
        Close();
        return false;
    }
    void Close() {
        if (FSocket >= 0) ::close(FSocket);
        FSocket = -1;
        FBuffer.clear();
    }
    Answer ReadAnswer() {
        std::size_t end;
        while ((end = FBuffer.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return {};
        Answer answer;
        if (FBuffer.compare(0, 9, "HTTP/1.1 ") != 0) return {};
        answer.Status = std::atoi(FBuffer.c_str() + 9);
        std::string head = FBuffer.substr(0, end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t length = head.find("content-length:");
        const std::size_t size =
            length == std::string::npos ? 0 : std::strtoul(head.c_str() + length + 15, nullptr, 10);
        while (FBuffer.size() < end + 4 + size)
            if (!Fill()) return {};
        answer.Body = FBuffer.substr(end + 4, size);
        FBuffer.erase(0, end + 4 + size);
        return answer;
    }
    bool Fill() {
        char chunk[16384];
        const ssize_t got = ::recv(FSocket, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        FBuffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::uint16_t FPort;
    int FSocket = -1;
    std::string FBuffer;
};

struct Summary {
    double Median = 0, Min = 0, Max = 0;
};

inline Summary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

inline void PrintSummary(const char* what, const std::vector<double>& values) {
    const Summary s = Summarise(values);
    std::printf("  %-52s median %7.1f ms  min %7.1f  max %7.1f  (n=%zu)\n", what, s.Median, s.Min, s.Max,
                values.size());
}

}  // namespace lecterna::bench
