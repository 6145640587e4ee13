// The whole-file reader: what it reads, and how it tells a missing file from one that is
// there but cannot be read, with the cause of each failure.
#include "shell/FileRead.h"

#include "AsNobody.h"
#include "HostileLink.h"
#include "TempFolder.h"
#include "presets/PresetDatabase.h"
#include "runorder/RunOrderFile.h"
#include "shell/CoreLog.h"
#include "shell/MessageTable.h"
#include "shell/Settings.h"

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

// Tests the whole-file reader on a temporary folder: reads that succeed, failures split into a
// missing file and one that is there but cannot be read, each with its errno cause, links followed
// only when each link is ours or root's, and a size bound over which nothing is read. Some cases
// need root to hand links to another user or to drop to nobody in a forked child, and skip without
// it. Log output is captured by swapping the core log sink around the call and restoring the old
// sink before any assertion. The last test also runs the settings, message, database and run order
// readers against files over the bound.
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

// An empty file reads as Read, not Missing: zero bytes is a valid result. The link is relative, so
// it resolves inside the folder.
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

// `make` is a plain function pointer, so every case's lambda must capture nothing; `namesFolder`
// is the expected NamesFolder() result, true only in the Folder case.
struct FailureCase {
    const char* name;
    std::string (*make)(const TempFolder& folder);  // sets up the path and returns it
    FileReadStatus status;
    int cause;
    bool namesFolder;
};

class ReadWholeFileFailure : public ::testing::TestWithParam<FailureCase> {};

// Every failure must also leave Bytes empty, so a caller never sees partial content alongside a
// failure status.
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
                                      // A path that runs through a plain file fails with ENOTDIR,
                                      // yet the case expects it to count as Missing, the same as
                                      // ENOENT.
                                      WriteBytes(f.File("plain"), "x");
                                      return f.File("plain/none.ini");
                                  },
                                  FileReadStatus::Missing, ENOTDIR, false},
                      FailureCase{"DanglingLink",
                                  [](const TempFolder& f) {
                                      // The link names a file that does not exist, so it reads as
                                      // Missing with ENOENT, not as an unreadable link.
                                      std::filesystem::create_symlink("nowhere.ini", f.File("link.ini"));
                                      return f.File("link.ini");
                                  },
                                  FileReadStatus::Missing, ENOENT, false},
                      FailureCase{"Folder", [](const TempFolder& f) { return f.Path(); }, FileReadStatus::Unreadable,
                                  EISDIR, true},
                      FailureCase{"Fifo",
                                  [](const TempFolder& f) {
                                      ::mkfifo(f.File("gala.ord").c_str(), 0600);
                                      // Under POSIX, opening a fifo for reading with no writer
                                      // blocks. This case finishing at all shows that the reader
                                      // turns it away as not a regular file (ENODEV) rather than
                                      // waiting.
                                      return f.File("gala.ord");
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"LinkToAFifo",
                                  [](const TempFolder& f) {
                                      ::mkfifo(f.File("pipe").c_str(), 0600);
                                      // The same refusal must hold when the fifo is reached
                                      // through a link, so the check applies to what the link
                                      // leads to.
                                      std::filesystem::create_symlink("pipe", f.File("gala.ord"));
                                      return f.File("gala.ord");
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"EndlessDevice", [](const TempFolder&) { return std::string("/dev/zero"); },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"Socket",
                                  [](const TempFolder& f) {
                                      // bind() creates the socket's entry in the folder, and it
                                      // stays after close(), so the returned path names a socket
                                      // file.
                                      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                      sockaddr_un address{};
                                      address.sun_family = AF_UNIX;
                                      const std::string path = f.File("DBase0.db");
                                      // The zero-initialised address keeps the final byte of
                                      // sun_path as the terminator, because at most size - 1 bytes
                                      // are copied.
                                      path.copy(address.sun_path, sizeof address.sun_path - 1);
                                      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                                      ::close(fd);
                                      // Like the fifo and /dev/zero cases, a socket is reported as
                                      // Unreadable with ENODEV and no folder named.
                                      return path;
                                  },
                                  FileReadStatus::Unreadable, ENODEV, false},
                      FailureCase{"LinkLoop",
                                  [](const TempFolder& f) {
                                      // Each link names the other, so resolving either never ends
                                      // and fails with ELOOP. That is reported as Unreadable, not
                                      // Missing.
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
    // Only a root run switches to this id; other runs read as themselves.
    constexpr uid_t kNobody = 65534;
    TempFolder folder;
    const std::string path = folder.File("locked.db");
    WriteBytes(path, "[Preset0]\r\n");
    // Mode 0200 withholds read from the owner as well, so a non-root test user is refused without
    // any switch.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // Execute without read on the folder lets nobody reach the file by its full path without
    // listing the folder.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);  // others may pass through to the file
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setgid comes first because after setuid drops root the process could no longer change
        // its group; exit code 2 marks a failed switch.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        const FileReadResult read = ReadWholeFile(path);
        ::_exit(read.Status == FileReadStatus::Unreadable && read.Cause == EACCES && read.Bytes.empty() ? 0 : 1);
    }
    // A child that crashed or was killed fails WIFEXITED, so a bad exit is told apart from a wrong
    // result.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not reported as unreadable for lack of permission; 2: no setuid";
}

// A link is followed only while each link on the way belongs to this user or root, as a
// package's link into /etc does; another operator's link reads as a file that cannot be
// read, and the log says whose link it was.
struct LinkChain {
    // Each flag marks a link as planted by another operator; at most one of them is set in the
    // cases below.
    const char* name;
    bool firstIsOthers;   // standlift.ini -> (next)
    bool secondIsOthers;  // hop.ini -> operator-a.key
    FileReadStatus status;
};

class ReadThroughLinks : public ::testing::TestWithParam<LinkChain> {};

TEST_P(ReadThroughLinks, FollowsOnlyLinksOfOursOrRoots) {
    const LinkChain& c = GetParam();
    if ((c.firstIsOthers || c.secondIsOthers) && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a link away";
    TempFolder folder;
    WriteBytes(folder.File("operator-a.key"), "secret\n");
    // Both branches return bool, so the lambda's return type stays bool and the ASSERT can check
    // the planting.
    auto link = [](bool others, const std::string& target, const std::string& at) {
        if (others) return test::PlantLinkAs(test::kOtherOperator, target, at);
        std::filesystem::create_symlink(target, at);
        return true;
    };
    ASSERT_TRUE(link(c.secondIsOthers, folder.File("operator-a.key"), folder.File("hop.ini")));
    // The first link is relative, so it leads to hop.ini in the same folder and from there to the
    // key file.
    ASSERT_TRUE(link(c.firstIsOthers, "hop.ini", folder.File("standlift.ini")));
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const FileReadResult read = ReadWholeFile(folder.File("standlift.ini"));
    SetCoreLogSink(old);
    EXPECT_EQ(read.Status, c.status);
    if (c.status == FileReadStatus::Read) {
        EXPECT_EQ(read.Bytes, "secret\n");
        // A chain the reader follows must log nothing at all.
        EXPECT_EQ(logged, "");
    } else {
        EXPECT_EQ(read.Cause, EPERM);
        EXPECT_TRUE(read.Bytes.empty());
        // The log must name the one link in the chain that belongs to the other operator, not the
        // path that was asked for.
        const std::string refused = folder.File(c.firstIsOthers ? "standlift.ini" : "hop.ini");
        EXPECT_NE(logged.find("the link " + refused + " belongs to user 61002"), std::string::npos) << logged;
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, ReadThroughLinks,
                         ::testing::Values(LinkChain{"OursThenOurs", false, false, FileReadStatus::Read},
                                           LinkChain{"OthersFirst", true, false, FileReadStatus::Unreadable},
                                           LinkChain{"OursThenOthers", false, true, FileReadStatus::Unreadable}),
                         [](const auto& info) { return std::string(info.param.name); });

// For an operator who is not root: their own links and root's are followed, another
// operator's is not.
TEST(ReadWholeFile, AnOperatorFollowsTheirOwnLinksAndRootsOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as an operator and give links away";
    TempFolder folder;
    // The temporary folder is opened to others so that nobody can reach the links inside it.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    WriteBytes(folder.File("DBase0.db"), "[Preset0]\r\n");
    // Planted as nobody, own.db is the reading user's own link once the child runs as nobody.
    ASSERT_TRUE(test::PlantLinkAs(test::kNobody, "DBase0.db", folder.File("own.db")));
    std::filesystem::create_symlink("DBase0.db", folder.File("roots.db"));
    ASSERT_TRUE(test::PlantLinkAs(test::kOtherOperator, "DBase0.db", folder.File("others.db")));
    const int result = test::RunAsNobody([&] {
        const bool own = ReadWholeFile(folder.File("own.db")).Status == FileReadStatus::Read;
        const bool roots = ReadWholeFile(folder.File("roots.db")).Status == FileReadStatus::Read;
        const FileReadResult others = ReadWholeFile(folder.File("others.db"));
        // Each failed check sets its own bit in the exit code, so the result says which ones
        // failed; for example 6 means root's link was refused and another's was not refused with
        // EPERM.
        return (own ? 0 : 1) | (roots ? 0 : 2) | (others.Cause == EPERM ? 0 : 4);
    });
    ASSERT_NE(result, test::kAsNobodySetupFailed) << "could not become nobody";
    EXPECT_EQ(result, 0) << "1: own link not followed, 2: root's link not followed, 4: another's link followed";
}

// A file over the bound is not read at all (a sparse one costs no disk), and the log says so;
// one at the bound still reads.
TEST(ReadWholeFile, AFileOverTheSizeBoundIsUnreadable) {
    TempFolder folder;
    const std::string path = folder.File("standlift.ini");
    WriteBytes(path, "");
    // truncate() extends the empty file to exactly the bound as a sparse file, so the test costs
    // no disk space.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLargestFileRead)), 0);
    const FileReadResult atTheBound = ReadWholeFile(path);
    EXPECT_EQ(atTheBound.Status, FileReadStatus::Read);
    EXPECT_EQ(atTheBound.Bytes.size(), kLargestFileRead);

    // One byte over the bound must fail with EFBIG without reading, and the log message must name
    // the path and the bound.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLargestFileRead) + 1), 0);
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const FileReadResult over = ReadWholeFile(path);
    SetCoreLogSink(old);
    EXPECT_EQ(over.Status, FileReadStatus::Unreadable);
    EXPECT_EQ(over.Cause, EFBIG);
    EXPECT_TRUE(over.Bytes.empty());
    EXPECT_NE(logged.find(path + ": it is larger than the 16 MiB"), std::string::npos) << logged;
}

// Each reader meets a file over the bound as a file it cannot read: the settings close does
// not replace it, the database and run order keep what they hold, the messages stay empty.
// The file starts with valid content, so a reader that read it would show it.
TEST(ReadWholeFile, EachReaderTreatsAFileOverTheBoundAsUnreadable) {
    TempFolder folder;
    // Each file starts with valid content and is then extended past the bound, so any reader that
    // parsed it would show the head's values.
    auto oversized = [&](const std::string& name, std::string_view head) {
        const std::string path = folder.File(name);
        WriteBytes(path, head);
        if (::truncate(path.c_str(), static_cast<off_t>(kLargestFileRead) + 1) != 0) ADD_FAILURE() << path;
        return path;
    };
    const std::string settings = oversized("standlift.ini", "[Main]\r\nStands Displayed=3\r\n");
    // The file says 3 stands; getting 8 shows that the oversized file was not parsed.
    EXPECT_EQ(LoadSettings(settings, folder.Path() + "/").StandsDisplayed, 8);
    EXPECT_FALSE(SaveSettings(Settings{}, settings).ok);
    // An unchanged size shows that the refused save left the oversized file in place.
    EXPECT_EQ(std::filesystem::file_size(settings), kLargestFileRead + 1);

    const std::string messages = oversized("standlift.msg", "Messages\r\n1=Actual\r\n");
    EXPECT_EQ(LoadMessageTable(messages)[1], "");

    PresetTable table;
    table[0].ID = u"Kept";
    EXPECT_EQ(RetrieveDatabase(table, oversized("DBase0.db", "[Preset0]\r\nID=Read\r\n")),
              DatabaseReadResult::Unreadable);
    // The table keeps the ID set before the call, so an unreadable database overwrites nothing.
    EXPECT_EQ(table[0].ID, u"Kept");

    RunOrderFile runOrder;
    EXPECT_EQ(runOrder.LoadRunOrderFile(oversized("Gala.ord", "Read\r\n")).Status, RunOrderReadStatus::Failed);
}

// A link counts when it leads to a regular file; a dangling link, a missing name, a folder and a
// device do not.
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
