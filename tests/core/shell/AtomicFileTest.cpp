// The shared atomic file writer: what profile and run order saves rely on beyond their own
// tests (links that name nothing or are not ours, a new file's mode, no temporary left behind).
#include "shell/AtomicFile.h"

#include "AsNobody.h"
#include "HostileLink.h"
#include "TempFolder.h"
#include "shell/CoreLog.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace lecterna {
namespace {

using test::ReadBytes;
using test::TempFolder;

std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WriteFileAtomically, ALinkThatNamesNothingIsRefusedAndKept) {
    TempFolder dir;
    std::filesystem::create_symlink("gone.ini", dir.File("link.ini"));
    EXPECT_FALSE(WriteFileAtomically(dir.File("link.ini"), "data"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone.ini")));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(WriteFileAtomically, ANewFileGetsTheUsualModeLessTheMask) {
    TempFolder dir;
    const mode_t mask = ::umask(027);
    const bool written = WriteFileAtomically(dir.File("new.ord"), "1\r\n");
    ::umask(mask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("new.ord").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(dir.File("new.ord")), "1\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// A shared data folder (set-gid, group-writable): what one operator creates there the next
// may replace or rewrite, whatever the first one's umask.
TEST(WriteFileAtomically, ANewFileInASharedFolderIsGroupWritableWhateverTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder a group";
    TempFolder dir;
    const std::string folder = dir.File("Lecterna");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::chown(folder.c_str(), 0, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
        const std::string path = folder + "/DBase0-" + std::to_string(umask) + ".db";
        const mode_t old = ::umask(umask);
        const bool written = WriteFileAtomically(path, "[Preset0]\r\n");
        ::umask(old);
        ASSERT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, umask == 022 ? 0664u : 0660u) << "umask " << std::oct << umask;
        EXPECT_EQ(st.st_gid, test::kSharedGroup);
    }
}

// Set-uid, set-gid and sticky bits of the file a save replaces are not carried over.
TEST(WriteFileAtomically, AReplacedFileKeepsOnlyItsPermissionBits) {
    TempFolder dir;
    const std::string path = dir.File("Gala.ord");
    test::WriteBytes(path, "1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 07764), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "2\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0764u);
}

// A save replaces the name it was given. Whoever made a link there, the file the link named
// keeps its content; only a link of our own (or root's) lends that file's mode to the new one.
struct LinkAtTheName {
    const char* Name;
    bool OtherUsersLink;
};

class SaveOverALink : public ::testing::TestWithParam<LinkAtTheName> {};

TEST_P(SaveOverALink, ReplacesTheLinkAndLeavesItsFile) {
    if (GetParam().OtherUsersLink && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a link away";
    TempFolder dir;
    const std::string victim = dir.File("operator-a.key");
    test::WriteBytes(victim, "secret\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0640), 0);
    const std::string path = dir.File("standlift.ini");
    if (GetParam().OtherUsersLink) {
        ASSERT_TRUE(test::PlantLinkAs(test::kOtherOperator, victim, path));
    } else {
        std::filesystem::create_symlink(victim, path);
    }
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const mode_t mask = ::umask(022);
    const bool saved = WriteFileAtomically(path, "[Main]\r\nTop=1\r\n");
    ::umask(mask);
    SetCoreLogSink(old);
    ASSERT_TRUE(saved) << logged;
    EXPECT_EQ(ReadBytes(victim), "secret\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(ReadBytes(path), "[Main]\r\nTop=1\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, GetParam().OtherUsersLink ? 0644u : 0640u);
    if (GetParam().OtherUsersLink) {
        EXPECT_NE(logged.find("belongs to user 61002"), std::string::npos) << logged;
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

INSTANTIATE_TEST_SUITE_P(Owners, SaveOverALink,
                         ::testing::Values(LinkAtTheName{"OurOwnLink", false},
                                           LinkAtTheName{"AnotherOperatorsLink", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// With no sibling possible (a folder we may not write), another user's link is not written
// through in place either: the save is refused and the linked file keeps its content.
TEST(WriteFileAtomically, AnotherUsersLinkIsNotWrittenThroughInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link away";
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string victim = dir.File("victim.ini");
    test::WriteBytes(victim, "mine");
    ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);
    const std::string folder = dir.File("ro");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/standlift.ini";
    ASSERT_TRUE(test::PlantLinkAs(test::kOtherOperator, victim, path));
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const int result = test::RunAsNobody([&] { return WriteFileAtomically(path, "theirs") ? 0 : 1; });
    ASSERT_NE(result, test::kAsNobodySetupFailed) << "could not become nobody";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(victim), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// A folder nobody may write, holding files of assorted permissions: the save runs as nobody,
// so that no sibling can be created and the in-place write is what remains.
struct ReadOnlyFolderCase {
    const char* Name;
    bool FileExists;
    mode_t FileMode;
    bool Saved;
};

class ReadOnlyFolderSave : public ::testing::TestWithParam<ReadOnlyFolderCase> {};

TEST_P(ReadOnlyFolderSave, WritesInPlaceWhenTheFileMayBeWritten) {
    const ReadOnlyFolderCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    if (c.FileExists) {
        test::WriteBytes(path, "[Main]\r\nTop=1\r\n");
        ASSERT_EQ(::chmod(path.c_str(), c.FileMode), 0);
    }
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const std::string fresh = "[Main]\r\nTop=200\r\n";
    const int result = test::RunAsNobody([&] { return WriteFileAtomically(path, fresh) ? 0 : 1; });
    ASSERT_NE(result, test::kAsNobodySetupFailed) << "could not become nobody";
    EXPECT_EQ(result, c.Saved ? 0 : 1);
    if (c.Saved) {
        EXPECT_EQ(ReadBytes(path), fresh);
    } else if (c.FileExists) {
        EXPECT_EQ(ReadBytes(path), "[Main]\r\nTop=1\r\n");
    }
    EXPECT_EQ(EntriesIn(dir.Path()), c.FileExists ? 1u : 0u) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyFolderSave,
                         ::testing::Values(ReadOnlyFolderCase{"WritableFile", true, 0666, true},
                                           ReadOnlyFolderCase{"FileNobodyMayNotWrite", true, 0644, false},
                                           ReadOnlyFolderCase{"NoFileToWrite", false, 0, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A refused save leaves its cause in the log, naming the file, so that an administrator
// can tell a read-only file from a folder in its place or a dangling link.
struct RefusedSave {
    const char* Name;
    std::function<void(TempFolder&)> Prepare;  // makes "target" unsavable
    const char* Cause;
};

void PrintTo(const RefusedSave& save, std::ostream* out) { *out << save.Name; }

class WriteFileAtomicallyRefused : public ::testing::TestWithParam<RefusedSave> {};

TEST_P(WriteFileAtomicallyRefused, LogsTheFileAndItsCause) {
    TempFolder dir;
    GetParam().Prepare(dir);
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const bool saved = WriteFileAtomically(dir.File("target"), "data");
    SetCoreLogSink(old);
    EXPECT_FALSE(saved);
    EXPECT_NE(logged.find("cannot save"), std::string::npos) << logged;
    EXPECT_NE(logged.find("target"), std::string::npos) << logged;
    EXPECT_NE(logged.find(GetParam().Cause), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriteFileAtomicallyRefused,
    ::testing::Values(RefusedSave{"ReadOnlyFile",
                                  [](TempFolder& dir) {
                                      test::WriteBytes(dir.File("target"), "old");
                                      ::chmod(dir.File("target").c_str(), 0444);
                                  },
                                  "read-only"},
                      RefusedSave{"FolderInItsPlace",
                                  [](TempFolder& dir) { std::filesystem::create_directory(dir.File("target")); },
                                  "not a regular file"},
                      RefusedSave{"DanglingLink",
                                  [](TempFolder& dir) { std::filesystem::create_symlink("gone", dir.File("target")); },
                                  "leads nowhere"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WriteFileAtomically, TheInPlaceFallbackIsLogged) {
    TempFolder dir;
    const std::string path = dir.File("standlift.ini");
    test::WriteBytes(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
    const int result = test::RunAsNobody([&] {
        std::string logged;
        SetCoreLogSink([&](const std::string& line) { logged += line; });
        const bool saved = WriteFileAtomically(path, "new");
        return saved && logged.find("in place") != std::string::npos ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "saved without saying it wrote in place";
}

// Two operators, each in their own primary group and both in the group that owns a shared
// data folder, save the same file in turn: a save may not give the file to its old owner,
// but it keeps the file's group, so the other operator can still save it afterwards.
TEST(WriteFileAtomically, MembersOfTheFilesGroupTakeTurnsSavingIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // Numeric ids no account uses: the kernel needs no names for them.
    constexpr gid_t kShared = 61000;
    constexpr uid_t kFirst = 61001;
    constexpr uid_t kSecond = 61002;
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir.File("Database");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::chown(folder.c_str(), 0, kShared), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    const std::string path = folder + "/DBase0.db";
    test::WriteBytes(path, "[Preset0]\r\nID=Old\r\n");
    ASSERT_EQ(::chown(path.c_str(), kFirst, kShared), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);

    auto saveAs = [&](uid_t user, const std::string& bytes) {
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t groups[] = {kShared};
            if (::setgroups(1, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
            ::_exit(WriteFileAtomically(path, bytes) ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    };
    auto expectShared = [&](uid_t owner) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kShared);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
    };

    ASSERT_EQ(saveAs(kSecond, "second"), 0);
    expectShared(kSecond);
    ASSERT_EQ(saveAs(kFirst, "first"), 0) << "the second save dropped the group";
    expectShared(kFirst);
    EXPECT_EQ(ReadBytes(path), "first");
    EXPECT_EQ(EntriesIn(folder), 1u);
}

}  // namespace
}  // namespace lecterna
