// The setup dialog's OK over a recorded poll cycle: which port numbers restart the port and
// in what order, which are refused with the field restored, and the values applied either way.
#include "setup/SetupApply.h"

#include <gtest/gtest.h>

#include "CycleFakes.h"
#include "setup/SetupRules.h"
#include "shell/Settings.h"

namespace lecterna {
namespace {

struct OkRig {
    explicit OkRig(int comPort = 4, int stands = 6) {
        rig.cycle.SetComPortNumber(comPort);
        rig.cycle.SetStandsDisplayed(stands);
        rig.cycle.StartComms(false);
        rig.log.clear();
    }
    bool Press(const SetupChoices& choices, int saved) {
        return ApplySetupChoices(
            choices, saved,
            SetupApplyLinks{
                rig.cycle, rig.pump, rig.prompt, values,
                [this] { rig.log.push_back("window:stands " + std::to_string(rig.cycle.StandsDisplayed())); },
                [this](const std::string& text) { rig.log.push_back("field:" + text); }});
    }

    test::RecordedCycle rig;
    Settings values;
};

TEST(SetupApply, PortAndStandCountTable) {
    struct Case {
        const char* port;
        const char* stands;
        bool accepted;
        int comPort;  // afterwards
        int standsDisplayed;
    };
    const Case cases[] = {
        {"   ", "3", true, 1, 3},  {"0  ", "3", false, 4, 3}, {"1  ", "0", true, 1, 1}, {"255", "9", true, 255, 8},
        {"256", " ", false, 4, 8}, {"12a", "3", true, 1, 3},  {" 7 ", "3", true, 7, 3}, {"4  ", "3", true, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("port \"") + c.port + "\" stands \"" + c.stands + '"');
        OkRig ok;
        const bool accepted = ok.Press({true, c.port, c.stands, false, false}, /*saved=*/4);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(ok.rig.cycle.ComPortNumber(), c.comPort);
        EXPECT_EQ(ok.rig.cycle.StandsDisplayed(), c.standsDisplayed);
        EXPECT_EQ(ok.values.StandsDisplayed, c.standsDisplayed);
        const std::string window = "window:stands " + std::to_string(c.standsDisplayed);
        if (c.accepted) {
            // Stopped, waiting events run, then opened on the new number, even an unchanged one.
            const test::CallLog expected{"port:stop", "pump", "port:prepare COM" + std::to_string(c.comPort),
                                         "port:start", window};
            EXPECT_EQ(ok.rig.log, expected);
            EXPECT_TRUE(ok.rig.prompt.Errors.empty());
            EXPECT_TRUE(ok.rig.cycle.CommsOpen());
            EXPECT_EQ(ok.values.ComPortNumber, c.comPort);
        } else {
            // The field shows the number the dialog opened with; the port is left alone.
            const test::CallLog expected{"field:4", window};
            EXPECT_EQ(ok.rig.log, expected);
            EXPECT_EQ(ok.rig.prompt.Errors, std::vector<std::string>{kComPortOutOfRange});
            EXPECT_TRUE(ok.rig.port.Open);
        }
    }
}

TEST(SetupApply, APortThatCannotOpenIsReportedAndStillAccepted) {
    OkRig ok;
    ok.rig.port.StartSucceeds = false;
    EXPECT_TRUE(ok.Press({true, "9  ", "8", false, false}, 4));
    EXPECT_FALSE(ok.rig.cycle.CommsOpen());
    EXPECT_EQ(ok.rig.cycle.ComPortNumber(), 9);
    EXPECT_EQ(ok.rig.prompt.Errors, std::vector<std::string>{"Cannot open port 9"});
}

TEST(SetupApply, SwitchesAreAppliedWhetherOrNotThePortIsAccepted) {
    for (const char* port : {"2  ", "300"}) {
        SCOPED_TRACE(port);
        OkRig ok;
        ok.values.HandControlSerial = true;
        ok.values.DatabaseFromTarget = false;
        ok.values.CuewiseLinkEnabled = false;
        ok.Press({false, port, "5", true, true}, 4);
        EXPECT_FALSE(ok.values.HandControlSerial);
        EXPECT_TRUE(ok.values.DatabaseFromTarget);
        EXPECT_TRUE(ok.values.CuewiseLinkEnabled);

        ok.Press({true, port, "5", false, false}, 4);
        EXPECT_TRUE(ok.values.HandControlSerial);
        EXPECT_FALSE(ok.values.DatabaseFromTarget);
        EXPECT_FALSE(ok.values.CuewiseLinkEnabled);
    }
}

// Shrinking the stand count while a higher stand is being polled: the next query wraps to
// stand 1 instead of asking a stand no longer shown.
TEST(SetupApply, FewerStandsKeepThePollInsideTheNewCount) {
    OkRig ok(/*comPort=*/4, /*stands=*/8);
    for (int i = 0; i < 7; ++i) ok.rig.cycle.NextPollStand();
    ASSERT_EQ(ok.rig.cycle.PollStand(), 6);
    ok.Press({true, "4  ", "3", false, false}, 4);
    ok.rig.cycle.NextPollStand();
    EXPECT_EQ(ok.rig.cycle.PollStand(), 0);
}

}  // namespace
}  // namespace lecterna
