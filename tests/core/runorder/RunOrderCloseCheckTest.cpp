// The run order question at close: who is asked what, what is written, and when the
// close must stop because the chosen file could not be written.
#include "runorder/RunOrderCloseCheck.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderFile.h"

namespace lecterna {
namespace {

class ScriptedPrompt final : public RunOrderClosePrompt {
public:
    bool answerYes = true;
    std::optional<std::string> chosenPath;
    std::vector<std::string> questions;
    std::vector<std::pair<std::string, std::string>> dialogs;  // folder, file name

    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return answerYes;
    }
    std::optional<std::string> AskSaveRunOrderPath(const std::string& folder, const std::string& name) override {
        dialogs.emplace_back(folder, name);
        return chosenPath;
    }
};

RunOrderState ChangedRunOrder() {
    RunOrderState state;
    state.RunOrderList = {"5", "17"};
    state.RunOrderChanged = true;
    return state;
}

TEST(RunOrderCloseCheck, UnchangedRunOrderAsksNothing) {
    RunOrderState state = ChangedRunOrder();
    state.RunOrderChanged = false;
    ScriptedPrompt prompt;
    std::string name = "/folder/old.ord";
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/folder", "Save the run order", prompt);
    EXPECT_TRUE(result.CloseMayGoOn);
    EXPECT_TRUE(prompt.questions.empty());
    EXPECT_EQ(name, "/folder/old.ord");
}

TEST(RunOrderCloseCheck, YesAndAChosenNameWritesTheFileAndAdoptsTheName) {
    test::TempFolder folder;
    RunOrderState state = ChangedRunOrder();
    ScriptedPrompt prompt;
    prompt.chosenPath = folder.File("gala.ord");
    std::string name = "old.ord";
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, folder.Path(), "Save the run order", prompt);
    EXPECT_TRUE(result.CloseMayGoOn);
    ASSERT_EQ(prompt.questions, std::vector<std::string>{"Save the run order?"});
    ASSERT_EQ(prompt.dialogs.size(), 1u);
    EXPECT_EQ(prompt.dialogs[0], std::make_pair(folder.Path(), std::string("old.ord")));
    EXPECT_EQ(name, folder.File("gala.ord"));
    EXPECT_EQ(test::ReadBytes(name), "5\r\n17\r\n");
    EXPECT_FALSE(state.RunOrderChanged);
}

TEST(RunOrderCloseCheck, NoOrACancelledDialogDropsTheChanges) {
    for (const bool answerYes : {false, true}) {
        RunOrderState state = ChangedRunOrder();
        ScriptedPrompt prompt;
        prompt.answerYes = answerYes;  // Yes, then the dialog is cancelled
        std::string name = "old.ord";
        const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/f", "", prompt);
        EXPECT_TRUE(result.CloseMayGoOn);
        EXPECT_EQ(prompt.questions, std::vector<std::string>{"?"});  // an empty message shows "?"
        EXPECT_EQ(prompt.dialogs.size(), answerYes ? 1u : 0u);
        EXPECT_EQ(name, "old.ord");
        EXPECT_TRUE(state.RunOrderChanged);
    }
}

TEST(RunOrderCloseCheck, AFileThatCannotBeWrittenStopsTheClose) {
    RunOrderState state = ChangedRunOrder();
    ScriptedPrompt prompt;
    prompt.chosenPath = "/nonexistent-lecterna-folder/gala.ord";
    std::string name;
    const auto result = RunOrderCloseCheck(state, RunOrderFile{}, name, "/f", "Save", prompt);
    EXPECT_FALSE(result.CloseMayGoOn);
    EXPECT_EQ(result.Error, "Unable to write to /nonexistent-lecterna-folder/gala.ord");
    EXPECT_EQ(name, "/nonexistent-lecterna-folder/gala.ord");
    EXPECT_TRUE(state.RunOrderChanged);
}

}  // namespace
}  // namespace lecterna
