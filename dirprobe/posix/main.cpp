// Program entry of the Linux twin: the window, the event loop, exit code 0 whatever happened
// (the report or its error box says how the run went).
#include "LinuxMachineProbe.h"
#include "MainForm.h"
#include "PosixReportFolder.h"
#include "QtErrorBox.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    dirprobe::LinuxMachineProbe probe;
    dirprobe::PosixReportFolder folder = dirprobe::PosixReportFolder::ProgramFolder();
    dirprobe::QtErrorBox errors;
    dirprobe::TMainForm form(probe, folder, errors);
    errors.SetOwner(&form);
    form.show();
    application.exec();
    return 0;
}
