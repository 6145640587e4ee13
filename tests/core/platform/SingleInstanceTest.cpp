// The single-instance lock: a second holder is refused while the first lives, in this
// process or another, and the lock goes with the process that held it.
#include "platform/SingleInstance.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace lecterna {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        FSaved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    }
    void TearDown() override {
        if (FSaved)
            ::setenv("XDG_RUNTIME_DIR", FSaved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    test::TempFolder runtime;
    const std::string name = "Standlift Control";

private:
    std::optional<std::string> FSaved;
};

TEST_F(SingleInstanceTest, LockFileIsNamedAfterTheLock) {
    EXPECT_EQ(SingleInstanceLock::LockFilePath(name), runtime.Path() + "/Standlift Control.lock");
    EXPECT_EQ(SingleInstanceLock::LockFilePath("a/b"), runtime.Path() + "/a_b.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceLock::LockFilePath(name), "/tmp/Standlift Control-" + std::to_string(::getuid()) + ".lock");
}

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.Held());

    SingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.Held());

    SingleInstanceLock other;
    EXPECT_TRUE(other.Acquire("Another Lock"));

    first.Release();
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_TRUE(second.Held());
}

TEST_F(SingleInstanceTest, MovedLockStaysHeld) {
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    SingleInstanceLock moved(std::move(first));
    EXPECT_TRUE(moved.Held());
    SingleInstanceLock probe;
    EXPECT_FALSE(probe.Acquire(name));
    moved = SingleInstanceLock();
    EXPECT_TRUE(probe.Acquire(name));
}

// Another process holds the lock; it is refused here, and free again once that process
// has died without releasing anything.
TEST_F(SingleInstanceTest, LockHeldByAnotherProcessIsRefusedAndDiesWithIt) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        SingleInstanceLock lock;
        const char answer = lock.Acquire(name) && lock.Held() ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');

    SingleInstanceLock here;
    EXPECT_FALSE(here.Acquire(name));

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(here.Acquire(name));
}

TEST_F(SingleInstanceTest, AChildProcessSeesTheParentsLock) {
    SingleInstanceLock parent;
    ASSERT_TRUE(parent.Acquire(name));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's own attempt opens a new file description, so it competes.
        SingleInstanceLock lock;
        ::_exit(lock.Acquire(name) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SingleInstanceTest, UnusableLockFolderDoesNotKeepTheProgramFromStarting) {
    ::setenv("XDG_RUNTIME_DIR", runtime.File("missing").c_str(), 1);
    SingleInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(name));
    EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace lecterna
