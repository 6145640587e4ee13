// The database step of the close, driven through a scripted operator: silent save when the
// file is gone, the question and dialog when the table differs, and nothing on No or Cancel.
#include "presets/DatabaseCloseCheck.h"

#include "presets/PresetDatabase.h"
#include "shell/BackupCopy.h"
#include "shell/CoreLog.h"

#include "ScriptedPrompt.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <utility>

namespace lecterna {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using Buttons = test::ScriptedPrompt::Buttons;

class DatabaseCloseCheckTest : public testing::Test {
protected:
    TempFolder folder;
    std::string databaseFolder = folder.File("Database");
    std::string defaultName = folder.File("DBase0.db");
    std::string databaseFileName = folder.File("Database/Gala.db");
    const std::string question = "Save changes to the preset database";
    test::ScriptedPrompt prompt;
    std::size_t expectedDialogs = 0;  // save dialogs the test scripted an answer for
    PresetTable table;

    void SetUp() override {
        std::filesystem::create_directory(databaseFolder);
        table[0].ID = u"Chair";
        table[0].Heights = {30, 35, 40, 45, 50, 55, 60, 65};
    }

    // Anything unscripted is a failure; every question is a Yes/No question, and every
    // save dialog offers all files and does not ask before replacing a file.
    void TearDown() override {
        EXPECT_EQ(prompt.Unscripted, 0);
        EXPECT_EQ(prompt.SaveRequests.size(), expectedDialogs);
        for (const Buttons buttons : prompt.QuestionButtons) EXPECT_EQ(buttons, Buttons::YesNo);
        for (const FileDialogRequest& request : prompt.SaveRequests) {
            EXPECT_EQ(request.Filter, kAllFilesFilter);
            EXPECT_FALSE(request.ConfirmOverwrite);
        }
        EXPECT_TRUE(prompt.OpenRequests.empty());
    }

    void ScriptSave(std::optional<std::string> answer) {
        prompt.SaveAnswer = std::move(answer);
        expectedDialogs = 1;
    }

    std::string error;

    bool edited = true;  // whether the table was edited this run

    DatabaseCloseOutcome Run() {
        return DatabaseCloseCheck(table, {databaseFileName, defaultName, databaseFolder, question, edited}, prompt,
                                  &error);
    }

    // The file now holds exactly the table.
    void ExpectHoldsTable(const std::string& path) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        PresetTable read;
        ASSERT_EQ(RetrieveDatabase(read, path), DatabaseReadResult::Read);
        EXPECT_EQ(read, table);
    }
};

TEST_F(DatabaseCloseCheckTest, MissingFileIsReplacedByTheDefaultAndSavedSilently) {
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    EXPECT_EQ(databaseFileName, defaultName);
    ExpectHoldsTable(defaultName);
    EXPECT_FALSE(std::filesystem::exists(folder.File("Database/Gala.db")));
    EXPECT_TRUE(prompt.Questions.empty());
    EXPECT_TRUE(prompt.SaveRequests.empty());
}

TEST_F(DatabaseCloseCheckTest, MissingFileOverwritesAnExistingDefaultFileWithoutAsking) {
    WriteBytes(defaultName, "[Preset0]\r\nID=Someone else\r\n[Keep]\r\na=1\r\n");
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    ExpectHoldsTable(defaultName);
    EXPECT_NE(ReadBytes(defaultName).find("[Keep]\r\na=1\r\n"), std::string::npos);
    EXPECT_TRUE(prompt.Questions.empty());
}

// The default file is replaced without a question, so what it held is kept beside it, and
// the log says where; the older backups move on, and nothing is kept when the file already
// holds the table.
TEST_F(DatabaseCloseCheckTest, MissingFileKeepsADifferingDefaultFileAsBackup) {
    const std::string other = "[Preset0]\r\nID=Someone else\r\nP0=12\r\n";
    WriteBytes(defaultName + ".bak", "an older generation");
    WriteBytes(defaultName, other);
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const DatabaseCloseOutcome outcome = Run();
    SetCoreLogSink(old);
    EXPECT_EQ(outcome, DatabaseCloseOutcome::Saved);
    ExpectHoldsTable(defaultName);
    EXPECT_EQ(ReadBytes(defaultName + ".bak"), other);
    EXPECT_EQ(ReadBytes(defaultName + ".bak1"), "an older generation");
    EXPECT_NE(logged.find(defaultName + ".bak"), std::string::npos) << logged;
    EXPECT_TRUE(prompt.Questions.empty());
}

// A database on a medium that was not there at start leaves the table empty; a close that
// edited nothing must not put that empty table over the shared default file, nor keep
// pointing the settings at the default: the next start looks for the medium again. Where
// there is no default file yet, the table still goes there.
struct UneditedCase {
    const char* Name;
    bool DefaultExists;
    DatabaseCloseOutcome Outcome;
};

class UneditedTableAtClose : public DatabaseCloseCheckTest, public testing::WithParamInterface<UneditedCase> {};

TEST_P(UneditedTableAtClose, SavesIntoTheDefaultOnlyWhenThereIsNone) {
    const std::string shared = "[Preset0]\r\nID=Everyone's chair\r\nP0=12\r\n";
    if (GetParam().DefaultExists) WriteBytes(defaultName, shared);
    table = PresetTable{};
    edited = false;
    std::string logged;
    const CoreLogSink old = SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
    const DatabaseCloseOutcome outcome = Run();
    SetCoreLogSink(old);
    EXPECT_EQ(outcome, GetParam().Outcome);
    EXPECT_TRUE(prompt.Questions.empty());
    if (GetParam().DefaultExists) {
        EXPECT_EQ(ReadBytes(defaultName), shared);
        EXPECT_FALSE(std::filesystem::exists(defaultName + ".bak"));
        EXPECT_EQ(databaseFileName, folder.File("Database/Gala.db"));
        EXPECT_NE(logged.find(defaultName + " is left as it is"), std::string::npos) << logged;
    } else {
        ExpectHoldsTable(defaultName);
        EXPECT_EQ(databaseFileName, defaultName);
    }
}

INSTANTIATE_TEST_SUITE_P(Default, UneditedTableAtClose,
                         testing::Values(UneditedCase{"Exists", true, DatabaseCloseOutcome::DefaultKept},
                                         UneditedCase{"Missing", false, DatabaseCloseOutcome::Saved}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DatabaseCloseCheckTest, MissingFileKeepsTheDefaultEvenWhenItWasReadThisRun) {
    WriteBytes(defaultName, "[Preset0]\r\nID=Earlier\r\n");
    NoteFileRead(defaultName);
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    EXPECT_EQ(ReadBytes(defaultName + ".bak"), "[Preset0]\r\nID=Earlier\r\n");
}

TEST_F(DatabaseCloseCheckTest, MissingFileMakesNoBackupOfADefaultThatHoldsTheTable) {
    ASSERT_TRUE(SaveDatabase(table, defaultName));
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    EXPECT_FALSE(std::filesystem::exists(defaultName + ".bak"));
}

TEST_F(DatabaseCloseCheckTest, MissingFileWithABackupThatCannotBeWrittenLeavesTheDefault) {
    WriteBytes(defaultName, "[Preset0]\r\nID=Someone else\r\n");
    std::filesystem::create_directory(defaultName + ".bak");  // a folder: no file can go there
    EXPECT_EQ(Run(), DatabaseCloseOutcome::SaveFailed);
    EXPECT_EQ(error, "Unable to write to " + defaultName + ".bak");
    EXPECT_EQ(ReadBytes(defaultName), "[Preset0]\r\nID=Someone else\r\n");
}

TEST_F(DatabaseCloseCheckTest, UnchangedDatabaseAsksNothingAndWritesNothing) {
    ASSERT_TRUE(SaveDatabase(table, databaseFileName));
    const auto before = std::filesystem::last_write_time(databaseFileName);
    const std::string bytes = ReadBytes(databaseFileName);
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Unchanged);
    EXPECT_TRUE(prompt.Questions.empty());
    EXPECT_EQ(ReadBytes(databaseFileName), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(databaseFileName), before);
}

TEST_F(DatabaseCloseCheckTest, ChangedDatabaseAsksThenSavesToTheChosenFile) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    const std::string old = ReadBytes(databaseFileName);
    const std::string chosen = folder.File("Database/Gala 2.db");
    prompt.Answers = {true};
    ScriptSave(chosen);

    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    EXPECT_EQ(prompt.Questions, std::vector<std::string>{question + "?"});
    ASSERT_EQ(prompt.SaveRequests.size(), 1u);
    EXPECT_EQ(prompt.SaveRequests[0].InitialFolder, databaseFolder);
    EXPECT_EQ(prompt.SaveRequests[0].InitialFileName, folder.File("Database/Gala.db"));
    EXPECT_EQ(databaseFileName, chosen);
    ExpectHoldsTable(chosen);
    EXPECT_EQ(ReadBytes(folder.File("Database/Gala.db")), old) << "the old file is left alone";
}

TEST_F(DatabaseCloseCheckTest, ChangedDatabaseSavedOverItsOwnFile) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    prompt.Answers = {true};
    ScriptSave(databaseFileName);
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Saved);
    ExpectHoldsTable(databaseFileName);
    EXPECT_FALSE(DatabaseDiffers(table, databaseFileName));
}

TEST_F(DatabaseCloseCheckTest, NoDropsTheChanges) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    const std::string old = ReadBytes(databaseFileName);
    prompt.Answers = {false};
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Dropped);
    EXPECT_EQ(prompt.Questions.size(), 1u);
    EXPECT_TRUE(prompt.SaveRequests.empty());
    EXPECT_EQ(databaseFileName, folder.File("Database/Gala.db"));
    EXPECT_EQ(ReadBytes(databaseFileName), old);
}

TEST_F(DatabaseCloseCheckTest, CancelledDialogDropsTheChanges) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    const std::string old = ReadBytes(databaseFileName);
    prompt.Answers = {true};
    ScriptSave(std::nullopt);
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Dropped);
    EXPECT_EQ(databaseFileName, folder.File("Database/Gala.db"));
    EXPECT_EQ(ReadBytes(databaseFileName), old);
    EXPECT_EQ(test::CountFolderEntries(databaseFolder), 1);
}

TEST_F(DatabaseCloseCheckTest, OutOfRangeValueInTheFileRaisesTheQuestionWithoutAnyEdit) {
    WriteBytes(databaseFileName, "[Preset7]\r\nP3=300\r\n");
    ASSERT_EQ(RetrieveDatabase(table, databaseFileName), DatabaseReadResult::Read);
    ASSERT_EQ(table[7].Heights[3], 44);
    prompt.Answers = {false};
    EXPECT_EQ(Run(), DatabaseCloseOutcome::Dropped);
    EXPECT_EQ(prompt.Questions.size(), 1u);
}

// A failed save names the file it could not write and keeps the old name, so that the
// next close asks again rather than writing the table somewhere nobody chose.
TEST_F(DatabaseCloseCheckTest, FailedSaveIsReportedAndTheOldNameKept) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    const std::string old = ReadBytes(databaseFileName);
    const std::string chosen = folder.File("Gone/Gala.db");
    prompt.Answers = {true};
    ScriptSave(chosen);
    EXPECT_EQ(Run(), DatabaseCloseOutcome::SaveFailed);
    EXPECT_EQ(error, "Unable to write to " + chosen);
    EXPECT_EQ(databaseFileName, folder.File("Database/Gala.db"));
    EXPECT_EQ(ReadBytes(databaseFileName), old);
}

// A disk that fills up during the save: reported, the old file whole, nothing left beside it.
TEST_F(DatabaseCloseCheckTest, FullDiskIsReportedAndTheOldFileKept) {
    ASSERT_TRUE(SaveDatabase(PresetTable{}, databaseFileName));
    const std::string old = ReadBytes(databaseFileName);
    prompt.Answers = {true};
    ScriptSave(databaseFileName);
    DatabaseCloseOutcome outcome;
    {
        test::ScopedFileSizeLimit full(old.size() / 2);
        outcome = Run();
    }
    EXPECT_EQ(outcome, DatabaseCloseOutcome::SaveFailed);
    EXPECT_EQ(error, "Unable to write to " + databaseFileName);
    EXPECT_EQ(ReadBytes(databaseFileName), old);
    EXPECT_EQ(test::CountFolderEntries(databaseFolder), 1);
}

TEST_F(DatabaseCloseCheckTest, DefaultFileThatCannotBeWrittenIsReported) {
    defaultName = folder.File("Gone/DBase0.db");
    EXPECT_EQ(Run(), DatabaseCloseOutcome::SaveFailed);
    EXPECT_EQ(error, "Unable to write to " + defaultName);
    EXPECT_EQ(databaseFileName, folder.File("Database/Gala.db"));
    EXPECT_TRUE(prompt.Questions.empty());
}

}  // namespace
}  // namespace lecterna
