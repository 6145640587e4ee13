// Shows the report's errors with an OK button, the text read in the locale's 8-bit encoding.
#include "QtErrorBox.h"

#include <QMessageBox>
#include <QString>

namespace dirprobe {

void QtErrorBox::ShowError(std::string_view text) {
    QMessageBox::critical(FOwner, "Dirprobe", QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())),
                          QMessageBox::Ok);
}

}  // namespace dirprobe
