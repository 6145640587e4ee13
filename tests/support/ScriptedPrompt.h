// An operator prompt that answers questions and file dialogs from a script and keeps what it
// was asked, for the core's close checks, the poll cycle's port error, the windows and the
// assembled program alike.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/OperatorPrompt.h"

namespace lecterna::test {

class ScriptedPrompt : public OperatorPrompt {
public:
    enum class Buttons { OkCancel, YesNo };

    bool Confirm(const std::string& text) override { return Ask(text, Buttons::OkCancel); }
    bool AskYesNo(const std::string& text) override { return Ask(text, Buttons::YesNo); }
    void ShowError(const std::string& text) override {
        Errors.push_back(text);
        if (WhileErrorShown) WhileErrorShown();
    }
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
        OpenRequests.push_back(request);
        return OpenAnswer;
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override {
        SaveRequests.push_back(request);
        return SaveAnswer;
    }

    // Answers to questions, in order; a question beyond them is counted in Unscripted and
    // answered Cancel / No.
    std::deque<bool> Answers;
    std::vector<std::string> Questions;
    std::vector<Buttons> QuestionButtons;  // the buttons of each question asked
    std::vector<std::string> Errors;
    // Runs while an error message is up, as the event loop of a modal message box would.
    std::function<void()> WhileErrorShown;
    int Unscripted = 0;
    // Every open or save dialog answers with these; nothing means the operator cancelled.
    std::optional<std::string> OpenAnswer;
    std::optional<std::string> SaveAnswer;
    std::vector<FileDialogRequest> OpenRequests;
    std::vector<FileDialogRequest> SaveRequests;

private:
    bool Ask(const std::string& text, Buttons buttons) {
        Questions.push_back(text);
        QuestionButtons.push_back(buttons);
        if (Answers.empty()) {
            ++Unscripted;
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

}  // namespace lecterna::test
