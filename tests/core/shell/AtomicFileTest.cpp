// The shared atomic file writer: what profile and run order saves rely on beyond their own
// tests (links that name nothing, a new file's mode, no temporary left behind).
#include "shell/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace lecterna {
namespace {

using test::ReadFile;
using test::TempDir;

std::size_t EntriesIn(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WriteFileAtomically, ALinkThatNamesNothingIsRefusedAndKept) {
    TempDir dir;
    std::filesystem::create_symlink("gone.ini", dir.File("link.ini"));
    EXPECT_FALSE(WriteFileAtomically(dir.File("link.ini"), "data"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone.ini")));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(WriteFileAtomically, ANewFileGetsTheUsualModeLessTheMask) {
    TempDir dir;
    const mode_t mask = ::umask(027);
    const bool written = WriteFileAtomically(dir.File("new.ord"), "1\r\n");
    ::umask(mask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("new.ord").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir.File("new.ord")), "1\r\n");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

}  // namespace
}  // namespace lecterna
