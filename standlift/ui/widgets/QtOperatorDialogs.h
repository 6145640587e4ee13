// The operator prompt shown with Qt: standard message boxes and file dialogs, modal, over a
// parent window. The program gives it to the core and the windows as their OperatorPrompt.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

#include "shell/OperatorPrompt.h"

class QWidget;

namespace lecterna {

// Modal for the program, over `parent` or, when it is null, the active window, and above
// every window of the program; message boxes centred on the screen. Texts are UTF-8.
class QtOperatorDialogs final : public OperatorPrompt {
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
// One pattern of a filter as this system's file dialogs take it (QtOperatorDialogs_posix.cpp,
// QtOperatorDialogs_win.cpp).
QString NativeNamePattern(const QString& pattern);

}  // namespace lecterna
