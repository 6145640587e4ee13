// The database step of the program's close, kept free of windows so that every path
// (missing file, unchanged, Yes, No, cancelled dialog) runs under test.
#include "presets/DatabaseCloseCheck.h"

#include "presets/PresetDatabase.h"
#include "shell/BackupCopy.h"
#include "shell/OperatorPrompt.h"

namespace lecterna {

DatabaseCloseOutcome DatabaseCloseCheck(const PresetTable& table, const DatabaseCloseNames& names,
                                        OperatorPrompt& prompt) {
    auto save = [&] {
        return SaveDatabase(table, names.DatabaseFileName) ? DatabaseCloseOutcome::Saved
                                                           : DatabaseCloseOutcome::SaveFailed;
    };

    if (!DatabaseFileExists(names.DatabaseFileName)) {
        names.DatabaseFileName = names.DefaultDatabaseFileName;
        // Nobody is asked before the default file is replaced, so whatever it held that the
        // table does not is kept beside it first.
        if (DatabaseDiffers(table, names.DatabaseFileName) && !KeepBackup(names.DatabaseFileName))
            return DatabaseCloseOutcome::SaveFailed;
        return save();
    }
    if (!DatabaseDiffers(table, names.DatabaseFileName)) return DatabaseCloseOutcome::Unchanged;
    if (!prompt.AskYesNo(names.SaveQuestion + "?")) return DatabaseCloseOutcome::Dropped;

    const std::optional<std::string> chosen = prompt.SaveFile({.Title = {},
                                                               .InitialFolder = names.DatabaseFolder,
                                                               .InitialFileName = names.DatabaseFileName,
                                                               .Filter = kAllFilesFilter,
                                                               .ConfirmOverwrite = false});
    if (!chosen) return DatabaseCloseOutcome::Dropped;
    names.DatabaseFileName = *chosen;
    return save();
}

}  // namespace lecterna
