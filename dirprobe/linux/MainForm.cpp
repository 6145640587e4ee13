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
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), probe_(probe), folder_(folder), errors_(errors) {
    setObjectName("TMainForm");
    setWindowTitle("Dirprobe");
    setFixedSize(kClientWidth, kClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(kDesktopColour));
    setPalette(colours);
    setAutoFillBackground(true);

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setInterval(kTimer1Interval);
    connect(timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    FormCreate();
}

void TMainForm::FormCreate() {
    move(0, 0);
    timer1_->start();
}

void TMainForm::Timer1Timer() {
    // Off first: an error box runs its own event loop, where another tick could start a
    // second report.
    timer1_->stop();
    WriteDataDirectoryReport(probe_, folder_, errors_);
    // After an error too: the operator has read the box, and a frameless window without
    // buttons left on screen would be hard to get rid of.
    close();
}

}  // namespace dirprobe
