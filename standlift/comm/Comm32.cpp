// The half of TComm32 both platforms share: its start and stop, the logging of a port that
// does not open, stored line settings and the order a start applies them in, the threads'
// bounded stop, the writer's queue and the device watch's end, and the running of
// notifications as events on the owner's thread. The device I/O is in posix/ or win/.
#include "Comm32.h"

#include "Comm32DeviceWatch.h"
#include "Comm32Private.h"
#include "platform/SerialDeviceName.h"
#include "shell/CoreLog.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace lecterna {
namespace {

template <typename Handler, typename... Args>
void RunEvent(const Handler& handler, Args&&... args) {
    if (!handler) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        // A handler's failure must not stop the delivery of the events after it.
    }
}

}  // namespace

TCommSession::TCommSession(TCommDevicePtr device, std::shared_ptr<TCommSink> sink)
    : Io(std::move(device)), hComm32Window(std::move(sink)) {}

bool TCommSession::Post(TCommNotification notification) const {
    return hComm32Window->Post(SinkSession, std::move(notification));
}

void TCommSession::PostHangup() const {
    TCommNotification hangup;
    hangup.Code = TCommNotificationCode::RequestHangup;
    Post(std::move(hangup));
}

TCommThread::TCommThread(std::shared_ptr<TCommSession> session) : FSession(std::move(session)) {}

TCommThread::~TCommThread() {
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();
        else
            FThread.join();
    }
}

void TCommThread::Start(const std::shared_ptr<TCommThread>& thread, const char* name, TCommThreadRank rank) {
    // The running thread holds its own reference, so an abandoned thread keeps its state.
    thread->FThread = std::thread([thread, name, rank] { thread->Run(name, rank); });
    NameCommThread(thread->FThread, name);
}

void TCommThread::Run(const char* name, TCommThreadRank rank) {
    EnterCommThread(name, rank);
    try {
        Execute();
    } catch (...) {
        // Out of memory or a failed system resource: end as after a port failure.
        Hangup();
    }
    {
        std::lock_guard guard(FLock);
        FFinished = true;
    }
    FEnded.notify_all();
}

void TCommThread::Hangup() {
    if (FHungUp) return;
    FHungUp = true;
    FSession->PostHangup();
}

bool TCommThread::WaitFor(std::chrono::milliseconds timeout) {
    {
        std::unique_lock guard(FLock);
        if (!FEnded.wait_for(guard, timeout, [this] { return FFinished; })) return false;
    }
    if (FThread.joinable()) FThread.join();
    return true;
}

void TCommThread::Abandon() {
    if (FThread.joinable()) FThread.detach();
}

bool TWriteThread::Queue(std::vector<char> bytes, TWriteKind kind) {
    if (!FQueue.Push(std::move(bytes), kind)) return false;
    Wake();
    return true;
}

void TWriteThread::Discard() {
    FQueue.Discard();
    // Ends a write in progress too; on a pseudo-terminal this also drops what the other side
    // has not read yet.
    FSession->FlushOutput();
    // The writer may be waiting for room that the flush just made: a pseudo-terminal's flush
    // wakes nobody, so the writer is woken to see the discard.
    Wake();
}

TComm32::TComm32(std::string dataFolder) : FDataFolder(std::move(dataFolder)), FHWnd(std::make_shared<TCommSink>()) {}

TComm32::~TComm32() {
    StopComm();
    EndDeviceWatch();
    FHWnd->SetWake(nullptr);
}

bool TComm32::StartComm() {
    if (FSession) return false;
    EndDeviceWatch();
    // Created anew and kept open while the port is; nothing is written to it, so a file that
    // cannot be created does not keep the port from opening.
    if (!FCommsLogFileName.empty()) FLogFile = OpenCommLogFile(FCommsLogFileName);
    const std::string device = DeviceToOpen();
    std::string cause;
    TCommDevicePtr port = OpenCommDevice(device, cause);
    if (!port) {
        NoteOpenFailure(device, cause);
        CloseLogFile();
        return false;
    }
    auto session = std::make_shared<TCommSession>(std::move(port), FHWnd);
    if (!session->Valid() || !PrepareCommDevice(*session->Io, cause) || !ApplyAll(*session)) {
        if (cause.empty()) cause = "the line settings were refused (" + LastCommErrorText() + ")";
        NoteOpenFailure(device, cause);
        CloseLogFile();
        return false;  // the session's destructor closes the port
    }
    session->SinkSession = FHWnd->BeginSession();

    auto reader = std::make_shared<TReadThread>(session);
    auto writer = std::make_shared<TWriteThread>(session);
    bool readerStarted = false;
    try {
        if (!reader->Valid() || !writer->Valid()) throw std::runtime_error("no thread signals");
        TCommThread::Start(reader, "TReadThread", TCommThreadRank::Reader);
        readerStarted = true;
        TCommThread::Start(writer, "TWriteThread", TCommThreadRank::Writer);
    } catch (...) {
        session->SignalStop();
        if (readerStarted && !reader->WaitFor(kThreadStopTimeout)) {
            reader->Abandon();
            session->ClosePort(true);
        }
        FHWnd->EndSession();
        CloseLogFile();
        NoteOpenFailure(device, "its threads did not start");
        return false;
    }
    FLastOpenFailure.clear();
    FRefusals = 0;
    FRefusedNode.reset();
    FLastRefusedNode.reset();
    if (IsPortsEntry(device, FDataFolder)) FReturnEntry = device;
    FSession = std::move(session);
    ReadThread = std::move(reader);
    WriteThread = std::move(writer);
    return true;
}

void TComm32::NoteOpenFailure(const std::string& device, const std::string& cause) {
    FRefusedNode = NodeOf(device);
    // Once per cause: a device that keeps refusing (the watch tries again on each change)
    // must not fill the journal.
    std::string line =
        FCommPort + " (" + (device.empty() ? std::string("no device") : device) + ") does not open: " + cause;
    if (line == FLastOpenFailure) return;
    FLastOpenFailure = line;
    CoreLog(CoreLogArea::Serial, line);
}

void TComm32::StopComm() {
    EndDeviceWatch();
    if (!FSession) return;
    bool abandoned = false;

    FSession->SignalStop();
    FSession->FlushInput();
    if (!ReadThread->WaitFor(kThreadStopTimeout)) {
        ReadThread->Abandon();
        abandoned = true;
    }
    FSession->FlushOutput();
    if (!WriteThread->WaitFor(kThreadStopTimeout)) {
        WriteThread->Abandon();
        abandoned = true;
    }
    ReadThread.reset();
    WriteThread.reset();

    FSession->ClosePort(abandoned);
    FSession.reset();
    CloseLogFile();
    FHWnd->EndSession();
}

void TComm32::PurgeTheComms() {
    if (!FSession) return;
    FSession->PurgeCount.fetch_add(1);
    FSession->FlushInput();
}

bool TComm32::TurnRtsOn() { return TurnModemLine(true, true); }
bool TComm32::TurnRtsOff() { return TurnModemLine(true, false); }
bool TComm32::TurnDtrOn() { return TurnModemLine(false, true); }
bool TComm32::TurnDtrOff() { return TurnModemLine(false, false); }

void TComm32::CloseLogFile() { FLogFile.reset(); }

std::string TComm32::DeviceToOpen() const { return ReturningDeviceName(FCommPort, FDataFolder, FReturnEntry); }

void TComm32::ForgetDeviceWatch() { FDeviceWatch.reset(); }

std::string TComm32::NodeOf(const std::string& device) {
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(device, error);
    return error ? std::string() : node.string();
}

std::chrono::milliseconds TComm32::RetryDelay(int refusals) {
    std::chrono::milliseconds delay = kFirstRetry;
    for (int i = 1; i < refusals && delay < kLongestRetry; ++i) delay *= 2;
    return delay < kLongestRetry ? delay : kLongestRetry;
}

void TComm32::AwaitDevice(bool checkNow) {
    if (FSession) return;
    EndDeviceWatch();
    // A loss starts the count afresh; each watch after a refused open waits longer before
    // it tries a device that has not changed. The count is the refusing device's: one that
    // refused in place of another (a link replaced meanwhile, a number another program took
    // for a while) must not hand its back-off to the next.
    if (checkNow) {
        FRefusals = 0;
        FRefusedNode.reset();
        FLastRefusedNode.reset();
    } else {
        FRefusals = FRefusedNode == FLastRefusedNode ? FRefusals + 1 : 1;
        FLastRefusedNode = FRefusedNode;
    }
    const std::chrono::milliseconds retryAfter = checkNow ? std::chrono::milliseconds(0) : RetryDelay(FRefusals);
    // A new loss is told in full, even where it repeats the last one's lines.
    if (checkNow) FWatchNotes->Forget();
    auto watch = std::make_unique<TDeviceWatch>(TDeviceWatchSetup{.CommPort = FCommPort,
                                                                  .DataFolder = FDataFolder,
                                                                  .ReturnEntry = FReturnEntry,
                                                                  .Sink = FHWnd,
                                                                  .Session = FHWnd->BeginSession(),
                                                                  .Notes = FWatchNotes,
                                                                  .RetryAfter = retryAfter,
                                                                  .RefusedNode = FRefusedNode});
    if (watch->Valid()) FDeviceWatch = std::move(watch);
}

void TComm32::EndDeviceWatch() {
    if (!FDeviceWatch) return;
    FDeviceWatch.reset();
    if (!FSession) FHWnd->EndSession();
}

bool TComm32::WriteCommData(const char* pDataToWrite, std::uint16_t dwSizeofDataToWrite) {
    if (!WriteThread) return false;
    if (dwSizeofDataToWrite == 0) return true;
    if (pDataToWrite == nullptr) return false;
    return WriteThread->Queue(std::vector<char>(pDataToWrite, pDataToWrite + dwSizeofDataToWrite), TWriteKind::Frame);
}

bool TComm32::WriteQueryData(const char* data, std::uint16_t size) {
    if (!WriteThread || data == nullptr || size == 0) return false;
    return WriteThread->Queue(std::vector<char>(data, data + size), TWriteKind::Query);
}

void TComm32::DiscardWrites() {
    if (WriteThread) WriteThread->Discard();
}

TWriteQueueFigures TComm32::WriteQueueFigures() const {
    return WriteThread ? WriteThread->Figures() : TWriteQueueFigures{};
}

TCommSinkFigures TComm32::NotificationFigures() const { return FHWnd->Figures(); }

void TComm32::PrepareLine(const std::string& commPort) {
    SetBaudRate(tbr9600);
    SetDataBits(tdbEight);
    SetCommPort(commPort);
}

bool TComm32::ApplyAll(TCommSession& session) const {
    return ApplyReadTimeout(session) && ApplyBaudRate(session) && ApplyParity(session) && ApplyDataBits(session) &&
           ApplyStopBits(session) && ApplyXonXoff(session) && ApplyNullStrip(session) && ApplyRtsControl(session) &&
           ApplyDtrControl(session);
}

bool TComm32::SetBaudRate(TBaudRate value) {
    FBaudRate = value;
    return !FSession || ApplyBaudRate(*FSession);
}

bool TComm32::SetParity(TParity value) {
    FParity = value;
    return !FSession || ApplyParity(*FSession);
}

bool TComm32::SetDataBits(TDataBits value) {
    FDataBits = value;
    return !FSession || ApplyDataBits(*FSession);
}

bool TComm32::SetStopBits(TStopBits value) {
    FStopBits = value;
    return !FSession || ApplyStopBits(*FSession);
}

bool TComm32::SetRtsControl(TRts value) {
    FRtsControl = value;
    return !FSession || ApplyRtsControl(*FSession);
}

bool TComm32::SetDtrControl(TDtr value) {
    FDtrControl = value;
    return !FSession || ApplyDtrControl(*FSession);
}

bool TComm32::SetXonXoff(bool value) {
    FXonXoff = value;
    return !FSession || ApplyXonXoff(*FSession);
}

bool TComm32::SetNullStrip(bool value) {
    FNullStrip = value;
    return !FSession || ApplyNullStrip(*FSession);
}

bool TComm32::SetReadTimeout(std::uint32_t milliseconds) {
    FReadTimeout = milliseconds;
    return !FSession || ApplyReadTimeout(*FSession);
}

void TComm32::SetNotificationWake(std::function<void()> wake) { FHWnd->SetWake(std::move(wake)); }

std::size_t TComm32::DrainNotifications() {
    // One at a time: a handler may stop and restart the port (which drops what is still
    // queued) or drain again from a nested event loop.
    std::size_t handled = 0;
    while (auto notification = FHWnd->Take()) {
        Dispatch(*notification);
        ++handled;
    }
    NoteDroppedNotifications();
    return handled;
}

void TComm32::NoteDroppedNotifications() {
    const std::uint64_t dropped = FHWnd->Figures().Dropped;
    if (dropped < FDroppedNoted) FDroppedNoted = 0;  // a new session counts from zero
    if (dropped == FDroppedNoted) return;
    // At the 1st, 10th, 100th, ... drop: a line that floods must not flood the journal too.
    std::uint64_t mark = 1;
    while (mark * 10 <= dropped) mark *= 10;
    const bool crossed = FDroppedNoted < mark;
    FDroppedNoted = dropped;
    if (!crossed) return;
    CoreLog(CoreLogArea::Serial, FCommPort + ": " + std::to_string(dropped) +
                                     " received chunks or line events dropped since the port opened: the program "
                                     "fell behind the line (a controller that sends without pause?)");
}

bool TComm32::WaitNotifications(std::chrono::milliseconds timeout) { return FHWnd->WaitNotEmpty(timeout); }

void TComm32::Dispatch(TCommNotification& notification) {
    switch (notification.Code) {
    case TCommNotificationCode::ReceiveData:
        RunEvent(OnReceiveData, notification.Buffer.data(), notification.Length);
        break;
    case TCommNotificationCode::RequestHangup:
        RunEvent(OnRequestHangup, *this);
        break;
    case TCommNotificationCode::ReceiveError:
        RunEvent(OnReceiveError, notification.Buffer.data(), notification.Length);
        break;
    case TCommNotificationCode::ReceiveRing:
        RunEvent(OnReceiveRing);
        break;
    case TCommNotificationCode::ReceiveRLSD:
        RunEvent(OnReceiveRLSD, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveCTS:
        RunEvent(OnReceiveCTS, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveDSR:
        RunEvent(OnReceiveDSR, notification.Flag);
        break;
    case TCommNotificationCode::ReceiveTxEmpty:
        RunEvent(OnReceiveTxEmpty);
        break;
    case TCommNotificationCode::DeviceReturned:
        ForgetDeviceWatch();  // its thread has ended after posting
        RunEvent(OnDeviceReturned);
        break;
    case TCommNotificationCode::WriteData:
        break;
    }
}

}  // namespace lecterna
