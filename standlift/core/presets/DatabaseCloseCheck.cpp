// The database step of the program's close, kept free of windows so that every path
// (missing file, unchanged, Yes, No, cancelled dialog) runs under test.
#include "presets/DatabaseCloseCheck.h"

#include "presets/PresetDatabase.h"
#include "shell/BackupCopy.h"
#include "shell/CoreLog.h"
#include "shell/OperatorPrompt.h"

namespace lecterna {

DatabaseCloseOutcome DatabaseCloseCheck(const PresetTable& table, const DatabaseCloseNames& names,
                                        OperatorPrompt& prompt, std::string* error) {
    auto failed = [&](const std::string& path) {
        if (error) *error = UnableToWriteMessage(path);
        return DatabaseCloseOutcome::SaveFailed;
    };
    // The name changes only with a written file, so a second close after a failure asks
    // the same question again instead of writing somewhere the operator did not choose.
    auto save = [&](const std::string& path) {
        if (!SaveDatabase(table, path)) return failed(path);
        names.DatabaseFileName = path;
        return DatabaseCloseOutcome::Saved;
    };

    if (!DatabaseFileExists(names.DatabaseFileName)) {
        const std::string& path = names.DefaultDatabaseFileName;
        // The name stays, so that the next start looks for the file again.
        if (!names.TableEditedThisRun && DatabaseFileExists(path)) {
            CoreLog(CoreLogArea::Files, "the preset database " + names.DatabaseFileName +
                                            " is missing and nothing was edited; " + path + " is left as it is");
            return DatabaseCloseOutcome::DefaultKept;
        }
        // Nobody is asked before the default file is replaced, so whatever it held that the
        // table does not is kept beside it first.
        if (DatabaseDiffers(table, path) && !KeepBackup(path)) return failed(path + ".bak");
        return save(path);
    }
    if (!DatabaseDiffers(table, names.DatabaseFileName)) return DatabaseCloseOutcome::Unchanged;
    if (!prompt.AskYesNo(names.SaveQuestion + "?")) return DatabaseCloseOutcome::Dropped;

    const std::optional<std::string> chosen = prompt.SaveFile({.Title = {},
                                                               .InitialFolder = names.DatabaseFolder,
                                                               .InitialFileName = names.DatabaseFileName,
                                                               .Filter = kAllFilesFilter,
                                                               .ConfirmOverwrite = false});
    if (!chosen) return DatabaseCloseOutcome::Dropped;
    return save(*chosen);
}

}  // namespace lecterna
