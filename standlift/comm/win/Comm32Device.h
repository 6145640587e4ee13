// The open port of a Windows session: the port opened for overlapped I/O and the manual-reset
// event that carries the stop signal to the threads' waits.
#pragma once

#include <windows.h>

namespace lecterna {

struct TCommDevice {
    HANDLE hCommFile = INVALID_HANDLE_VALUE;  // the open port
    HANDLE hCloseEvent = nullptr;             // the stop signal, manual reset
};

// True for the errors a port I/O call gives once StopComm has closed or purged the port.
bool PortClosedError(DWORD error);

}  // namespace lecterna
