// The standsim program itself: prints its port, links it into a ports folder, answers on
// it, and on SIGTERM removes the link and exits cleanly.
#include "CommTestSupport.h"
#include "StandFrames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

// Passed to posix_spawn so the child runs with this process's environment.
extern char** environ;

namespace lecterna {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A child process with its standard output on a pipe.
class Program {
public:
    // Spawns STANDSIM_PROGRAM with the given arguments, the program path put in front as argv[0].
    // Both pipe ends carry O_CLOEXEC, but the dup2 file action makes a copy on descriptor 1
    // without that flag, so the child keeps only its standard output on the pipe. If the pipe
    // cannot be made, Pid and Output both stay -1.
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), STANDSIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        // On failure Pid is set to -1, so the destructor signals no process and Wait reports no
        // exit.
        if (::posix_spawn(&Pid, STANDSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The write end was closed just above, so reads reach end of file once the child exits.
        Output = out[0];
    }
    // A child still running is killed with SIGKILL and reaped. Wait sets Pid to -1 after reaping,
    // so a program that has already ended is not signalled again.
    ~Program() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        if (Output >= 0) ::close(Output);
    }

    // Reads one byte at a time, polling in 100 ms slices. It stops at a newline, which is dropped,
    // at end of output or at the deadline. On timeout it returns what came so far, which may be
    // empty.
    std::string ReadLine(std::chrono::milliseconds timeout = 5s) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd in{Output, POLLIN, 0};
            if (::poll(&in, 1, 100) <= 0) continue;
            if (::read(Output, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    // Everything up to the end of the output.
    std::string ReadAll(std::chrono::milliseconds timeout = 5s) {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[512];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd in{Output, POLLIN, 0};
            if (::poll(&in, 1, 100) <= 0) continue;
            const ssize_t count = ::read(Output, buffer, sizeof buffer);
            // Zero means end of output: the child and every copy of the write end have closed it.
            if (count <= 0) break;
            all.append(buffer, static_cast<std::size_t>(count));
        }
        return all;
    }

    // The exit status, or -1 when the program has not ended within timeout.
    int Wait(std::chrono::milliseconds timeout = 5s) {
        // A pidfd becomes readable when the process ends, which gives waitpid a timeout. If
        // pidfd_open fails, the result is -1, the same as for a timeout.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0));
        pollfd ended{pidfd, POLLIN, 0};
        const bool done = pidfd >= 0 && ::poll(&ended, 1, static_cast<int>(timeout.count())) == 1;
        if (pidfd >= 0) ::close(pidfd);
        int status = 0;
        if (!done || ::waitpid(Pid, &status, 0) != Pid) return -1;
        Pid = -1;
        // A death by signal reads as 128 plus the signal number, so it cannot be mistaken for the
        // exit code 0 of a clean end.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t Pid = -1;
    int Output = -1;
};

// The stale link to /dev/null must be replaced by a link to the pseudo-terminal whose path the
// program prints first.
TEST(StandSimProgram, LinksItsPortAnswersAndCleansUpOnSigterm) {
    const std::string data = ::testing::TempDir() + "standsim-program/";
    std::filesystem::remove_all(data);
    const std::string link = data + "ports/COM1";
    std::filesystem::create_directories(data + "ports");
    std::filesystem::create_symlink("/dev/null", link);  // a stale link is replaced

    Program sim({"--link", link, "--heights", "50"});
    ASSERT_GT(sim.Pid, 0);
    const std::string port = sim.ReadLine();
    // rfind at position 0 is a prefix test: the printed port must be a /dev/pts path.
    ASSERT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), port);

    const int line = OpenRawLine(link);
    ASSERT_GE(line, 0);
    // Height 50 answers as 4700 counts, which is 125C in hex, in the reply frame.
    ASSERT_TRUE(WriteAll(line, "*1Q12344C\r\n"));
    EXPECT_EQ(ReadBytes(line, 11), ":1A125C4D\r\n");
    ::close(line);

    ASSERT_EQ(::kill(sim.Pid, SIGTERM), 0);
    EXPECT_EQ(sim.Wait(), 0);
    // symlink_status looks at the link itself, so a link left dangling would still count as
    // existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    std::filesystem::remove_all(data);
}

TEST(StandSimProgram, SigintEndsItCleanlyToo) {
    Program sim({});
    ASSERT_FALSE(sim.ReadLine().empty());
    ASSERT_EQ(::kill(sim.Pid, SIGINT), 0);
    EXPECT_EQ(sim.Wait(), 0);
}

TEST(StandSimProgram, HelpDescribesTheOptions) {
    Program help({"--help"});
    const std::string text = help.ReadAll();
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(text.find("Usage: standsim"), std::string::npos);
    EXPECT_NE(text.find("--pace"), std::string::npos);
}

TEST(StandSimProgram, AnUnknownOptionIsAnError) {
    Program bad({"--no-such-option"});
    // A refused option ends with exit code 2, distinct from the 0 of a clean end.
    EXPECT_EQ(bad.Wait(), 2);
}

}  // namespace
}  // namespace lecterna
