// The run order question at close, free of windows so that every path runs under test.
#include "runorder/RunOrderCloseCheck.h"

#include "runorder/RunOrder.h"
#include "runorder/RunOrderFile.h"
#include "shell/OperatorPrompt.h"

namespace lecterna {

RunOrderCloseResult RunOrderCloseCheck(RunOrderState& state, const RunOrderFile& file, std::string& runOrderFileName,
                                       const std::string& runOrderFolder, const std::string& saveQuestion,
                                       OperatorPrompt& prompt) {
    if (!state.RunOrderChanged) return {};
    if (!prompt.AskYesNo(saveQuestion + "?")) return {};
    const std::optional<std::string> chosen = prompt.SaveFile({.Title = {},
                                                               .InitialFolder = runOrderFolder,
                                                               .InitialFileName = runOrderFileName,
                                                               .Filter = kAllFilesFilter,
                                                               .ConfirmOverwrite = true});
    if (!chosen) return {};
    runOrderFileName = *chosen;
    if (file.SaveRunOrderFile(runOrderFileName, state.RunOrderList)) {
        state.RunOrderChanged = false;  // a second close after a later failure asks no more
        return {};
    }
    return {false, UnableToWriteMessage(runOrderFileName)};
}

}  // namespace lecterna
