// The shared atomic file writer: what profile and run order saves rely on beyond their own
// tests (links that name nothing, a new file's mode, no temporary left behind).
#include "shell/AtomicFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

}  // namespace
}  // namespace lecterna
