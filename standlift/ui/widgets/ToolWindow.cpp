// Window flags, help key, activation and the column-fit guard shared by the tool windows.
#include "widgets/ToolWindow.h"

#include <QEvent>
#include <QShortcut>

namespace lecterna {

TToolWindow::TToolWindow(int helpTopic, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    // A shortcut rather than a key handler: the grids and edit fields would eat the key.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this, helpTopic] { emit helpRequested(helpTopic); });
}

void TToolWindow::FitColumnsOnce(const std::function<void()>& fit) {
    if (FFitting) return;
    FFitting = true;
    fit();
    FFitting = false;
}

bool TToolWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    if (event->type() == QEvent::WindowDeactivate) FormDeactivate();
    return QWidget::event(event);
}

}  // namespace lecterna
