// The run order step of the program's close: offer to save a run order that received
// presets since it was last saved. Unlike the database step, a file that cannot be
// written stops the close, so the operator can choose another name.
#pragma once

#include <optional>
#include <string>

namespace lecterna {

class RunOrderFile;
struct RunOrderState;

class RunOrderClosePrompt {
public:
    virtual ~RunOrderClosePrompt() = default;
    // A confirmation box with Yes and No; true on Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // The run order save dialog (all files, asks before replacing a file); the chosen
    // path, or nothing when the operator cancels.
    virtual std::optional<std::string> AskSaveRunOrderPath(const std::string& initialFolder,
                                                           const std::string& initialFileName) = 0;
};

struct RunOrderCloseResult {
    bool CloseMayGoOn = true;
    std::string Error;  // set when the chosen file could not be written
};

// `saveQuestion` is message 28 of the message table; "?" is appended. A confirmed name
// becomes `runOrderFileName` whether or not the write succeeds; a successful write
// clears RunOrderChanged.
RunOrderCloseResult RunOrderCloseCheck(RunOrderState& state, const RunOrderFile& file,
                                       std::string& runOrderFileName, const std::string& runOrderFolder,
                                       const std::string& saveQuestion, RunOrderClosePrompt& prompt);

}  // namespace lecterna
