// The session shared by TComm32 and its two threads (the open port, the stop signal, the
// sink) and the reader and writer threads themselves. Private to the component.
#pragma once

#include "Comm32LineError.h"
#include "Comm32Sink.h"
#include "Comm32WriteQueue.h"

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

// What one StartComm opened. Threads hold it by shared pointer, so an abandoned thread
// never sees its descriptors closed (and their numbers reused) under it.
struct TCommSession {
    TCommSession(int commFile, std::shared_ptr<TCommSink> sink);
    ~TCommSession();
    TCommSession(const TCommSession&) = delete;
    TCommSession& operator=(const TCommSession&) = delete;

    // False when the stop signal could not be created.
    bool Valid() const { return hCloseEvent >= 0; }
    // Sets the stop signal; it stays set (manual reset).
    void SignalStop();
    bool StopSignalled() const;
    // Releases the device now. When a thread may still use the descriptor, its number is
    // kept (pointed at /dev/null) until the last holder goes away.
    void ClosePort(bool threadsMayRemain);

    bool Post(TCommNotification notification) const;
    void PostHangup() const;

    int hCommFile = -1;    // the open port
    int hCloseEvent = -1;  // eventfd, readable once stop is signalled
    std::shared_ptr<TCommSink> hComm32Window;
    std::uint64_t SinkSession = 0;
    std::atomic<std::uint32_t> ReadTimeout{150};
    std::atomic<bool> NullStrip{false};
    std::atomic<std::uint32_t> PurgeCount{0};  // bumped by PurgeTheComms
};

// A thread that runs Execute once; the owner waits for it with a bound and abandons it
// when the bound passes.
class TCommThread {
public:
    virtual ~TCommThread();
    TCommThread(const TCommThread&) = delete;
    TCommThread& operator=(const TCommThread&) = delete;

    // name: shown in /proc/<pid>/task/<tid>/comm. niceDelta: lower is more urgent; applied
    // only where the process may raise its threads' priority, otherwise skipped.
    static void Start(const std::shared_ptr<TCommThread>& thread, const char* name, int niceDelta);
    // True when the thread has ended and been joined.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Leaves a thread that would not end to finish on its own.
    void Abandon();

protected:
    explicit TCommThread(std::shared_ptr<TCommSession> session);
    virtual void Execute() = 0;

    const std::shared_ptr<TCommSession> FSession;

private:
    void Run(int niceDelta);

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FEnded;
    bool FFinished = false;
};

class TReadThread final : public TCommThread {
public:
    // Bytes per chunk: a read completes when this many are in.
    static constexpr std::size_t kChunkSize = 1024;

    explicit TReadThread(std::shared_ptr<TCommSession> session) : TCommThread(std::move(session)) {}

protected:
    void Execute() override;

private:
    bool HandleReadData(std::vector<char>& chunk);
    void TakeLineErrors();

    bool all_done = false;
    std::string rx_error_str;
    bool FCountsSupported = false;
    TLineErrorCounts FCounts;
    std::uint32_t FPurgeSeen = 0;
};

class TWriteThread final : public TCommThread {
public:
    explicit TWriteThread(std::shared_ptr<TCommSession> session);
    ~TWriteThread() override;

    // False when the queue's wake-up signal could not be created.
    bool Valid() const { return FQueueEvent >= 0; }
    // Queues a write request; false when the bounded queue refused it. Once the thread has
    // ended after a failure, requests are refused: nothing will put them on the line.
    bool Queue(std::vector<char> bytes, TWriteKind kind);
    // Drops the queue and the output buffer, and the rest of the frame being written.
    void Discard();
    TWriteQueueFigures Figures() const { return FQueue.Figures(); }

protected:
    void Execute() override;

private:
    bool HandleWriteData(const std::vector<char>& bytes);
    bool WaitWritable();

    TWriteQueue FQueue;
    int FQueueEvent = -1;
};

}  // namespace lecterna
