// The database step of the program's close: save the preset table silently when its file
// is gone (keeping a differing default file as a ".bak" backup first), or offer to save it
// when it no longer matches the file. Talks to the operator
// only through the OperatorPrompt it is given.
#pragma once

#include "presets/Preset.h"

#include <string>

namespace lecterna {

class OperatorPrompt;

enum class DatabaseCloseOutcome {
    Unchanged,   // the file holds the table: nothing to do
    Dropped,     // the operator declined or cancelled: changes are dropped
    Saved,       // written to DatabaseFileName
    SaveFailed,  // a write was attempted and failed; the old file is intact
};

struct DatabaseCloseNames {
    std::string& DatabaseFileName;  // may be replaced by the chosen or default name
    const std::string& DefaultDatabaseFileName;
    const std::string& DatabaseFolder;
    const std::string& SaveQuestion;  // the database's save question, without "?"
};

// Asks Yes/No, then offers the save dialog (all files, no overwrite question). Never
// cancels the close; the outcome is for the caller's information only.
DatabaseCloseOutcome DatabaseCloseCheck(const PresetTable& table, const DatabaseCloseNames& names,
                                        OperatorPrompt& prompt);

}  // namespace lecterna
