// One run of the probe over fakes: the report replaces the old file through a sibling file,
// and every error is shown once with no report file changed.
#include "FakeMachine.h"
#include "ProbeRun.h"
#include "Report.h"

#include <gtest/gtest.h>

namespace dirprobe {
namespace {

using test::FakeMachine;
using test::MemoryFolder;
using test::RecordingErrorBox;

// The old content is longer than any report. The new text goes to the .new sibling and is moved
// over the old file, so only one file remains and its content equals a fresh collection from the
// same fakes.
TEST(DirprobeRun, WritesTheReportThroughASiblingFileRenamedOverTheOldOne) {
    FakeMachine machine;
    MemoryFolder folder;
    folder.files["DataDirectory.ini"] = "an older report that is longer than any new one would be";
    RecordingErrorBox errors;

    EXPECT_TRUE(WriteDataDirectoryReport(machine, folder, errors));

    EXPECT_TRUE(errors.shown.empty());
    EXPECT_EQ(folder.operations, (std::vector<std::string>{"write DataDirectory.ini.new",
                                                           "move DataDirectory.ini.new>DataDirectory.ini"}));
    EXPECT_EQ(folder.files.size(), 1u);
    EXPECT_EQ(folder.files["DataDirectory.ini"], ReportText(CollectReport(machine).lines));
}

// Report errors stop the run before any folder operation, so the old report keeps its content.
TEST(DirprobeRun, ReportErrorIsShownAndNoFileIsTouched) {
    FakeMachine machine;
    machine.wow64 = Wow64Answer::CallFailed;
    MemoryFolder folder;
    folder.files["DataDirectory.ini"] = "old";
    RecordingErrorBox errors;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    EXPECT_EQ(errors.shown, std::vector<std::string>{"Bad process handle"});
    EXPECT_TRUE(folder.operations.empty());
    EXPECT_EQ(folder.files["DataDirectory.ini"], "old");
}

TEST(DirprobeRun, DataTypeErrorIsShownAndNoFileIsTouched) {
    FakeMachine machine;
    // A value that is not text under the last edition key is enough to stop the run before
    // anything is written.
    machine.registry["SOFTWARE\\Quorvex\\Cuewise Gamma"] = {RegistryText::Kind::NotText, {}};
    MemoryFolder folder;
    RecordingErrorBox errors;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    EXPECT_EQ(errors.shown, std::vector<std::string>{"Invalid data type for 'Application Path'"});
    EXPECT_TRUE(folder.operations.empty());
}

// The failed write leaves "half" in the .new file, and the run must remove it. The message names
// the final report path through PathOf, not the sibling, followed by the reason word for word.
TEST(DirprobeRun, FileThatCannotBeCreatedIsNamedWithTheReasonAndOldReportStays) {
    FakeMachine machine;
    MemoryFolder folder;
    folder.files["DataDirectory.ini"] = "old";
    folder.writeFailures["DataDirectory.ini.new"] = "Access is denied.";
    RecordingErrorBox errors;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    EXPECT_EQ(errors.shown,
              std::vector<std::string>{"Cannot create file \"C:\\Probe\\DataDirectory.ini\". Access is denied."});
    EXPECT_EQ(folder.operations,
              (std::vector<std::string>{"write DataDirectory.ini.new", "remove DataDirectory.ini.new"}));
    EXPECT_EQ(folder.files, (std::map<std::string, std::string>{{"DataDirectory.ini", "old"}}));
}

// The failing move copies nothing, so the old report stays. The sibling left by the write must
// still be removed, and the message names the report.
TEST(DirprobeRun, FailedRenameRemovesTheSiblingAndNamesTheReport) {
    FakeMachine machine;
    MemoryFolder folder;
    folder.files["DataDirectory.ini"] = "old";
    folder.moveFailure = "The process cannot access the file because it is being used by another process.";
    RecordingErrorBox errors;

    EXPECT_FALSE(WriteDataDirectoryReport(machine, folder, errors));

    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0],
              "Cannot create file \"C:\\Probe\\DataDirectory.ini\". The process cannot access the "
              "file because it is being used by another process.");
    // back() is used because the write and the move come before the removal.
    EXPECT_EQ(folder.operations.back(), "remove DataDirectory.ini.new");
    EXPECT_EQ(folder.files, (std::map<std::string, std::string>{{"DataDirectory.ini", "old"}}));
}

}  // namespace
}  // namespace dirprobe
