// The run order question at close: who is asked what, what is written, and when the
// close must stop because the chosen file could not be written.
#include "runorder/RunOrderCloseCheck.h"

#include <gtest/gtest.h>

#include "ScriptedPrompt.h"
#include "TempFolder.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderFile.h"

namespace lecterna {
namespace {

using test::ScriptedPrompt;

// Every question at close is Yes/No, and the save dialog offers all files and asks before
// replacing one.
void ExpectCloseDialogs(const ScriptedPrompt& prompt) {
    // Runs after each test's prompting, over every question and every save dialog the scripted
    // prompt recorded.
    for (const ScriptedPrompt::Buttons buttons : prompt.QuestionButtons) {
        EXPECT_EQ(buttons, ScriptedPrompt::Buttons::YesNo);
    }
    for (const FileDialogRequest& request : prompt.SaveRequests) {
        EXPECT_EQ(request.Filter, kAllFilesFilter);
        EXPECT_TRUE(request.ConfirmOverwrite);
    }
}

// Two entries with the changed flag set; this is the state that makes the close check ask.
RunOrderState ChangedRunOrder() {
    RunOrderState state;
    state.RunOrderList = {"5", "17"};
    state.RunOrderChanged = true;
    return state;
}

// With RunOrderChanged false the check returns at once: no question is asked, the close is allowed
// and the file name is left as passed.
TEST(RunOrderCloseCheck, UnchangedRunOrderAsksNothing) {
    RunOrderState state = ChangedRunOrder();
    state.RunOrderChanged = false;
    ScriptedPrompt prompt;
    std::string name = "/folder/old.ord";
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/folder", "Save the run order", prompt);
    EXPECT_TRUE(result.CloseMayGoOn);
    EXPECT_TRUE(prompt.Questions.empty());
    EXPECT_EQ(name, "/folder/old.ord");
}

// After a Yes and a chosen path, the question is the message with "?" appended. The save dialog
// opens in the given folder with the current name. The entries are written with CR LF after each,
// the chosen path replaces name, and the changed flag is cleared.
TEST(RunOrderCloseCheck, YesAndAChosenNameWritesTheFileAndAdoptsTheName) {
    test::TempFolder folder;
    RunOrderState state = ChangedRunOrder();
    ScriptedPrompt prompt;
    prompt.Answers = {true};
    prompt.SaveAnswer = folder.File("gala.ord");
    std::string name = "old.ord";
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, folder.Path(), "Save the run order", prompt);
    EXPECT_TRUE(result.CloseMayGoOn);
    ASSERT_EQ(prompt.Questions, std::vector<std::string>{"Save the run order?"});
    ASSERT_EQ(prompt.SaveRequests.size(), 1u);
    EXPECT_EQ(prompt.SaveRequests[0].InitialFolder, folder.Path());
    EXPECT_EQ(prompt.SaveRequests[0].InitialFileName, "old.ord");
    ExpectCloseDialogs(prompt);
    EXPECT_EQ(name, folder.File("gala.ord"));
    EXPECT_EQ(test::ReadBytes(name), "5\r\n17\r\n");
    EXPECT_FALSE(state.RunOrderChanged);
}

TEST(RunOrderCloseCheck, NoOrACancelledDialogDropsTheChanges) {
    // A No, and a Yes whose save dialog gives back no path, both let the close go on without
    // writing anything; the name stays and RunOrderChanged stays true.
    for (const bool answerYes : {false, true}) {
        RunOrderState state = ChangedRunOrder();
        ScriptedPrompt prompt;
        prompt.Answers = {answerYes};  // Yes, then the dialog is cancelled
        std::string name = "old.ord";
        const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/f", "", prompt);
        EXPECT_TRUE(result.CloseMayGoOn);
        EXPECT_EQ(prompt.Questions, std::vector<std::string>{"?"});  // an empty message shows "?"
        // Only a Yes opens the save dialog.
        EXPECT_EQ(prompt.SaveRequests.size(), answerYes ? 1u : 0u);
        ExpectCloseDialogs(prompt);
        EXPECT_EQ(name, "old.ord");
        EXPECT_TRUE(state.RunOrderChanged);
    }
}

// When the chosen path cannot be written, the close is stopped with an error that names the path.
// By then name already holds the chosen path, while the changed flag stays set.
TEST(RunOrderCloseCheck, AFileThatCannotBeWrittenStopsTheClose) {
    RunOrderState state = ChangedRunOrder();
    ScriptedPrompt prompt;
    prompt.Answers = {true};
    prompt.SaveAnswer = "/nonexistent-lecterna-folder/gala.ord";
    std::string name;
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/f", "Save", prompt);
    EXPECT_FALSE(result.CloseMayGoOn);
    EXPECT_EQ(result.Error, "Unable to write to /nonexistent-lecterna-folder/gala.ord");
    EXPECT_EQ(name, "/nonexistent-lecterna-folder/gala.ord");
    EXPECT_TRUE(state.RunOrderChanged);
}

}  // namespace
}  // namespace lecterna
