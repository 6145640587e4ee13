// The session shared by TComm32 and its two threads on Windows (the open port, the stop
// signal, the sink), the reader and writer threads over overlapped port I/O, and the watch
// for a port that went away. Private to the component.
#pragma once

#include "Comm32LineError.h"
#include "Comm32Sink.h"
#include "Comm32WriteQueue.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lecterna {

// What one StartComm opened. Threads hold it by shared pointer, so the stop signal of an
// abandoned thread stays valid until that thread lets go of it.
struct TCommSession {
    TCommSession(HANDLE commFile, std::shared_ptr<TCommSink> sink);
    ~TCommSession();
    TCommSession(const TCommSession&) = delete;
    TCommSession& operator=(const TCommSession&) = delete;

    // False when the stop signal could not be created.
    bool Valid() const { return hCloseEvent != nullptr; }
    // Sets the stop signal; it stays set (manual reset).
    void SignalStop();
    bool StopSignalled() const;
    // Closes the port: pending I/O of any thread still running ends with an error.
    void ClosePort();

    bool Post(TCommNotification notification) const;
    void PostHangup() const;

    HANDLE hCommFile = INVALID_HANDLE_VALUE;  // the open port
    HANDLE hCloseEvent = nullptr;             // the stop signal, manual reset
    std::shared_ptr<TCommSink> hComm32Window;
    std::uint64_t SinkSession = 0;
};

// True for the errors a port I/O call gives once StopComm has closed or purged the port.
bool PortClosedError(DWORD error);

// A thread that runs Execute once at a given Windows thread priority; the owner waits for it
// with a bound and abandons it when the bound passes.
class TCommThread {
public:
    virtual ~TCommThread();
    TCommThread(const TCommThread&) = delete;
    TCommThread& operator=(const TCommThread&) = delete;

    // name: the thread's description (shown by debuggers), a literal; priority:
    // THREAD_PRIORITY_*.
    static void Start(const std::shared_ptr<TCommThread>& thread, const wchar_t* name, int priority);
    // True when the thread has ended and been joined.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Leaves a thread that would not end to finish on its own.
    void Abandon();

protected:
    explicit TCommThread(std::shared_ptr<TCommSession> session);
    virtual void Execute() = 0;
    // Posts a hang-up, once per thread.
    void Hangup();

    const std::shared_ptr<TCommSession> FSession;

private:
    void Run(const wchar_t* name, int priority);

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FEnded;
    bool FFinished = false;
    bool FHungUp = false;
};

class TReadThread final : public TCommThread {
public:
    // Bytes per read: a read completes when this many are in.
    static constexpr DWORD kChunkSize = 1024;

    explicit TReadThread(std::shared_ptr<TCommSession> session);
    ~TReadThread() override;

    // False when its two completion events could not be made.
    bool Valid() const { return FReadDone.hEvent != nullptr && FEventDone.hEvent != nullptr; }

protected:
    void Execute() override;

private:
    bool SetupReadEvent();
    bool HandleReadEvent();
    bool HandleReadData(DWORD count);
    bool SetupCommEvent();
    bool HandleCommEvent(DWORD mask);
    // Cancels what is still pending and waits for it, so that the kernel no longer writes
    // into this thread's buffers.
    void FinishPending();

    bool all_done = false;
    std::string rx_error_str;
    OVERLAPPED FReadDone{};
    OVERLAPPED FEventDone{};
    bool FReadPending = false;
    bool FEventPending = false;
    DWORD FEventMask = 0;
    char FBuffer[kChunkSize];
};

class TWriteThread final : public TCommThread {
public:
    explicit TWriteThread(std::shared_ptr<TCommSession> session);
    ~TWriteThread() override;

    // False when the queue's wake-up signal or the write completion event could not be made.
    bool Valid() const { return FQueueEvent != nullptr && FWriteDone.hEvent != nullptr; }
    // Queues a write request; false when the bounded queue refused it. Once the thread has
    // ended after a failure, requests are refused: nothing would put them on the line.
    bool Queue(std::vector<char> bytes, TWriteKind kind);
    // Drops the queue and the driver's output buffer, and the rest of the frame being written.
    void Discard();
    TWriteQueueFigures Figures() const { return FQueue.Figures(); }

protected:
    void Execute() override;

private:
    bool HandleWriteData(const std::vector<char>& bytes);

    TWriteQueue FQueue;
    HANDLE FQueueEvent = nullptr;  // auto reset: set once per queued request
    OVERLAPPED FWriteDone{};
};

// Watches, on a thread of its own, for a port's DOS device name to be there again after the
// device went away (a USB adapter pulled and plugged back). Windows announces new ports
// only to windows (WM_DEVICECHANGE), which this component has none of, so the watch asks the
// object manager for the name once a second; it opens nothing. Posts DeviceReturned once.
class TDeviceWatch {
public:
    // retryAfter: a name that is there is reported once this has passed (zero: at once); one
    // that was seen away is reported as soon as it is back. dataFolder is not used: Windows
    // names its ports itself.
    TDeviceWatch(std::string commPort, std::string dataFolder, std::shared_ptr<TCommSink> sink, std::uint64_t session,
                 std::chrono::milliseconds retryAfter);
    ~TDeviceWatch();
    TDeviceWatch(const TDeviceWatch&) = delete;
    TDeviceWatch& operator=(const TDeviceWatch&) = delete;

    bool Valid() const { return FStop != nullptr; }

    static constexpr std::chrono::milliseconds kLookInterval{1000};

private:
    void Run(std::chrono::milliseconds retryAfter);

    std::string FCommPort;
    std::shared_ptr<TCommSink> FSink;
    std::uint64_t FSession;
    HANDLE FStop = nullptr;
    std::thread FThread;
};

// True when the port's DOS device name (COMn) exists now.
bool CommDeviceNamePresent(const std::string& commPort);

}  // namespace lecterna
