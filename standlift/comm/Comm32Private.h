// Private to TComm32: the state one started port shares with its reader and writer threads,
// and the threads themselves, declared once for both platforms. Comm32.cpp writes the
// component's start, stop, error and log paths once over them; posix/ and win/ hold only the
// device I/O: the open device and its stop signal (TCommDevice), what each thread does with
// it (TReadThread::TIo, TWriteThread::TIo), the line settings and the device watch.
#pragma once

#include "Comm32.h"
#include "Comm32Sink.h"
#include "Comm32WriteQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lecterna {

// The platform's open port and stop signal (a descriptor and an eventfd; a handle opened
// for overlapped I/O and a manual-reset event).
struct TCommDevice;
// Frees a TCommDevice where its type is known (the platform's file); the session closes it first.
struct TCommDeviceDelete {
    void operator()(TCommDevice* device) const;
};
using TCommDevicePtr = std::unique_ptr<TCommDevice, TCommDeviceDelete>;

// What one StartComm opened. Threads hold it by shared pointer, so an abandoned thread
// never sees the port's handle closed (and reused) under it or its stop signal go away.
struct TCommSession {
    TCommSession(TCommDevicePtr device, std::shared_ptr<TCommSink> sink);
    ~TCommSession();
    TCommSession(const TCommSession&) = delete;
    TCommSession& operator=(const TCommSession&) = delete;

    // False when the stop signal could not be created.
    bool Valid() const;
    // Sets the stop signal; it stays set (manual reset).
    void SignalStop();
    bool StopSignalled() const;
    // Releases the device now. threadsMayRemain: a thread that would not stop may still
    // use the port; the platform keeps that safe (POSIX keeps the descriptor's number
    // pointed at /dev/null; on Windows the thread's pending I/O ends with an error).
    void ClosePort(bool threadsMayRemain);
    // Empties what the driver holds for reading, or for writing, ending a transfer under way.
    void FlushInput();
    void FlushOutput();

    bool Post(TCommNotification notification) const;
    void PostHangup() const;

    const TCommDevicePtr Io;
    std::shared_ptr<TCommSink> hComm32Window;
    std::uint64_t SinkSession = 0;
    std::atomic<std::uint32_t> ReadTimeout{150};
    std::atomic<bool> NullStrip{false};
    std::atomic<std::uint32_t> PurgeCount{0};  // bumped by PurgeTheComms
};

// The device I/O of a start, one per platform.
// Opens a serial device for the component's exclusive use; null, with the operator's
// reading of why in `cause`, when it is not a serial line or cannot be had.
TCommDevicePtr OpenCommDevice(const std::string& path, std::string& cause);
// Puts an open port into the mode the component reads and writes it in (raw bytes on
// POSIX; the port's own mode on Windows); false with the cause.
bool PrepareCommDevice(TCommDevice& device, std::string& cause);
// The system's words for the last failed call on this thread.
std::string LastCommErrorText();
// Creates the comms log file anew, kept open while the port is; null when it cannot be made.
std::shared_ptr<void> OpenCommLogFile(const std::string& path);

// How urgent a port thread is: the reader a step above the writer, both above the rest of
// the process where the system lets the process raise them.
enum class TCommThreadRank { Reader, Writer };

// A thread that runs Execute once; the owner waits for it with a bound and abandons it
// when the bound passes.
class TCommThread {
public:
    virtual ~TCommThread();
    TCommThread(const TCommThread&) = delete;
    TCommThread& operator=(const TCommThread&) = delete;

    // name: a literal, shown by the system's tools (/proc/<pid>/task/<tid>/comm; debuggers).
    static void Start(const std::shared_ptr<TCommThread>& thread, const char* name, TCommThreadRank rank);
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
    void Run(const char* name, TCommThreadRank rank);

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FEnded;
    bool FFinished = false;
    bool FHungUp = false;
};

// The platform's side of starting a port thread: naming it from the starting thread (so the
// name is there once StartComm returns), and ranking it from inside.
void NameCommThread(std::thread& thread, const char* name);
void EnterCommThread(const char* name, TCommThreadRank rank);

class TReadThread final : public TCommThread {
public:
    // Bytes per chunk: a read completes when this many are in.
    static constexpr std::size_t kChunkSize = 1024;

    explicit TReadThread(std::shared_ptr<TCommSession> session);
    ~TReadThread() override;

    // False when what the platform's reads need (completion events) could not be made.
    bool Valid() const;

protected:
    void Execute() override;

private:
    struct TIo;  // the platform's reading, with its buffers and line error state
    std::unique_ptr<TIo> FIo;
};

class TWriteThread final : public TCommThread {
public:
    explicit TWriteThread(std::shared_ptr<TCommSession> session);
    ~TWriteThread() override;

    // False when the queue's wake-up signal (or the write's completion event) could not be made.
    bool Valid() const;
    // Queues a write request; false when the bounded queue refused it. Once the thread has
    // ended after a failure, requests are refused: nothing will put them on the line.
    bool Queue(std::vector<char> bytes, TWriteKind kind);
    // Drops the queue and the driver's output buffer, and the rest of the frame being written.
    void Discard();
    TWriteQueueFigures Figures() const { return FQueue.Figures(); }

protected:
    void Execute() override;

private:
    struct TIo;  // the platform's writing and its wake-up signal
    // Wakes the thread for a queued request.
    void Wake();

    TWriteQueue FQueue;
    std::unique_ptr<TIo> FIo;
};

}  // namespace lecterna
