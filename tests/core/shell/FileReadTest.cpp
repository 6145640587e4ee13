// The whole-file reader: what it reads, and how it tells a missing file from one that is
// there but cannot be read, with the cause of each failure.
#include "shell/FileRead.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace lecterna {
namespace {

using test::TempFolder;
using test::WriteBytes;

TEST(ReadWholeFile, ReadsEveryByteOfFilesLargerThanOneBuffer) {
    TempFolder folder;
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    WriteBytes(folder.File("big.db"), bytes);
    const FileReadResult read = ReadWholeFile(folder.File("big.db"));
    EXPECT_EQ(read.Status, FileReadStatus::Read);
    EXPECT_EQ(read.Cause, 0);
    EXPECT_EQ(read.Bytes, bytes);
}

TEST(ReadWholeFile, ReadsAnEmptyFileAndThroughASymbolicLink) {
    TempFolder folder;
    WriteBytes(folder.File("empty.ini"), "");
    EXPECT_EQ(ReadWholeFile(folder.File("empty.ini")).Status, FileReadStatus::Read);
    WriteBytes(folder.File("real.ord"), "1\r\n");
    std::filesystem::create_symlink("real.ord", folder.File("link.ord"));
    const FileReadResult read = ReadWholeFile(folder.File("link.ord"));
    EXPECT_EQ(read.Status, FileReadStatus::Read);
    EXPECT_EQ(read.Bytes, "1\r\n");
}

struct FailureCase {
    const char* name;
    std::string (*make)(const TempFolder& folder);  // sets up the path and returns it
    FileReadStatus status;
    int cause;
    bool namesFolder;
};

class ReadWholeFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadWholeFileFailure, SaysWhatIsThereAndWhy) {
    TempFolder folder;
    const FailureCase& c = GetParam();
    const FileReadResult read = ReadWholeFile(c.make(folder));
    EXPECT_EQ(read.Status, c.status);
    EXPECT_EQ(read.Cause, c.cause);
    EXPECT_EQ(read.NamesFolder(), c.namesFolder);
    EXPECT_EQ(read.Bytes, "");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReadWholeFileFailure,
    ::testing::Values(FailureCase{"NoSuchFile", [](const TempFolder& f) { return f.File("none.ini"); },
                                  FileReadStatus::Missing, ENOENT, false},
                      FailureCase{"NoSuchFolder", [](const TempFolder& f) { return f.File("gone/none.ini"); },
                                  FileReadStatus::Missing, ENOENT, false},
                      FailureCase{"PathThroughAPlainFile",
                                  [](const TempFolder& f) {
                                      WriteBytes(f.File("plain"), "x");
                                      return f.File("plain/none.ini");
                                  },
                                  FileReadStatus::Missing, ENOTDIR, false},
                      FailureCase{"DanglingLink",
                                  [](const TempFolder& f) {
                                      std::filesystem::create_symlink("nowhere.ini", f.File("link.ini"));
                                      return f.File("link.ini");
                                  },
                                  FileReadStatus::Missing, ENOENT, false},
                      FailureCase{"Folder", [](const TempFolder& f) { return f.Path(); }, FileReadStatus::Unreadable,
                                  EISDIR, true},
                      FailureCase{"Fifo",
                                  [](const TempFolder& f) {
                                      ::mkfifo(f.File("gala.ord").c_str(), 0600);
                                      return f.File("gala.ord");
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"LinkToAFifo",
                                  [](const TempFolder& f) {
                                      ::mkfifo(f.File("pipe").c_str(), 0600);
                                      std::filesystem::create_symlink("pipe", f.File("gala.ord"));
                                      return f.File("gala.ord");
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"EndlessDevice", [](const TempFolder&) { return std::string("/dev/zero"); },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"Socket",
                                  [](const TempFolder& f) {
                                      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                      sockaddr_un address{};
                                      address.sun_family = AF_UNIX;
                                      const std::string path = f.File("DBase0.db");
                                      path.copy(address.sun_path, sizeof address.sun_path - 1);
                                      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                                      ::close(fd);
                                      return path;
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"LinkLoop",
                                  [](const TempFolder& f) {
                                      std::filesystem::create_symlink("b.ini", f.File("a.ini"));
                                      std::filesystem::create_symlink("a.ini", f.File("b.ini"));
                                      return f.File("a.ini");
                                  },
                                  FileReadStatus::Unreadable, ELOOP, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Opens but fails on the first read: the failure comes from read(), not open().
TEST(ReadWholeFile, AFileThatFailsWhileReadingIsUnreadable) {
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    const FileReadResult read = ReadWholeFile("/proc/self/mem");
    EXPECT_EQ(read.Status, FileReadStatus::Unreadable);
    EXPECT_EQ(read.Cause, EIO);
    EXPECT_FALSE(read.NamesFolder());
}

// Root reads every file whatever its mode, so the read runs in a child that is "nobody"
// when the test runs as root.
TEST(ReadWholeFile, AFileWithoutReadPermissionIsUnreadable) {
    constexpr uid_t kNobody = 65534;
    TempFolder folder;
    const std::string path = folder.File("locked.db");
    WriteBytes(path, "[Preset0]\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);  // others may pass through to the file
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        const FileReadResult read = ReadWholeFile(path);
        ::_exit(read.Status == FileReadStatus::Unreadable && read.Cause == EACCES && read.Bytes.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not reported as unreadable for lack of permission; 2: no setuid";
}

TEST(IsRegularFile, OnlyAFileOrALinkToOneCounts) {
    TempFolder folder;
    WriteBytes(folder.File("standlift.ini"), "");
    std::filesystem::create_symlink("standlift.ini", folder.File("link.ini"));
    std::filesystem::create_symlink("none.ini", folder.File("dangling.ini"));
    EXPECT_TRUE(IsRegularFile(folder.File("standlift.ini")));
    EXPECT_TRUE(IsRegularFile(folder.File("link.ini")));
    EXPECT_FALSE(IsRegularFile(folder.File("dangling.ini")));
    EXPECT_FALSE(IsRegularFile(folder.File("none.ini")));
    EXPECT_FALSE(IsRegularFile(folder.Path()));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
}

}  // namespace
}  // namespace lecterna
