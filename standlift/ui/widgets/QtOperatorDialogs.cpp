// Qt's message boxes and file dialogs behind the OperatorPrompt. Each opens above every
// window of the program (the database and run order windows stay on top of the others)
// and takes the keyboard, so that a question is never hidden behind them.
#include "widgets/QtOperatorDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace lecterna {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Above the stay-on-top tool windows, modal for the whole program, and raised and given
// the keyboard once the window manager has it.
void PutOnTop(QDialog& dialog) {
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
}

// Message boxes stand in the middle of the screen the program's window is on.
void CentreOnScreen(QMessageBox& box, const QWidget* parent) {
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    box.adjustSize();
    QRect place(QPoint(), box.sizeHint().expandedTo(box.size()));
    place.moveCenter(screen->availableGeometry().center());
    box.move(place.topLeft());
}

int ShowBox(QMessageBox& box, const QWidget* parent) {
    PutOnTop(box);
    CentreOnScreen(box, parent);
    return box.exec();
}

bool AskQuestion(QWidget* parent, const std::string& text, QMessageBox::StandardButton yes,
                 QMessageBox::StandardButton no) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), FromUtf8(text), yes | no, parent);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    return ShowBox(box, parent) == yes;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) pattern = NativeNamePattern(pattern);
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// A window manager keeps a dialog with the window it belongs to, so a dialog of the main
// window would open under the stay-on-top database and run order windows: it belongs to
// one of those while any is shown, the active one first.
QWidget* QtOperatorDialogs::Parent() const {
    QWidget* fallback = FParent ? FParent : QApplication::activeWindow();
    const auto staysOnTop = [](QWidget* window) {
        return window && window->isWindow() && window->isVisible() && !qobject_cast<QDialog*>(window) &&
               window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    if (staysOnTop(QApplication::activeWindow())) return QApplication::activeWindow();
    if (fallback && staysOnTop(fallback->window())) return fallback->window();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (staysOnTop(window)) return window;
    return fallback;
}

bool QtOperatorDialogs::Confirm(const std::string& text) {
    return AskQuestion(Parent(), text, QMessageBox::Ok, QMessageBox::Cancel);
}

bool QtOperatorDialogs::AskYesNo(const std::string& text) {
    return AskQuestion(Parent(), text, QMessageBox::Yes, QMessageBox::No);
}

void QtOperatorDialogs::ShowError(const std::string& text) {
    QWidget* parent = Parent();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FromUtf8(text), QMessageBox::Ok, parent);
    ShowBox(box, parent);
}

std::optional<std::string> QtOperatorDialogs::RunFileDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(Parent(), FromUtf8(request.Title), FromUtf8(request.InitialFolder));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The descriptions already name their patterns, as the operator knows them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (save && !request.ConfirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(QtNameFilters(request.Filter));
    if (!request.InitialFileName.empty()) dialog.selectFile(FromUtf8(request.InitialFileName));
    PutOnTop(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

std::optional<std::string> QtOperatorDialogs::OpenFile(const FileDialogRequest& request) {
    return RunFileDialog(request, false);
}

std::optional<std::string> QtOperatorDialogs::SaveFile(const FileDialogRequest& request) {
    return RunFileDialog(request, true);
}

}  // namespace lecterna
