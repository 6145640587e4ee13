// The one notification a line-event mask turns into: the order of the checks, the error text,
// the modem line states, and what a failed query does.
#include "Comm32LineEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace lecterna {
namespace {

using Code = TCommNotificationCode;

// A port whose error flags and modem status are fixed; counts the queries made.
struct FakePort {
    // Errors and Modem are what the queries report. The Readable flags make a query report
    // failure, and the counters let a test see which queries ran.
    std::uint32_t Errors = 0;
    std::uint32_t Modem = 0;
    bool ErrorsReadable = true;
    bool ModemReadable = true;
    int ErrorQueries = 0;
    int ModemQueries = 0;

    // The lambdas capture this, so the port must outlive the queries they return.
    TLineEventQueries Queries() {
        TLineEventQueries queries;
        queries.ClearErrors = [this](std::uint32_t& flags) {
            ++ErrorQueries;
            flags = Errors;
            return ErrorsReadable;
        };
        queries.ModemStatus = [this](std::uint32_t& status) {
            ++ModemQueries;
            status = Modem;
            return ModemReadable;
        };
        return queries;
    }
};

// Name becomes the gtest case name, so it must be a valid identifier. Flag is whether the reported
// modem line must read as on.
struct MaskCase {
    const char* Name;
    std::uint32_t Mask;
    std::uint32_t Modem;
    Code Expected;
    bool Flag;
};

class FirstLineEvent : public ::testing::TestWithParam<MaskCase> {};

// Several mask bits are set, and only the first in check order is reported: ring, then transmit
// empty, then carrier, then CTS, then DSR. The flag comes from the modem status bit of the
// reported line only. In CarrierGone, CTS and DSR are on but carrier is off, so the flag is false.
TEST_P(FirstLineEvent, OnlyTheFirstMatchIsReported) {
    FakePort port;
    port.Modem = GetParam().Modem;
    const auto notification = LineEventNotification(GetParam().Mask, port.Queries());
    ASSERT_TRUE(notification.has_value());
    EXPECT_EQ(notification->Code, GetParam().Expected);
    EXPECT_EQ(notification->Flag, GetParam().Flag);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FirstLineEvent,
    ::testing::Values(
        MaskCase{"RingAlone", kCommEventRing, 0, Code::ReceiveRing, false},
        MaskCase{"RingBeforeCts", kCommEventRing | kCommEventCts, kModemCtsOn, Code::ReceiveRing, false},
        MaskCase{"TxEmptyBeforeCarrier", kCommEventTxEmpty | kCommEventRlsd, kModemRlsdOn, Code::ReceiveTxEmpty, false},
        MaskCase{"CarrierPresent", kCommEventRlsd, kModemRlsdOn, Code::ReceiveRLSD, true},
        MaskCase{"CarrierGone", kCommEventRlsd, kModemCtsOn | kModemDsrOn, Code::ReceiveRLSD, false},
        MaskCase{"CarrierBeforeCts", kCommEventRlsd | kCommEventCts, kModemCtsOn, Code::ReceiveRLSD, false},
        MaskCase{"CtsOn", kCommEventCts, kModemCtsOn, Code::ReceiveCTS, true},
        MaskCase{"CtsBeforeDsr", kCommEventCts | kCommEventDsr, kModemDsrOn, Code::ReceiveCTS, false},
        MaskCase{"DsrOn", kCommEventDsr, kModemDsrOn, Code::ReceiveDSR, true},
        MaskCase{"DsrOff", kCommEventDsr, kModemRingOn, Code::ReceiveDSR, false}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.Name; });

// The error bit is checked ahead of ring and CTS. It takes one error query and no modem query, and
// it reports Errors = 12 as FRAMING and PARITY.
TEST(LineEventError, FramingAndParityMakeOneErrorWithTheirText) {
    FakePort port;
    port.Errors = 12;
    const auto notification = LineEventNotification(kCommEventError | kCommEventRing | kCommEventCts, port.Queries());
    ASSERT_TRUE(notification.has_value());
    EXPECT_EQ(notification->Code, Code::ReceiveError);
    const std::string text = "RX Error: FRAMING and PARITY: EvtMask = 12";
    EXPECT_EQ(std::string(notification->Buffer.data(), notification->Length), text);
    // Buffer holds the text plus a closing NUL, and Length leaves that NUL out.
    ASSERT_EQ(notification->Buffer.size(), text.size() + 1);
    EXPECT_EQ(notification->Buffer.back(), '\0');
    EXPECT_EQ(port.ErrorQueries, 1);
    EXPECT_EQ(port.ModemQueries, 0);
}

// An error event with no flags set still yields a notification.
TEST(LineEventError, ZeroFlagsReportNullError) {
    FakePort port;
    const auto notification = LineEventNotification(kCommEventError, port.Queries());
    ASSERT_TRUE(notification.has_value());
    EXPECT_EQ(std::string(notification->Buffer.data(), notification->Length), "RX Error: NULL Error: EvtMask = 0");
}

// A failed error read ends the check with nothing: the ring bit set beside it is not reported
// instead.
TEST(LineEventError, UnreadableFlagsReportNothingNotTheNextEvent) {
    FakePort port;
    port.ErrorsReadable = false;
    EXPECT_FALSE(LineEventNotification(kCommEventError | kCommEventRing, port.Queries()).has_value());
}

// A failed modem read for the carrier moves on to CTS and then DSR, making three queries in all,
// and then reports nothing.
TEST(LineEventModem, UnreadableStatusMovesOnToTheNextLineThenGivesUp) {
    FakePort port;
    port.ModemReadable = false;
    EXPECT_FALSE(LineEventNotification(kCommEventRlsd | kCommEventCts | kCommEventDsr, port.Queries()).has_value());
    EXPECT_EQ(port.ModemQueries, 3);
}

TEST(LineEventMask, NothingWatchedReportsNothing) {
    FakePort port;
    // Received characters (0x0001) and the flag character (0x0002) are no line events here.
    EXPECT_FALSE(LineEventNotification(0, port.Queries()).has_value());
    EXPECT_FALSE(LineEventNotification(0x0003, port.Queries()).has_value());
    // Neither query runs when the mask holds no line event.
    EXPECT_EQ(port.ErrorQueries + port.ModemQueries, 0);
}

}  // namespace
}  // namespace lecterna
