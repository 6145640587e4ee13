// TComm32: the serial port component. Opens one port raw and exclusive, reads it on a reader
// thread that groups bytes into chunks, writes it from a writer thread with its own queue,
// and hands received data, line errors and hang-ups to its owner as events that the owner
// runs on its own (user-interface) thread by draining the notification queue. The reader
// runs a step more urgent than the writer where the process may raise thread priorities
// (CAP_SYS_NICE or RLIMIT_NICE); elsewhere both keep the process's priority.
#pragma once

#include "Comm32Sink.h"
#include "Comm32WatchNotes.h"
#include "Comm32WriteQueue.h"
#include "stands/SerialLink.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lecterna {

enum TBaudRate {
    tbr110,
    tbr300,
    tbr600,
    tbr1200,
    tbr2400,
    tbr4800,
    tbr9600,
    tbr14400,
    tbr19200,
    tbr38400,
    tbr56000,
    tbr57600,
    tbr115200,
    tbr128000,
    tbr256000
};
enum TParity { tpNone, tpOdd, tpEven, tpMark, tpSpace };
enum TDataBits { tdbFour, tdbFive, tdbSix, tdbSeven, tdbEight };
enum TStopBits { tsbOne, tsbOnePointFive, tsbTwo };
enum TRts { tRtsDisable, tRtsEnable, tRtsHandshake, tRtsToggle };
enum TDtr { tDtrDisable, tDtrEnable, tDtrHandshake };

class TComm32;
class TReadThread;
class TWriteThread;
class TDeviceWatch;
struct TCommSession;

using TReceiveDataEvent = std::function<void(const char* Buffer, std::uint16_t BufferLength)>;
using TReceiveErrorEvent = std::function<void(const char* Buffer, std::uint16_t BufferLength)>;
using TReceiveRingEvent = std::function<void()>;
using TReceiveTxEmptyEvent = std::function<void()>;
using TReceiveRLSDEvent = std::function<void(bool rlsd)>;
using TReceiveCTSEvent = std::function<void(bool cts)>;
using TReceiveDSREvent = std::function<void(bool dsr)>;
using TNotifyEvent = std::function<void(TComm32& Sender)>;

class TComm32 final : public SerialLink {
public:
    // dataFolder: where the ports/ folder that names "COMn" devices lives; may be empty.
    explicit TComm32(std::string dataFolder = {});
    // Stops the port if the owner has not (threads must not outlive the component).
    ~TComm32() override;
    TComm32(const TComm32&) = delete;
    TComm32& operator=(const TComm32&) = delete;

    // SerialLink
    void PrepareLine(const std::string& commPort) override;
    bool StartComm() override;
    void StopComm() override;
    bool WriteCommData(const char* pDataToWrite, std::uint16_t dwSizeofDataToWrite) override;
    bool WriteQueryData(const char* data, std::uint16_t size) override;
    void DiscardWrites() override;
    // While the port is closed: watches for its device (or the target of its ports/COMn
    // entry) to be there and then runs OnDeviceReturned once. StartComm and StopComm end
    // the watch. checkNow: the line was just lost, report a device that is already there at
    // once. Without it the device was reported back but refused to open: it is reported
    // again on its next change, and also, if it stays there unchanged, after RetryDelay of
    // the refusals in a row (a change may also have come before the watch was in place).
    void AwaitDevice(bool checkNow) override;
    bool AwaitingDevice() const { return FDeviceWatch != nullptr; }

    // The back-off for a device that is there but keeps refusing to open: from the first
    // delay, doubling with each refusal in a row, up to the longest.
    static constexpr std::chrono::milliseconds kFirstRetry{250};
    static constexpr std::chrono::milliseconds kLongestRetry{8000};
    static std::chrono::milliseconds RetryDelay(int refusals);
    // The device node a path leads to through its links now; "" when it leads to none.
    static std::string NodeOf(const std::string& device);

    void PurgeTheComms();
    bool TurnRtsOn();
    bool TurnRtsOff();
    bool TurnDtrOn();
    bool TurnDtrOff();

    bool IsOpen() const { return FSession != nullptr; }

    // Line settings. Each setter stores the value and, while the port is open, applies it
    // at once; false when that application failed (the value is kept all the same).
    TBaudRate BaudRate() const { return FBaudRate; }
    bool SetBaudRate(TBaudRate value);
    TParity Parity() const { return FParity; }
    bool SetParity(TParity value);
    TDataBits DataBits() const { return FDataBits; }
    bool SetDataBits(TDataBits value);
    TStopBits StopBits() const { return FStopBits; }
    bool SetStopBits(TStopBits value);
    TRts RtsControl() const { return FRtsControl; }
    bool SetRtsControl(TRts value);
    TDtr DtrControl() const { return FDtrControl; }
    bool SetDtrControl(TDtr value);
    bool XonXoff() const { return FXonXoff; }
    bool SetXonXoff(bool value);
    bool NullStrip() const { return FNullStrip; }
    bool SetNullStrip(bool value);
    // Longest pause between two received bytes of one chunk; 0 completes a chunk with
    // whatever one read returns.
    std::uint32_t ReadTimeout() const { return FReadTimeout; }
    bool SetReadTimeout(std::uint32_t milliseconds);

    const std::string& CommPort() const { return FCommPort; }
    // A port set afresh (the operator's start or setup) is named afresh: it may fall back
    // from a missing ports/ entry to the system's own device of that number.
    void SetCommPort(const std::string& value) {
        FCommPort = value;
        FReturnEntry.clear();
    }
    // The device the next start opens. Once the port has been open through its ports/ entry,
    // restarts and returns keep to that entry while none is there (a link being replaced),
    // instead of opening the fallback device, which may be there and hold no controller.
    std::string DeviceToOpen() const;
    const std::string& CommsLogFileName() const { return FCommsLogFileName; }
    void SetCommsLogFileName(const std::string& value) { FCommsLogFileName = value; }
    const std::string& DataFolder() const { return FDataFolder; }

    // Notifications. The reader and writer threads post; the owner calls
    // DrainNotifications on its own thread, which runs the events below in posting order
    // and returns how many notifications it handled. The wake callback runs on the posting
    // thread after each post, so an event loop can schedule a drain (e.g. a queued call).
    void SetNotificationWake(std::function<void()> wake);
    std::size_t DrainNotifications();
    // For owners without an event loop: waits until a notification is queued.
    bool WaitNotifications(std::chrono::milliseconds timeout);

    // What the writer's queue and the notification queue hold and have held at most, since
    // the port opened; all zero while it is closed. Both queues are bounded.
    TWriteQueueFigures WriteQueueFigures() const;
    TCommSinkFigures NotificationFigures() const;

    // Events, run by DrainNotifications. An empty one is skipped; an exception a handler
    // throws is caught and dropped.
    // On Linux the reader reports received data, hang-ups and line errors; line errors come
    // from the driver's TIOCGICOUNT counters, so devices without them (pseudo-terminals)
    // report none. Ring, carrier, CTS, DSR and transmit-empty are not reported: Linux
    // signals modem-line changes only through TIOCMIWAIT, a blocking call the stop signal
    // cannot interrupt without a process-wide signal handler, and has no transmit-empty
    // event short of polling. The events stay so that owners keep one interface.
    // On Windows the reader reports all of them through the port's line events.
    TReceiveDataEvent OnReceiveData;
    TReceiveErrorEvent OnReceiveError;
    TReceiveRingEvent OnReceiveRing;
    TReceiveTxEmptyEvent OnReceiveTxEmpty;
    TReceiveRLSDEvent OnReceiveRLSD;
    TReceiveCTSEvent OnReceiveCTS;
    TReceiveDSREvent OnReceiveDSR;
    TNotifyEvent OnRequestHangup;
    TReceiveTxEmptyEvent OnDeviceReturned;

    // How long StopComm waits for each thread before it abandons it.
    static constexpr std::chrono::milliseconds kThreadStopTimeout{10000};

private:
    // Each applies one stored setting to an open port; ApplyAll applies them all in the
    // order a start uses.
    bool ApplyAll(TCommSession& session) const;
    bool ApplyReadTimeout(TCommSession& session) const;
    bool ApplyBaudRate(TCommSession& session) const;
    bool ApplyParity(TCommSession& session) const;
    bool ApplyDataBits(TCommSession& session) const;
    bool ApplyStopBits(TCommSession& session) const;
    bool ApplyXonXoff(TCommSession& session) const;
    bool ApplyNullStrip(TCommSession& session) const;
    bool ApplyRtsControl(TCommSession& session) const;
    bool ApplyDtrControl(TCommSession& session) const;
    // rts: the RTS line, otherwise DTR.
    bool TurnModemLine(bool rts, bool on);
    void CloseLogFile();
    void Dispatch(TCommNotification& notification);
    void NoteDroppedNotifications();
    void EndDeviceWatch();
    // Logs why the port did not open, unless that was the last thing logged about it.
    void NoteOpenFailure(const std::string& device, const std::string& cause);
    void ForgetDeviceWatch();

    TBaudRate FBaudRate = tbr9600;
    TParity FParity = tpNone;
    TDataBits FDataBits = tdbEight;
    TStopBits FStopBits = tsbOne;
    TRts FRtsControl = tRtsDisable;
    TDtr FDtrControl = tDtrEnable;
    bool FXonXoff = false;
    bool FNullStrip = false;
    std::uint32_t FReadTimeout = 150;
    std::string FCommPort = "COM1";
    std::string FCommsLogFileName;
    std::string FDataFolder;

    std::shared_ptr<TCommSink> FHWnd;        // the notification sink
    std::shared_ptr<TCommSession> FSession;  // port and stop signal; null when closed
    std::shared_ptr<TReadThread> ReadThread;
    std::shared_ptr<TWriteThread> WriteThread;
    std::unique_ptr<TDeviceWatch> FDeviceWatch;
    std::shared_ptr<TWatchNotes> FWatchNotes = std::make_shared<TWatchNotes>();
    std::string FReturnEntry;        // the ports/ entry the port was last open through
    std::shared_ptr<void> FLogFile;  // the comms log file while the port is open
    std::string FLastOpenFailure;    // cleared by a successful start
    std::uint64_t FDroppedNoted = 0;
    int FRefusals = 0;  // refused reopens of FRefusedNode in a row
    // The node the last refused open resolved to ("" for none), and the one before it.
    std::optional<std::string> FRefusedNode;
    std::optional<std::string> FLastRefusedNode;
};

}  // namespace lecterna
