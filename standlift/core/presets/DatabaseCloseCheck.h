// The database step of the program's close: save the preset table silently when its file
// is gone, or offer to save it when it no longer matches the file. Talks to the operator
// only through DatabaseClosePrompt, which the main window implements with message boxes.
#pragma once

#include "presets/Preset.h"

#include <optional>
#include <string>

namespace lecterna {

class DatabaseClosePrompt {
public:
    virtual ~DatabaseClosePrompt() = default;
    // A confirmation box with Yes and No; true on Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // The database save dialog (all files, no overwrite question); the chosen path, or
    // nothing when the operator cancels.
    virtual std::optional<std::string> AskSaveDatabasePath(const std::string& initialFolder,
                                                           const std::string& initialFileName) = 0;
};

enum class DatabaseCloseOutcome {
    Unchanged,     // the file holds the table: nothing to do
    Dropped,       // the operator declined or cancelled: changes are dropped
    Saved,         // written to DatabaseFileName
    SaveFailed,    // a write was attempted and failed; the old file is intact
};

struct DatabaseCloseNames {
    std::string& DatabaseFileName;               // may be replaced by the chosen or default name
    const std::string& DefaultDatabaseFileName;
    const std::string& DatabaseFolder;
    const std::string& SaveQuestion;             // message 15 of the message table
};

// Never cancels the close; the outcome is for the caller's information only.
DatabaseCloseOutcome DatabaseCloseCheck(const PresetTable& table, const DatabaseCloseNames& names,
                                        DatabaseClosePrompt& prompt);

}  // namespace lecterna
