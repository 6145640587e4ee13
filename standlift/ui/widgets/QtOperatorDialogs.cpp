// Qt's message boxes and file dialogs behind the OperatorPrompt.
#include "widgets/QtOperatorDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace lecterna {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool AskQuestion(QWidget* parent, const std::string& text, QMessageBox::StandardButton yes,
                 QMessageBox::StandardButton no) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), FromUtf8(text), yes | no, parent);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    return box.exec() == yes;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
#ifndef Q_OS_WIN
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
#endif
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

QWidget* QtOperatorDialogs::Parent() const { return FParent ? FParent : QApplication::activeWindow(); }

bool QtOperatorDialogs::Confirm(const std::string& text) {
    return AskQuestion(Parent(), text, QMessageBox::Ok, QMessageBox::Cancel);
}

bool QtOperatorDialogs::AskYesNo(const std::string& text) {
    return AskQuestion(Parent(), text, QMessageBox::Yes, QMessageBox::No);
}

void QtOperatorDialogs::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FromUtf8(text), QMessageBox::Ok, Parent());
    box.exec();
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
