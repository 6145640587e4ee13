// termios realisation of the port settings. Where Linux has no direct equivalent: 1.5 stop
// bits are CSTOPB (a 16550 UART sends 1.5 stop bits with 5 data bits under it), mark and
// space parity use CMSPAR, RTS toggling is the driver's RS-485 mode where it has one, DTR
// handshaking holds DTR on, and the XON/XOFF limits are the driver's own.
#include "Comm32Termios.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace lecterna {
namespace {

// The fields a change is about. A driver that cannot do a setting may answer success and
// keep its own (a pseudo-terminal always reads back 8 bits, no parity), so the change is
// read back and compared on these fields.
struct Fields {
    tcflag_t Control = 0;
    tcflag_t Input = 0;
    bool Speed = false;
};

template <typename Change>
bool ChangeTermios(int fd, Fields fields, Change change) {
    termios wanted{};
    if (::tcgetattr(fd, &wanted) != 0) return false;
    if (!change(wanted)) return false;
    termios got{};
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &got) != 0) return false;
    return (got.c_cflag & fields.Control) == (wanted.c_cflag & fields.Control) &&
           (got.c_iflag & fields.Input) == (wanted.c_iflag & fields.Input) &&
           (!fields.Speed ||
            (::cfgetispeed(&got) == ::cfgetispeed(&wanted) && ::cfgetospeed(&got) == ::cfgetospeed(&wanted)));
}

}  // namespace

bool CommSpeedOf(TBaudRate rate, speed_t& speed) {
    switch (rate) {
    case tbr110:
        speed = B110;
        return true;
    case tbr300:
        speed = B300;
        return true;
    case tbr600:
        speed = B600;
        return true;
    case tbr1200:
        speed = B1200;
        return true;
    case tbr2400:
        speed = B2400;
        return true;
    case tbr4800:
        speed = B4800;
        return true;
    case tbr9600:
        speed = B9600;
        return true;
    case tbr19200:
        speed = B19200;
        return true;
    case tbr38400:
        speed = B38400;
        return true;
    case tbr57600:
        speed = B57600;
        return true;
    case tbr115200:
        speed = B115200;
        return true;
    case tbr14400:
    case tbr56000:
    case tbr128000:
    case tbr256000:
        break;
    }
    return false;
}

bool SetCommRawMode(int fd) {
    return ChangeTermios(fd, Fields{}, [](termios& t) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        return true;
    });
}

bool SetCommBaudRate(int fd, TBaudRate rate) {
    speed_t speed = B0;
    if (!CommSpeedOf(rate, speed)) return false;
    return ChangeTermios(fd, Fields{0, 0, true}, [speed](termios& t) {
        return ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0;
    });
}

bool SetCommParity(int fd, TParity parity) {
    return ChangeTermios(fd, Fields{PARENB | PARODD | CMSPAR, INPCK, false}, [parity](termios& t) {
        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        t.c_iflag &= ~INPCK;
        switch (parity) {
        case tpNone:
            return true;
        case tpOdd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case tpEven:
            t.c_cflag |= PARENB;
            break;
        case tpMark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case tpSpace:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            return false;
        }
        t.c_iflag |= INPCK;
        return true;
    });
}

bool SetCommDataBits(int fd, TDataBits bits) {
    return ChangeTermios(fd, Fields{CSIZE, 0, false}, [bits](termios& t) {
        tcflag_t size = 0;
        switch (bits) {
        case tdbFive:
            size = CS5;
            break;
        case tdbSix:
            size = CS6;
            break;
        case tdbSeven:
            size = CS7;
            break;
        case tdbEight:
            size = CS8;
            break;
        default:
            return false;  // four data bits: no UART driver here offers them
        }
        t.c_cflag = (t.c_cflag & ~CSIZE) | size;
        return true;
    });
}

bool SetCommStopBits(int fd, TStopBits bits) {
    return ChangeTermios(fd, Fields{CSTOPB, 0, false}, [bits](termios& t) {
        switch (bits) {
        case tsbOne:
            t.c_cflag &= ~CSTOPB;
            return true;
        case tsbOnePointFive:
        case tsbTwo:
            t.c_cflag |= CSTOPB;
            return true;
        }
        return false;
    });
}

bool SetCommXonXoff(int fd, bool on) {
    // Flow control on input only: the driver sends XOFF (19) when its buffer fills and
    // XON (17) when it drains.
    return ChangeTermios(fd, Fields{0, IXOFF, false}, [on](termios& t) {
        t.c_cc[VSTART] = 17;
        t.c_cc[VSTOP] = 19;
        if (on)
            t.c_iflag |= IXOFF;
        else
            t.c_iflag &= ~IXOFF;
        return true;
    });
}

bool SetCommModemLine(int fd, int line, bool on) { return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0; }

bool SetCommRtsControl(int fd, TRts control) {
    const bool handshake = control == tRtsHandshake;
    const bool ok = ChangeTermios(fd, Fields{CRTSCTS, 0, false}, [handshake](termios& t) {
        if (handshake)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~CRTSCTS;
        return true;
    });
    if (!ok) return false;
    switch (control) {
    case tRtsDisable:
        SetCommModemLine(fd, TIOCM_RTS, false);
        break;
    case tRtsEnable:
        SetCommModemLine(fd, TIOCM_RTS, true);
        break;
    case tRtsHandshake:
        break;
    case tRtsToggle: {
        SetCommModemLine(fd, TIOCM_RTS, false);
        serial_rs485 rs485{};
        rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        ::ioctl(fd, TIOCSRS485, &rs485);
        break;
    }
    }
    return true;
}

bool SetCommDtrControl(int fd, TDtr control) {
    // No DTR/DSR handshake in the Linux termios: handshake holds DTR on.
    SetCommModemLine(fd, TIOCM_DTR, control != tDtrDisable);
    return true;
}

}  // namespace lecterna
