// The single-instance lock: a second holder is refused while the first lives, in this
// process or another, and the lock goes with the process that held it.
#include "platform/SingleInstance.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace lecterna {
namespace {

// XDG_RUNTIME_DIR points at a fresh temporary folder for each test, so lock files land there.
// TearDown puts back the old value or unsets the variable.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // nullopt records that the variable was unset, so TearDown unsets it rather than setting
        // it to an empty string.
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
    // A '/' in the name becomes '_', so the name cannot reach into another folder.
    EXPECT_EQ(SingleInstanceLock::LockFilePath("a/b"), runtime.Path() + "/a_b.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    // Without XDG_RUNTIME_DIR the base is TMPDIR when it is absolute, else /tmp, below which is a
    // standlift-<uid> folder.
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    EXPECT_EQ(SingleInstanceLock::LockFilePath(name),
              base + "/standlift-" + std::to_string(::getuid()) + "/Standlift Control.lock");
}

TEST_F(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_TRUE(first.Held());

    SingleInstanceLock second;
    // A refused Acquire returns false and leaves Held false. A lock under a different name is
    // independent.
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.Held());

    SingleInstanceLock other;
    EXPECT_TRUE(other.Acquire("Another Lock"));

    first.Release();
    // The object that was refused can try again once the first holder calls Release.
    EXPECT_TRUE(second.Acquire(name));
    EXPECT_TRUE(second.Held());
}

TEST_F(SingleInstanceTest, MovedLockStaysHeld) {
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    // The move carries the held lock over to the new object. Assigning a fresh object to it
    // releases that lock.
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
    // The pipe lets the parent wait until the child holds the lock before it tries.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        SingleInstanceLock lock;
        // The child answers 'y' only if Acquire succeeded and the lock is really held.
        const char answer = lock.Acquire(name) && lock.Held() ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        // The child never ends by itself, so the lock stays held until the parent kills it.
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
    // SIGKILL lets no release code run. After waitpid the child and its descriptors are gone, so
    // only the system freeing the lock can explain success.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(here.Acquire(name));
}

// A forked child shares the parent's lock file description, but a fresh Acquire in the child opens
// its own. An exit status of 0 means it was refused. _exit skips the test framework's cleanup in
// the child.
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
    // A lock folder that does not exist refuses nothing: Acquire reports the program may start,
    // while Held shows no lock was taken.
    EXPECT_TRUE(lock.Acquire(name));
    EXPECT_FALSE(lock.Held());
}

// Without XDG_RUNTIME_DIR the lock lives in a folder of the user's alone below TMPDIR.
class SingleInstanceWithoutRuntimeDir : public SingleInstanceTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so XDG_RUNTIME_DIR is saved before it is unset. The folder is
        // computed only after TMPDIR points at the temporary folder.
        SingleInstanceTest::SetUp();
        ::unsetenv("XDG_RUNTIME_DIR");
        const char* old = std::getenv("TMPDIR");
        FSavedTmp = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        folder = SingleInstanceLock::LockFolderWithoutRuntimeDir();
    }
    void TearDown() override {
        if (FSavedTmp)
            ::setenv("TMPDIR", FSavedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The base TearDown runs last, undoing the steps in reverse order.
        SingleInstanceTest::TearDown();
    }

    test::TempFolder tmp;
    std::string folder;

private:
    std::optional<std::string> FSavedTmp;
};

TEST_F(SingleInstanceWithoutRuntimeDir, TheFolderIsCreatedForTheUserAloneAndHoldsTheLock) {
    EXPECT_EQ(folder, tmp.File("standlift-" + std::to_string(::getuid())));
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    ASSERT_TRUE(first.Held());
    struct stat st {};
    // lstat does not follow links, so a link in the folder's place would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_TRUE(std::filesystem::exists(folder + "/Standlift Control.lock"));
    SingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
}

// A name someone else could have put there: no lock is taken, but nothing keeps the program
// from starting either.
struct ForeignFolderCase {
    const char* Name;
    // Make puts something foreign at the lock folder's path; elsewhere is a second folder a link
    // can point at.
    void (*Make)(const std::string& folder, const std::string& elsewhere);
};

class SingleInstanceForeignFolder : public SingleInstanceWithoutRuntimeDir,
                                    public ::testing::WithParamInterface<ForeignFolderCase> {};

TEST_P(SingleInstanceForeignFolder, IsRefusedWithoutKeepingTheProgramFromStarting) {
    const std::string elsewhere = tmp.File("elsewhere");
    std::filesystem::create_directory(elsewhere);
    GetParam().Make(folder, elsewhere);
    SingleInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(name));
    EXPECT_FALSE(lock.Held());
    // No lock file may appear in the folder a link points at.
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/Standlift Control.lock")) << "followed a link";
}

// There are three foreign things: a folder others can read (chmod after mkdir, since the umask may
// narrow mkdir's mode), a link to another folder, and a plain file. Each test is named after its
// case.
INSTANTIATE_TEST_SUITE_P(Folders, SingleInstanceForeignFolder,
                         ::testing::Values(ForeignFolderCase{"OpenToOthers",
                                                             [](const std::string& f, const std::string&) {
                                                                 ::mkdir(f.c_str(), 0755);
                                                                 ::chmod(f.c_str(), 0755);
                                                             }},
                                           ForeignFolderCase{"LinkToAnotherFolder",
                                                             [](const std::string& f, const std::string& e) {
                                                                 std::filesystem::create_directory_symlink(e, f);
                                                             }},
                                           ForeignFolderCase{"PlainFile",
                                                             [](const std::string& f, const std::string&) {
                                                                 test::WriteBytes(f, "");
                                                             }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The fault itself: another local user makes the folder first and holds a lock in it.
// Before, that made every start end silently; now the program starts.
TEST_F(SingleInstanceWithoutRuntimeDir, AnotherUsersFolderAndLockDoNotStopTheStart) {
    // Only root can switch to another user ID. kOther is simply a user and group ID other than the
    // test's own.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kOther = 61003;
    // The sticky, world-writable mode lets the other user create the lock folder inside tmp.
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0);
    int ready[2];
    // The child blocks reading release until the test closes its write end and the read returns at
    // end of file.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Only the test's end of the release pipe may stay open, or its closing says nothing.
        ::close(release[1]);
        ::close(ready[0]);
        // setgid must come before setuid; once the user ID is dropped, the group can no longer be
        // changed.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(2);
        if (::mkdir(folder.c_str(), 0700) != 0) ::_exit(3);
        // The lock folder and file are the other user's, mode 0700 and 0600, held with an
        // exclusive flock.
        const int fd = ::open((folder + "/Standlift Control.lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(4);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
        if (::read(release[0], &byte, 1) < 0) ::_exit(6);  // held until the test lets go
        ::_exit(0);
    }
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not take the lock";
    SingleInstanceLock lock;
    // Acquire still lets the program start, but no lock is held.
    EXPECT_TRUE(lock.Acquire(name));
    EXPECT_FALSE(lock.Held());
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // Exit status 0 shows the child got through every step, including holding the lock until it
    // was released.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace lecterna
