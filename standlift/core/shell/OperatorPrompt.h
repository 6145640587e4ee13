// The operator's message boxes and file dialogs as the core and the windows ask for them:
// confirm with OK/Cancel, ask Yes/No, show an error, choose a file to open or to save. The
// core never opens a dialog itself; the program passes in the Qt implementation, tests a script.
#pragma once

#include <optional>
#include <string>

namespace lecterna {

// The filter for every file dialog of the program: description|pattern pairs.
inline constexpr char kAllFilesFilter[] = "All Files (*.*)|*.*";

// The error box text for a file that could not be written: the settings file or a file the
// operator chose to save to.
inline std::string UnableToWriteMessage(const std::string& path) { return "Unable to write to " + path; }

struct FileDialogRequest {
    std::string Title;            // empty: the platform's usual title
    std::string InitialFolder;    // shown first
    std::string InitialFileName;  // proposed name; a full path also picks its folder
    std::string Filter = kAllFilesFilter;
    bool ConfirmOverwrite = false;  // save only: ask before replacing an existing file
};

class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;

    // A confirmation with OK and Cancel; true on OK.
    virtual bool Confirm(const std::string& text) = 0;
    // A confirmation with Yes and No; true on Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // An error box with OK.
    virtual void ShowError(const std::string& text) = 0;
    // The chosen path, or nothing when the operator cancels. Open does not insist that
    // the file exists: callers decide what a new name means.
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

}  // namespace lecterna
