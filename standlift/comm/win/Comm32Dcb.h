// Line settings of TComm32 expressed in the port's device control block and time-outs. Each
// function changes one setting of an open port and reports whether the driver took it.
#pragma once

#include "Comm32.h"

#include <windows.h>

namespace lecterna {

// The bit rate a TBaudRate names.
DWORD CommBitRateOf(TBaudRate rate);

bool SetCommBaudRate(HANDLE port, TBaudRate rate);
bool SetCommParity(HANDLE port, TParity parity);
bool SetCommDataBits(HANDLE port, TDataBits bits);
bool SetCommStopBits(HANDLE port, TStopBits bits);
// Software flow control on input: XOFF (19) when 768 bytes wait, XON (17) below 256.
bool SetCommXonXoff(HANDLE port, bool on);
bool SetCommNullStrip(HANDLE port, bool on);
// Handshake modes also make the port wait for CTS (or DSR) before it sends.
bool SetCommRtsControl(HANDLE port, TRts control);
bool SetCommDtrControl(HANDLE port, TDtr control);
// The inter-byte interval of reads; every other read and write time-out zero (reads wait
// for their first byte without limit, writes never time out). 0 counts as 1 ms, the
// shortest interval the port knows: a zero interval would hold a read until 1024 bytes.
bool SetCommReadInterval(HANDLE port, DWORD milliseconds);

}  // namespace lecterna
