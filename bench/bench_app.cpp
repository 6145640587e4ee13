// Whole-program figures of Standlift: the real program file run under the offscreen
// platform against the stand controller simulator, its CPU time and memory while polling
// silent and answering stands, and its start-up time. Prints figures; asserts none.
#include "AppRig.h"

#include <dirent.h>

#include <map>
#include <tuple>

namespace lecterna {
namespace {

using namespace bench;

// Passed to execve as argv[0], which does not search PATH, so this must be a path to the helper
// and not a bare name.
constexpr char kWindowProgram[] = BENCH_APP_WINDOW;

// CPU use of a process: the whole process in clock ticks, each thread in on-CPU nanoseconds.
struct ThreadTime {
    std::string Name;
    // Cumulative on-CPU time since the thread started, read from the first field of schedstat;
    // only the difference between two snapshots is meaningful.
    double Ns = 0;
    long Switches = 0;  // voluntary and involuntary context switches: about its wake-ups
};
// Two snapshots are subtracted field by field; a thread that appears only in the later one is
// counted from zero.
struct CpuSnapshot {
    double UserSeconds = 0;
    double SystemSeconds = 0;
    std::map<long, ThreadTime> Threads;  // by thread id
};

// utime and stime of a /proc stat line, in seconds (fields 14 and 15, after the name).
std::pair<double, double> StatTimes(const std::string& statText) {
    // Searching from the end for ')' keeps a name that itself contains ')' or spaces from shifting
    // the field count.
    const std::size_t close = statText.rfind(')');
    if (close == std::string::npos) return {0, 0};
    // Skipping ')' and the space leaves the state as the first word read, which is field 3.
    std::istringstream fields(statText.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Stops after field 15; if the line is shorter, the missing times stay 0.
    for (int number = 3; fields >> field; ++number) {
        if (number == 14) user = std::stoull(field);
        if (number == 15) {
            system = std::stoull(field);
            break;
        }
    }
    // Converts ticks to seconds: with 100 ticks per second, a utime of 250 is 2.5 s.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {static_cast<double>(user) / tick, static_cast<double>(system) / tick};
}

CpuSnapshot TakeCpuSnapshot(pid_t pid) {
    CpuSnapshot snapshot;
    const std::string base = "/proc/" + std::to_string(pid);
    std::tie(snapshot.UserSeconds, snapshot.SystemSeconds) = StatTimes(ReadText(base + "/stat"));
    // If the task folder cannot be opened, for example because the process has ended, the snapshot
    // holds only the process totals.
    if (DIR* tasks = ::opendir((base + "/task").c_str())) {
        while (const dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = base + "/task/" + entry->d_name;
            ThreadTime thread;
            // comm ends in a newline, which getline drops, so the name compares and prints
            // cleanly.
            std::getline(std::ifstream(task + "/comm"), thread.Name);
            std::ifstream(task + "/schedstat") >> thread.Ns;
            std::istringstream status(ReadText(task + "/status"));
            // Matches both the voluntary_ctxt_switches and nonvoluntary_ctxt_switches lines, so
            // Switches is their sum.
            for (std::string line; std::getline(status, line);)
                if (line.find("ctxt_switches:") != std::string::npos)
                    thread.Switches += std::atol(line.c_str() + line.find(':') + 1);
            // The folder name is the thread id.
            snapshot.Threads[std::atol(entry->d_name)] = thread;
        }
        ::closedir(tasks);
    }
    return snapshot;
}

// Starts the real program against the simulator, lets it go round the stands once, then
// measures `seconds` of its running.
void MeasureRunningProgram(const char* title, bool silent, bool paced, double seconds) {
    std::printf("\n== %s ==\n", title);
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::fflush(stdout);
    // Declared before the Child, so it is destroyed after it: the program is stopped before its
    // simulator and data folder go away.
    Installation installation(Controller(silent, paced));
    Child program({kStandliftProgram}, installation.Environment(), installation.Root() + "/standlift.out",
                  installation.Root() + "/standlift.err");
    // The wait ends when stand 8 has been queried, i.e. after one full round of the eight stands.
    if (!WaitForRoundOfQueries(installation.LogPath(), 30s)) {
        std::printf("the program did not query stand 8 within 30 s; no figures. Its errors:\n%s\n",
                    ReadText(installation.Root() + "/standlift.err").c_str());
        return;
    }
    // Let the last stand's query be answered or time out before the measured period.
    std::this_thread::sleep_for(600ms);

    // The CPU snapshot and the query count are taken back to back, so both cover the same period.
    const CpuSnapshot before = TakeCpuSnapshot(program.Pid());
    const long queriesBefore = ReadQueryLog(installation.LogPath()).Count;
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));  // the measured period
    const CpuSnapshot after = TakeCpuSnapshot(program.Pid());
    const long queriesAfter = ReadQueryLog(installation.LogPath()).Count;
    const auto to = Clock::now();
    // Read before Stop, because the /proc entry disappears once the child has been reaped.
    const auto [rssKiB, hwmKiB] = Memory(program.Pid());
    program.Stop();

    // The wall time also includes the second snapshot and the log read, so the rates are averaged
    // over slightly more than `seconds`.
    const double wall = SecondsBetween(from, to);
    const double user = after.UserSeconds - before.UserSeconds;
    const double system = after.SystemSeconds - before.SystemSeconds;
    std::printf("measured for %.1f s (after the first round of queries)\n", wall);
    // For example, user 0.30 s plus sys 0.15 s over 30 s is 1.5 % of one core.
    std::printf("process CPU: user %.2f s + sys %.2f s = %.2f %% of one core\n", user, system,
                100.0 * (user + system) / wall);
    std::vector<std::tuple<double, long, std::string>> threads;
    for (const auto& [tid, thread] : after.Threads) {
        const auto earlier = before.Threads.find(tid);
        const bool known = earlier != before.Threads.end();
        // Only threads still present at the end are listed; a thread that ended during the period
        // drops out.
        threads.emplace_back(thread.Ns - (known ? earlier->second.Ns : 0.0),
                             thread.Switches - (known ? earlier->second.Switches : 0),
                             thread.Name + " (" + std::to_string(tid) + ")");
    }
    // Sorting through reverse iterators puts the largest CPU time first; ties fall back to
    // switches, then to the name.
    std::sort(threads.rbegin(), threads.rend());
    for (const auto& [ns, switches, name] : threads)
        std::printf("  thread %-22s %8.1f ms on CPU = %6.3f %%, %6ld context switches (%.1f per second)\n",
                    name.c_str(), ns / 1e6, 100.0 * ns / 1e9 / wall, switches, static_cast<double>(switches) / wall);
    const double polls = static_cast<double>(queriesAfter - queriesBefore) / wall;
    std::printf("height queries: %ld in %.1f s = %.2f per second\n", queriesAfter - queriesBefore, wall, polls);
    // Silent stands never answer, so the reply-based line limit applies only to the answering
    // case. At 9600 baud one byte takes 1.042 ms, so 22 bytes plus 20 ms is 42.92 ms, about 23.3
    // polls per second.
    if (!silent)
        std::printf(
            "line limit: %.2f polls per second (22 bytes %.2f ms + 20 ms read interval = %.2f ms); "
            "%.3f of the limit\n",
            1000.0 / kLinePollMs, 22 * kByteMs, kLinePollMs, polls * kLinePollMs / 1000.0);
    std::printf("memory at the end: VmRSS %.1f MiB, VmHWM %.1f MiB\n", rssKiB / 1024.0, hwmKiB / 1024.0);
    std::fflush(stdout);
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
        // Each round starts the helper twice, with and without the splash, each time on a fresh
        // installation, so no lock or data is left over from the previous run.
        for (const bool withSplash : {true, false}) {
            Installation installation(Controller(false, false));
            const std::string out = installation.Root() + "/window.out";
            // The helper's usage requires this folder to end with '/'.
            std::vector<std::string> args{kWindowProgram, fs::path(kStandliftProgram).parent_path().string() + "/"};
            if (!withSplash) args.push_back("--no-splash");
            Child child(args, installation.Environment(), out, installation.Root() + "/window.err");
            // On a time-out Wait returns nullopt, which compares unequal to 0, so it counts as a
            // failure; value_or prints it as -1, and the Child's destructor ends the helper.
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
            // The helper stamps on CLOCK_MONOTONIC, the same clock Child reads just before fork,
            // so the difference is the time from spawn.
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
            // The frame log is stamped with wall-clock milliseconds, so it is compared with the
            // realtime start. For example, a first query logged 720 ms after spawn gives 220 ms. A
            // run with no query within 30 s adds no value.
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
    // Summarise returns zeros for an empty list, so if every run without the splash failed, this
    // difference is just the median with the splash.
    const double added = Summarise(painted).Median - Summarise(paintedWithoutSplash).Median;
    std::printf("  start-up added by the splash (difference of the medians): %.1f ms\n", added);
    std::printf("real program file, from spawn:\n");
    PrintSummary("first height query logged, minus the 500 ms tick", firstQuery);
    std::fflush(stdout);
}

int Main(int argc, char* argv[]) {
    double seconds = 30;
    int starts = 8;
    // Arguments are read in pairs; an unknown flag is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--starts") == 0) starts = std::atoi(argv[i + 1]);
    }
    // An even argc leaves one argument without a value. A non-numeric --seconds gives 0 through
    // atof and is rejected here; --starts 0 skips the start-up part.
    if (seconds <= 0 || starts < 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_app [--seconds S (default 30)] [--starts N (default 8)]\n");
        return 2;
    }
    std::printf(
        "Standlift as a whole: %s under QT_QPA_PLATFORM=offscreen, against standsim on a "
        "pseudo-terminal (in this process)\n",
        kStandliftProgram);
    std::fflush(stdout);
    // Runs the silent stands first; each measurement builds and tears down its own installation.
    MeasureRunningProgram("8 silent stands (idle polling: one 500 ms time-out per query)", true, false, seconds);
    MeasureRunningProgram("8 answering stands, standsim paced at 9600 baud", false, true, seconds);
    if (starts > 0) MeasureStartUp(starts);
    return 0;
}

}  // namespace
}  // namespace lecterna

// Failures to create the folder, start the simulator or spawn the child are thrown and end here
// with status 1.
int main(int argc, char* argv[]) {
    try {
        return lecterna::Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_app: %s\n", error.what());
        return 1;
    }
}
