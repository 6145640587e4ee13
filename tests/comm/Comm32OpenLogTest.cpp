// Why a port did not open reaches the log once, in the words an administrator acts on
// (permission, busy, missing), over real pseudo-terminals; the low-latency request that a
// pseudo-terminal refuses is a debug note that does not keep the port from opening.
#include "Comm32.h"
#include "CommTestSupport.h"
#include "shell/CoreLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "AsNobody.h"

namespace lecterna {
namespace {

using namespace testing;

struct LoggedLine {
    CoreLogArea Area;
    CoreLogLevel Level;
    std::string Text;
};

// Collects every core log line with its area and level while it lives.
class LogCapture {
public:
    LogCapture()
        : FOldLine(SetCoreLogSink({})),
          FOldArea(SetCoreLogAreaSink([this](CoreLogArea area, CoreLogLevel level, const std::string& text) {
              Lines.push_back({area, level, text});
          })) {}
    ~LogCapture() {
        SetCoreLogAreaSink(FOldArea);
        SetCoreLogSink(FOldLine);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> Warnings() const {
        std::vector<LoggedLine> out;
        for (const LoggedLine& line : Lines)
            if (line.Level == CoreLogLevel::Warning) out.push_back(line);
        return out;
    }

    std::vector<LoggedLine> Lines;

private:
    CoreLogSink FOldLine;
    CoreLogAreaSink FOldArea;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Comm32OpenLog, AMissingDeviceIsLoggedOnceAsMissing) {
    LogCapture log;
    TComm32 comm;
    comm.SetCommPort("/nonexistent/ttyLecterna0");
    EXPECT_FALSE(comm.StartComm());
    EXPECT_FALSE(comm.StartComm());  // the same cause again: not logged again

    const auto warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Area, CoreLogArea::Serial);
    EXPECT_TRUE(Contains(warnings[0].Text, "/nonexistent/ttyLecterna0")) << warnings[0].Text;
    EXPECT_TRUE(Contains(warnings[0].Text, "missing")) << warnings[0].Text;
}

TEST(Comm32OpenLog, APortHeldByAnotherComponentIsLoggedAsBusyAndAgainAfterItOpened) {
    PtyPair pty;
    TComm32 holder;
    holder.SetCommPort(pty.SlavePath);
    ASSERT_TRUE(holder.StartComm());

    LogCapture log;
    TComm32 comm;
    comm.SetCommPort(pty.SlavePath);
    EXPECT_FALSE(comm.StartComm());
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_TRUE(Contains(log.Warnings()[0].Text, "busy")) << log.Warnings()[0].Text;
    EXPECT_TRUE(Contains(log.Warnings()[0].Text, pty.SlavePath)) << log.Warnings()[0].Text;

    // Once the port has opened, the same refusal is news again.
    holder.StopComm();
    ASSERT_TRUE(comm.StartComm());
    comm.StopComm();
    ASSERT_TRUE(holder.StartComm());
    EXPECT_FALSE(comm.StartComm());
    EXPECT_EQ(log.Warnings().size(), 2u);
}

TEST(Comm32OpenLog, APortTheOperatorMayNotOpenIsLoggedAsPermissionDenied) {
    PtyPair pty;
    // Nobody may open it; root may all the same, so the start runs as the user nobody.
    ASSERT_EQ(::chmod(pty.SlavePath.c_str(), 0), 0);
    const std::string path = pty.SlavePath;
    const int result = test::RunAsNobody([&] {
        std::string logged;
        SetCoreLogSink([&](const std::string& line) { logged += line + "\n"; });
        TComm32 comm;
        comm.SetCommPort(path);
        if (comm.StartComm()) return 1;
        if (!Contains(logged, "permission denied") || !Contains(logged, path)) return 2;
        return 0;
    });
    if (result == test::kAsNobodySetupFailed) GTEST_SKIP() << "cannot become the user nobody";
    EXPECT_EQ(result, 0) << (result == 1 ? "the port opened" : "the log does not name the permission cause");
}

TEST(Comm32OpenLog, ARefusedLowLatencyRequestIsADebugNoteAndThePortOpens) {
    PtyPair pty;
    LogCapture log;
    TComm32 comm;
    comm.SetCommPort(pty.SlavePath);
    ASSERT_TRUE(comm.StartComm());
    EXPECT_TRUE(log.Warnings().empty()) << log.Warnings()[0].Text;
    ASSERT_FALSE(log.Lines.empty()) << "a pseudo-terminal has no low-latency setting, and that is not noted";
    EXPECT_EQ(log.Lines[0].Level, CoreLogLevel::Debug);
    EXPECT_EQ(log.Lines[0].Area, CoreLogArea::Serial);
    EXPECT_TRUE(Contains(log.Lines[0].Text, "low-latency") || Contains(log.Lines[0].Text, "low latency"))
        << log.Lines[0].Text;

    ASSERT_TRUE(comm.WriteCommData("ok", 2));
    EXPECT_EQ(ReadBytes(pty.Master, 2), "ok");
}

}  // namespace
}  // namespace lecterna
