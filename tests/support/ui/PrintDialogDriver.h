// Answering Qt's standard print dialog (the Unix one) as an operator does: pick a printer by
// its name, or read the file "Print to File (PDF)" names, then Print. The dialog's own widgets
// are found by the object names Qt gives them: the printer list "printers", the file name
// "filename".
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QString>
#include <QStringList>

namespace lecterna::test {

// The open print dialog, or null.
inline QPrintDialog* OpenPrintDialog() { return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()); }

inline QComboBox* PrinterList(QPrintDialog* dialog) { return dialog->findChild<QComboBox*>("printers"); }

// The entries of the dialog's printer list, as the operator sees them; the separator before
// the file entry left out.
inline QStringList PrinterChoices(QPrintDialog* dialog) {
    QStringList names;
    if (QComboBox* list = PrinterList(dialog))
        for (int i = 0; i < list->count(); ++i)
            if (!list->itemText(i).isEmpty()) names << list->itemText(i);
    return names;
}

// Selects the printer list's entry `name`; false when the dialog offers none such.
inline bool ChoosePrinter(QPrintDialog* dialog, const QString& name) {
    QComboBox* list = PrinterList(dialog);
    if (list == nullptr) return false;
    const int index = list->findText(name);
    if (index < 0) return false;
    list->setCurrentIndex(index);
    return true;
}

// The file the dialog prints to: the name shown with "Print to File (PDF)" chosen, else empty.
inline QString ChosenFile(QPrintDialog* dialog) {
    QComboBox* list = PrinterList(dialog);
    auto* name = dialog->findChild<QLineEdit*>("filename");
    if (list == nullptr || name == nullptr || list->currentIndex() != list->count() - 1 || !name->isEnabled())
        return {};
    return name->text();
}

}  // namespace lecterna::test
