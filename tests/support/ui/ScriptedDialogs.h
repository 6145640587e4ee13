// Operator dialogs that answer questions and file dialogs from a script and keep what the
// window asked; shared by the database and run order window tests.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "widgets/OperatorDialogs.h"

namespace lecterna::test {

class ScriptedDialogs : public OperatorDialogs {
public:
    bool Confirm(const std::string& text) override {
        Questions.push_back(text);
        if (Answers.empty()) {
            ++Unscripted;
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    bool AskYesNo(const std::string& text) override { return Confirm(text); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
        OpenRequests.push_back(request);
        return OpenAnswer;
    }
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override {
        SaveRequests.push_back(request);
        return SaveAnswer;
    }

    std::deque<bool> Answers;
    std::vector<std::string> Questions;
    std::vector<std::string> Errors;
    int Unscripted = 0;
    std::optional<std::string> OpenAnswer;
    std::optional<std::string> SaveAnswer;
    std::vector<FileDialogRequest> OpenRequests;
    std::vector<FileDialogRequest> SaveRequests;
};

}  // namespace lecterna::test
