// The database step of the program's close: save the preset table silently into the
// default file when its own file is gone and the table was edited this run or there is no
// default file (keeping a differing default file as a ".bak" backup first), or offer to save
// it when it no longer matches its file. Talks to the operator only through the
// OperatorPrompt it is given.
#pragma once

#include "presets/Preset.h"

#include <string>

namespace lecterna {

class OperatorPrompt;

enum class DatabaseCloseOutcome {
    Unchanged,    // the file holds the table: nothing to do
    Dropped,      // the operator declined or cancelled: changes are dropped
    Saved,        // written to DatabaseFileName
    DefaultKept,  // the file is gone and nothing was edited: the default file is left as it is
    SaveFailed,   // a write was attempted and failed; the old file and the old name are kept
};

struct DatabaseCloseNames {
    std::string& DatabaseFileName;  // may be replaced by the chosen or default name
    const std::string& DefaultDatabaseFileName;
    const std::string& DatabaseFolder;
    const std::string& SaveQuestion;  // the database's save question, without "?"
    // Whether the table was changed this run. A table nobody edited, whose file was not
    // there (a medium not mounted at start), holds nothing worth the default file.
    bool TableEditedThisRun = true;
};

// Asks Yes/No, then offers the save dialog (all files, no overwrite question). A name
// becomes DatabaseFileName only once the table is written to it. On SaveFailed, `error`
// (when given) receives the text to show; the caller keeps the program open so that the
// operator can save elsewhere.
DatabaseCloseOutcome DatabaseCloseCheck(const PresetTable& table, const DatabaseCloseNames& names,
                                        OperatorPrompt& prompt, std::string* error = nullptr);

}  // namespace lecterna
