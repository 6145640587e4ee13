// libFuzzer target: any bytes as standlift.ini, read as at start and carried to where the
// values are used: the poll cycle (port, scale, stands shown), the main window's layout,
// the run order the run order window starts with, and the write-back at close.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "CycleFakes.h"
#include "platform/SerialDeviceName.h"
#include "rules/StandLayout.h"
#include "runorder/RunOrder.h"
#include "runorder/RunOrderEntry.h"
#include "shell/ProfileFile.h"
#include "shell/SettingLimits.h"
#include "shell/Settings.h"
#include "stands/PollCycle.h"
#include "stands/Protocol.h"
#include "text/TextCodec.h"

using namespace lecterna;

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "settings invariant broken: %s\n", what);
    std::abort();
}

bool SameGeometry(const WindowGeometry& a, const WindowGeometry& b) {
    return a.Top == b.Top && a.Left == b.Left && a.Width == b.Width && a.Height == b.Height && a.Visible == b.Visible;
}

// Every value the program carries, so a write-back that loses or changes one is seen.
// `withTexts` false leaves out the texts (file names, run order entries): a legacy code
// page file that the write-back turned into valid UTF-8 rereads its texts as UTF-8, which
// no file without a byte-order mark can avoid; its numbers still have to hold.
void RequireSame(const Settings& a, const Settings& b, bool withTexts) {
    Require(a.MainTop == b.MainTop && a.MainLeft == b.MainLeft, "main window place changed");
    Require(a.CuewiseLinkEnabled == b.CuewiseLinkEnabled, "link switch changed");
    Require(a.ScaleFactor == b.ScaleFactor, "scale factor changed");
    Require(a.StandsDisplayed == b.StandsDisplayed, "stands displayed changed");
    Require(a.ComPortNumber == b.ComPortNumber, "port number changed");
    Require(a.HandControlSerial == b.HandControlSerial, "hand control changed");
    Require(!withTexts || a.DatabaseFileName == b.DatabaseFileName, "database file name changed");
    Require(a.DatabaseFromTarget == b.DatabaseFromTarget, "database setup changed");
    Require(SameGeometry(a.DatabaseWindow, b.DatabaseWindow), "database window place changed");
    Require(a.DatabaseColumnWidths == b.DatabaseColumnWidths, "database column widths changed");
    Require(!withTexts || a.RunOrderFileName == b.RunOrderFileName, "run order file name changed");
    Require(SameGeometry(a.RunWindow, b.RunWindow), "run order window place changed");
    Require(a.RunColumn0Width == b.RunColumn0Width, "run order column width changed");
    Require(a.RunRowCount == b.RunRowCount, "run order row count changed");
    Require(a.RunOrderList.size() == b.RunOrderList.size(), "run order length changed");
    Require(!withTexts || a.RunOrderList == b.RunOrderList, "run order entries changed");
}

// Every line end (CR LF, LF, CR) as LF.
std::string WithLineFeeds(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

bool IsUpperHex(std::string_view text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) return false;
    return !text.empty();
}

void CheckPollCycle(const Settings& s) {
    test::CallLog log;
    test::RecordingLink port(log);
    test::ManualTimer timer(log);
    test::RecordingDisplay display(log);
    test::RecordingTakes takes(log);
    test::ScriptedPrompt prompt;
    test::ScriptedPump pump(log);
    PollCycle cycle({port, timer, display, takes, prompt, pump, [] { return std::string("16"); }});
    cycle.SetComPortNumber(s.ComPortNumber);
    cycle.SetScaleFactor(s.ScaleFactor);
    cycle.SetStandsDisplayed(s.StandsDisplayed);
    cycle.StartComms(false);

    // The port asked for is "COM<n>"; only n >= 1 names a device, ttyS numbered from 0.
    Require(port.CommPort == "COM" + std::to_string(s.ComPortNumber), "the cycle asked for another port");
    const std::string device = SerialDeviceName(port.CommPort, "");
    if (s.ComPortNumber >= 1)
        Require(device == "/dev/ttyS" + std::to_string(s.ComPortNumber - 1), "a port number maps to another device");
    else
        Require(device.empty(), "a port number below 1 maps to a device");

    // Whatever the stored scale, heights go out as hex counts and come back as 0..99.
    Require(cycle.StandsDisplayed() >= 1 && cycle.StandsDisplayed() <= kStandCount, "stands shown outside 1..8");
    for (int target : {0, 1, 50, kMaxHeight}) {
        const std::string payload = HeightPayload(target, cycle.ScaleFactor());
        Require(payload.size() >= 4 && IsUpperHex(payload), "a height payload is not hex counts");
        const int back = DecodeReplyHeight(payload, cycle.ScaleFactor());
        Require(back >= 0 && back <= kMaxHeight, "a height read back outside 0..99");
    }
    for (std::string_view reply : {"0000", "FFFF", "FDE8", "7FFFFFFF", "zz"}) {
        const int height = DecodeReplyHeight(reply, cycle.ScaleFactor());
        Require(height >= 0 && height <= kMaxHeight, "a reply decodes outside 0..99");
    }
}

void CheckMainLayout(const Settings& s) {
    StandLayout layout;
    layout.ArrangeMainWindow(s.StandsDisplayed);
    Require(layout.ClientWidth() > 0 && layout.ClientWidth() <= kDesignClientWidth,
            "the main window is wider than designed or empty");
    const MainControls& c = layout.Controls();
    const PixelRect& lastGlass = layout.Figure(s.StandsDisplayed - 1).Glass;
    Require(c.ActualHeightLabel.Left >= lastGlass.Left + lastGlass.Width, "the labels overlap the last stand shown");
    Require(c.ExitBtn.Left + c.ExitBtn.Width <= layout.ClientWidth(), "a button lies outside the window");
}

void CheckRunOrder(const Settings& s) {
    RunOrderState state;
    state.RunOrderList = s.RunOrderList;
    state.RunOrderPosition = state.RunOrderList.empty() ? -1 : 1;
    Require(RunOrderGridRowCount(state) == static_cast<int>(s.RunOrderList.size()) + 1,
            "grid rows are not entries + 1");
    for (const std::string& entry : s.RunOrderList) {
        Require(entry != "X", "the end marker became an entry");
        const std::optional<int> index = RunOrderPresetIndex(entry);
        Require(!index || (*index >= 0 && *index < kPresetCount), "an entry names a preset outside the table");
    }
    if (!state.RunOrderList.empty())
        Require(RunOrderTakePresetIndex(state) == RunOrderPresetIndex(state.RunOrderList.front()),
                "the take reads another preset than the first entry names");
}

// The windows use each stored number brought into what they can hold: every place and size
// in range, their sums and the grid's column total inside an int, and the value the file
// keeps while the window still shows what it was given is the file's own.
void CheckWindowLimits(const Settings& s) {
    constexpr long long kIntMax = std::numeric_limits<int>::max();
    const auto checkPlace = [](const WindowGeometry& stored) {
        const int top = UsableWindowOffset(stored.Top), left = UsableWindowOffset(stored.Left);
        const int width = UsableWindowExtent(stored.Width), height = UsableWindowExtent(stored.Height);
        Require(width >= 0 && width <= kMaxWindowExtent && height >= 0 && height <= kMaxWindowExtent,
                "a window size outside what a window can hold");
        Require(static_cast<long long>(left) + width <= kIntMax && static_cast<long long>(top) + height <= kIntMax &&
                    static_cast<long long>(left) + width >= -kIntMax &&
                    static_cast<long long>(top) + height >= -kIntMax,
                "a window's place and size overflow together");
        Require(WrittenBack(stored.Width, width, width) == stored.Width &&
                    WrittenBack(stored.Left, left, left) == stored.Left,
                "an unchanged window does not write the file's own value back");
    };
    checkPlace(s.DatabaseWindow);
    checkPlace(s.RunWindow);
    checkPlace({s.MainTop, s.MainLeft, 0, 0, true});

    long long columns = 0;
    for (const int stored : s.DatabaseColumnWidths) {
        const int usable = UsableGridColumnWidth(stored);
        Require(usable >= 0 && usable <= kMaxGridColumnWidth, "a column width outside the grid's range");
        columns += usable;
    }
    Require(columns <= kIntMax, "the database grid's columns overflow an int together");
    const int runColumn = UsableGridColumnWidth(s.RunColumn0Width);
    Require(runColumn >= 0 && runColumn <= kMaxGridColumnWidth, "the run order column outside the grid's range");

    const int rows = UsableRunGridRowCount(s.RunRowCount, s.RunOrderList.size());
    const long long ceiling =
        std::max<long long>(static_cast<long long>(s.RunOrderList.size()) + 1, kMaxSpareRunGridRows);
    Require(rows >= 1 && rows <= ceiling, "the run order grid gets more rows than it may allocate");
    if (s.RunRowCount >= 1 && s.RunRowCount <= ceiling)
        Require(rows == s.RunRowCount, "a row count in range is not used as stored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ProfileFile file = ProfileFile::FromText(text);
    const Settings loaded = LoadSettings(file, "/data/");

    CheckPollCycle(loaded);
    CheckMainLayout(loaded);
    CheckRunOrder(loaded);
    CheckWindowLimits(loaded);

    // The close writes every value back as it was read, and a second close changes nothing
    // but, perhaps, the line ends of the lines it adds: those follow the file's first line,
    // which the first close may have erased with the run order.
    ApplySettings(loaded, file);
    const std::string once = file.ToText();
    const bool sameEncoding = (DetectEncoding(text) == TextEncoding::LegacyCodePage) ==
                              (DetectEncoding(once) == TextEncoding::LegacyCodePage);
    ProfileFile reread = ProfileFile::FromText(once);
    RequireSame(loaded, LoadSettings(reread, "/data/"), sameEncoding);
    if (!sameEncoding) return 0;
    ApplySettings(loaded, reread);
    const std::string twice = reread.ToText();
    RequireSame(loaded, LoadSettings(ProfileFile::FromText(twice), "/data/"), true);
    Require(WithLineFeeds(twice) == WithLineFeeds(once), "a second write-back changed the file");
    return 0;
}
