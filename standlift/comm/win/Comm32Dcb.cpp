// The device control block edits behind TComm32's line settings: read, change one field,
// write back, so that every setting not named stays as the driver had it.
#include "Comm32Dcb.h"

namespace lecterna {
namespace {

template <typename Change>
bool ChangeCommState(HANDLE port, Change change) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) return false;
    dcb.fBinary = TRUE;  // the only mode Windows supports
    change(dcb);
    return ::SetCommState(port, &dcb) != 0;
}

}  // namespace

DWORD CommBitRateOf(TBaudRate rate) {
    static constexpr DWORD kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                       19200, 38400, 56000, 57600, 115200, 128000, 256000};
    const auto index = static_cast<std::size_t>(rate);
    return index < std::size(kRates) ? kRates[index] : CBR_9600;
}

bool SetCommBaudRate(HANDLE port, TBaudRate rate) {
    return ChangeCommState(port, [rate](DCB& dcb) { dcb.BaudRate = CommBitRateOf(rate); });
}

bool SetCommParity(HANDLE port, TParity parity) {
    // TParity lists the parities in the order of NOPARITY..SPACEPARITY.
    return ChangeCommState(port, [parity](DCB& dcb) {
        dcb.Parity = static_cast<BYTE>(parity);
        dcb.fParity = parity != tpNone;
    });
}

bool SetCommDataBits(HANDLE port, TDataBits bits) {
    return ChangeCommState(port, [bits](DCB& dcb) { dcb.ByteSize = static_cast<BYTE>(4 + static_cast<int>(bits)); });
}

bool SetCommStopBits(HANDLE port, TStopBits bits) {
    // TStopBits follows ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS.
    return ChangeCommState(port, [bits](DCB& dcb) { dcb.StopBits = static_cast<BYTE>(bits); });
}

bool SetCommXonXoff(HANDLE port, bool on) {
    return ChangeCommState(port, [on](DCB& dcb) {
        dcb.fInX = on;
        dcb.XonChar = 17;
        dcb.XoffChar = 19;
        dcb.XonLim = 256;
        dcb.XoffLim = 768;
    });
}

bool SetCommNullStrip(HANDLE port, bool on) {
    return ChangeCommState(port, [on](DCB& dcb) { dcb.fNull = on; });
}

bool SetCommRtsControl(HANDLE port, TRts control) {
    // TRts follows RTS_CONTROL_DISABLE, _ENABLE, _HANDSHAKE, _TOGGLE.
    return ChangeCommState(port, [control](DCB& dcb) {
        dcb.fRtsControl = static_cast<DWORD>(control);
        dcb.fOutxCtsFlow = control == tRtsHandshake;
    });
}

bool SetCommDtrControl(HANDLE port, TDtr control) {
    // TDtr follows DTR_CONTROL_DISABLE, _ENABLE, _HANDSHAKE.
    return ChangeCommState(port, [control](DCB& dcb) {
        dcb.fDtrControl = static_cast<DWORD>(control);
        dcb.fOutxDsrFlow = control == tDtrHandshake;
    });
}

bool SetCommReadInterval(HANDLE port, DWORD milliseconds) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = milliseconds == 0 ? 1 : milliseconds;
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

}  // namespace lecterna
