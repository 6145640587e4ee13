// The run order step of the program's close: offer to save a run order that received
// presets since it was last saved. Unlike the database step, a file that cannot be
// written stops the close, so the operator can choose another name.
#pragma once

#include <string>

namespace lecterna {

class OperatorPrompt;
class RunOrderFile;
struct RunOrderState;

struct RunOrderCloseResult {
    bool CloseMayGoOn = true;
    std::string Error;  // set when the chosen file could not be written
};

// `saveQuestion` is the run order's save question; "?" is appended and asked Yes/No, then
// the save dialog (all files, asks before replacing a file) is offered. A confirmed name
// becomes `runOrderFileName` whether or not the write succeeds; a successful write
// clears RunOrderChanged.
RunOrderCloseResult RunOrderCloseCheck(RunOrderState& state, const RunOrderFile& file, std::string& runOrderFileName,
                                       const std::string& runOrderFolder, const std::string& saveQuestion,
                                       OperatorPrompt& prompt);

}  // namespace lecterna
