// Line settings of TComm32 expressed in termios and modem-control ioctls. Each function
// changes one setting of an open terminal device and reports whether the device took it.
#pragma once

#include "Comm32.h"

#include <termios.h>

namespace lecterna {

// The termios speed for a rate; false for rates this platform has no code for
// (14400, 56000, 128000 and 256000 on Linux).
bool CommSpeedOf(TBaudRate rate, speed_t& speed);

// Raw bytes: no echo, no line editing, no translation, receiver on, modem status ignored,
// reads return what is there (VMIN = VTIME = 0).
bool SetCommRawMode(int fd);

bool SetCommBaudRate(int fd, TBaudRate rate);
bool SetCommParity(int fd, TParity parity);
bool SetCommDataBits(int fd, TDataBits bits);
bool SetCommStopBits(int fd, TStopBits bits);
bool SetCommXonXoff(int fd, bool on);
// Hardware handshake is CRTSCTS; otherwise the RTS line is set as asked. A device without
// modem lines (a pseudo-terminal) refuses the line change; that is not a failure here.
bool SetCommRtsControl(int fd, TRts control);
bool SetCommDtrControl(int fd, TDtr control);

// Raises or drops one modem line (TIOCM_RTS, TIOCM_DTR); false when the device refuses.
bool SetCommModemLine(int fd, int line, bool on);

}  // namespace lecterna
