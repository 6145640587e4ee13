// libFuzzer target: arbitrary received bytes, cut into chunks and mixed with timer ticks,
// go through the poll cycle's receive path. Whatever arrives, every stand must keep a
// height within 0..99 and the parser a state within 0..8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CycleFakes.h"
#include "stands/PollCycle.h"
#include "stands/Protocol.h"

using namespace lecterna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    test::CallLog log;
    test::RecordingLink port(log);
    test::ManualTimer timer(log);
    test::RecordingDisplay display(log);
    test::RecordingTakes takes(log);
    test::ScriptedPrompt prompt;
    test::ScriptedPump pump(log);
    PollCycle cycle({port, timer, display, takes, prompt, pump, [] { return std::string("16"); }});

    // The first two bytes choose the scale and the stand count; the rest is the line.
    cycle.SetScaleFactor(static_cast<std::int8_t>(data[0]) * 37);
    cycle.SetStandsDisplayed(data[1] % 9);
    cycle.ResetPollStand();
    cycle.StartComms(false);
    log.clear();

    std::size_t at = 2;
    while (at < size) {
        const std::size_t chunk = 1 + data[at] % 23;
        const std::size_t end = at + chunk < size ? at + chunk : size;
        const std::string bytes(reinterpret_cast<const char*>(data) + at, end - at);
        cycle.Comms1ReceiveData(bytes.c_str(), static_cast<std::uint16_t>(bytes.size()));
        if ((data[at] & 0x40) != 0) cycle.QueryTimeTimer();
        at = end;
        log.clear();
        port.Frames.clear();
    }

    for (const TStandRecord& stand : cycle.Stands()) {
        if (stand.ActualHeight < 0 || stand.ActualHeight > kMaxHeight) __builtin_trap();
    }
    if (cycle.Parser().ReplyState() < 0 || cycle.Parser().ReplyState() > 8) __builtin_trap();
    const int height = DecodeReplyHeight(cycle.Parser().ReplyHeightText(), cycle.ScaleFactor());
    if (height < 0 || height > kMaxHeight) __builtin_trap();
    return 0;
}
