// One run of the probe, as the window's timer starts it: collect the report, write it, or
// show the error that stopped it. Windows supply the error box; tests supply a recorder.
#pragma once

#include "MachineProbe.h"
#include "ReportFolder.h"

#include <string_view>

namespace dirprobe {

class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    // Shows `text` (8-bit code page) in the standard error box and returns when it is closed.
    virtual void ShowError(std::string_view text) = 0;
};

// Returns true when the report was written; otherwise the error has been shown and no file
// changed.
bool WriteDataDirectoryReport(MachineProbe& probe, ReportFolder& folder, ErrorBox& errors);

}  // namespace dirprobe
