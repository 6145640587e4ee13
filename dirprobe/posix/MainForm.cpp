// The window's set-up, its creation step and its one timer tick.
#include "MainForm.h"

#include <QColor>
#include <QPalette>
#include <QTimer>

namespace dirprobe {

namespace {

// Linux desktops publish no background colour; this is the classic Windows desktop's.
constexpr QRgb kDesktopColour = 0xFF3A6EA5;

}  // namespace

TMainForm::TMainForm(MachineProbe& probe, ReportFolder& folder, ErrorBox& errors, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FProbe(probe), FFolder(folder), FErrors(errors) {
    setObjectName("TMainForm");
    setWindowTitle("Dirprobe");
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(kDesktopColour));
    setPalette(colours);
    setAutoFillBackground(true);

    FTimer1 = new QTimer(this);
    FTimer1->setObjectName("Timer1");
    FTimer1->setInterval(kTimer1Interval);
    connect(FTimer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    FormCreate();
}

void TMainForm::FormCreate() {
    move(0, 0);
    FTimer1->start();
}

void TMainForm::Timer1Timer() {
    // Off first: an error box runs its own event loop, where another tick could start a
    // second report.
    FTimer1->stop();
    WriteDataDirectoryReport(FProbe, FFolder, FErrors);
    // After an error too: the operator has read the box, and a frameless window without
    // buttons left on screen would be hard to get rid of.
    close();
}

}  // namespace dirprobe
