// Speed of the stand protocol code alone: reply parsing in bytes per second (bare parser
// and the cycle's whole receive path) and command frames built per second. Figures only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "shell/OperatorPrompt.h"
#include "stands/EventPump.h"
#include "stands/PollCycle.h"
#include "stands/PollTimer.h"
#include "stands/Protocol.h"
#include "stands/ReplyParser.h"
#include "stands/SerialLink.h"
#include "stands/StandDisplay.h"
#include "stands/StandTakes.h"

namespace lecterna {
namespace {

// Replies of eight stands at varied heights, with the CR LF the controller sends.
std::string ReplyStream(int replies) {
    std::string stream;
    char frame[16];
    for (int i = 0; i < replies; ++i) {
        const unsigned counts = static_cast<unsigned>((i * 131) % 9400);
        std::string body(1, static_cast<char>('1' + i % 8));
        std::snprintf(frame, sizeof frame, "A%04X", counts);
        body += frame;
        AppendChecksum(body);
        stream += ":" + body + "\r\n";
    }
    return stream;
}

class CountingEvents : public ReplyEvents {
public:
    void HeightReportComplete() override { ++Reports; }
    void NoHeightAnswer() override { ++Reports; }
    long Reports = 0;
};

void BM_ParseReplyChar(benchmark::State& state) {
    const std::string stream = ReplyStream(4096);
    CountingEvents events;
    ReplyParser parser(events);
    for (auto _ : state) {
        for (const char c : stream) parser.ParseReplyChar(c);
        benchmark::DoNotOptimize(events.Reports);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ParseReplyChar);

// Quiet links: the cost measured is the cycle's own. The tests' recording fakes would add
// a log entry per call and keep every frame, which is what this must not measure.
class NullLink : public SerialLink {
public:
    void PrepareLine(const std::string&) override {}
    bool StartComm() override { return true; }
    void StopComm() override {}
    bool WriteCommData(const char*, std::uint16_t size) override {
        Bytes += size;
        return true;
    }
    long Bytes = 0;
};
class NullTimer : public PollTimer {
public:
    void Stop() override {}
    void Start() override {}
};
class NullDisplay : public StandDisplay {
public:
    void ShowTarget(int) override {}
    void ShowActualHeights() override {}
    void ShowOnlineState(int) override {}
    void ShowTargetsReset() override {}
    void SetCurrentSpeaker(const std::string&) override {}
    void ShowDiagnostic(int, const std::string&) override {}
};
class NullTakes : public StandTakes {
public:
    void ExecuteDatabaseTake(bool) override {}
    void ExecuteRunOrderTake() override {}
};
class NullPrompt : public OperatorPrompt {
public:
    bool Confirm(const std::string&) override { return false; }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowError(const std::string&) override {}
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
};
class NullPump : public EventPump {
public:
    void ProcessWaitingEvents() override {}
};

// One reply per chunk, as the port's 20 ms read interval groups them: parse, apply, redraw
// notices and the next query frame.
void BM_Comms1ReceiveData(benchmark::State& state) {
    NullLink port;
    NullTimer timer;
    NullDisplay display;
    NullTakes takes;
    NullPrompt prompt;
    NullPump pump;
    PollCycle cycle({port, timer, display, takes, prompt, pump, [] { return std::string(); }});
    cycle.ResetPollStand();
    cycle.StartComms(false);
    const std::string stream = ReplyStream(64);
    const std::size_t frameSize = 11;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += frameSize) {
            const std::string chunk = stream.substr(at, frameSize);
            cycle.Comms1ReceiveData(chunk.c_str(), static_cast<std::uint16_t>(chunk.size()));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(state.iterations() * 64);
    benchmark::DoNotOptimize(port.Bytes);
}
BENCHMARK(BM_Comms1ReceiveData);

void BM_BuildHeightFrame(benchmark::State& state) {
    int target = 0;
    for (auto _ : state) {
        std::string frame = BuildHeightFrame(1 + target % 8, target % 100, 94);
        benchmark::DoNotOptimize(frame);
        ++target;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildHeightFrame);

void BM_BuildQueryFrame(benchmark::State& state) {
    int number = 0;
    for (auto _ : state) {
        std::string frame = BuildQueryFrame(1 + number++ % 8);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildQueryFrame);

void BM_DecodeReplyHeight(benchmark::State& state) {
    const char* const texts[] = {"125C", "FDE8", "2500", "00EB", "12G4", "0000", "245A", "FFFF"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeReplyHeight(texts[i++ & 7], 94));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeReplyHeight);

}  // namespace
}  // namespace lecterna
