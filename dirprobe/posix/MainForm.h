// TMainForm of the Linux twin: a thin Qt window with the Windows program's size, place and
// timer; the tick hands the run to the report core and closes the window.
#pragma once

#include "ProbeRun.h"

#include <QWidget>

class QTimer;

namespace dirprobe {

class TMainForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 124;
    static constexpr int kClientHeight = 29;
    static constexpr int kTimer1Interval = 10;  // milliseconds

    TMainForm(MachineProbe& probe, ReportFolder& folder, ErrorBox& errors, QWidget* parent = nullptr);

    QTimer* Timer1() const { return FTimer1; }

    // Writes the report once (or shows why not) and closes the window.
    void Timer1Timer();

private:
    void FormCreate();

    MachineProbe& FProbe;
    ReportFolder& FFolder;
    ErrorBox& FErrors;
    QTimer* FTimer1 = nullptr;
};

}  // namespace dirprobe
