// The operator's message boxes and file dialogs as the windows ask for them: confirm with
// OK/Cancel, ask Yes/No, show an error, choose a file to open or to save. Windows take an
// OperatorDialogs& so that tests can script the answers; QtOperatorDialogs shows the real ones.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QWidget;

namespace lecterna {

// The filter for every file dialog of the program: description|pattern pairs.
inline constexpr char kAllFilesFilter[] = "All Files (*.*)|*.*";

struct FileDialogRequest {
    std::string Title;            // empty: the platform's usual title
    std::string InitialFolder;    // shown first
    std::string InitialFileName;  // proposed name; a full path also picks its folder
    std::string Filter = kAllFilesFilter;
    bool ConfirmOverwrite = false;  // save only: ask before replacing an existing file
};

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;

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

// Standard message boxes and file dialogs, modal, over `parent` or, when it is null, over
// the active window; texts are UTF-8.
class QtOperatorDialogs final : public OperatorDialogs {
public:
    explicit QtOperatorDialogs(QWidget* parent = nullptr) : FParent(parent) {}

    bool Confirm(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

private:
    QWidget* Parent() const;
    std::optional<std::string> RunFileDialog(const FileDialogRequest& request, bool save);

    QWidget* FParent;
};

// A "description|pattern|description|pattern" filter as Qt file dialogs take it, one
// entry per pair. Off Windows "*.*" becomes "*", so that names without a dot show too.
QStringList QtNameFilters(const std::string& filter);

}  // namespace lecterna
