// The OSC allow-list: address and range text of both families, what a list lets in, and that
// a mistyped entry refuses more senders rather than more.
#include "remote/OscAllowList.h"

#include <gtest/gtest.h>

#include <string>

namespace lecterna {
namespace {

IpAddress Addr(const std::string& text) {
    const auto a = ParseIpAddress(text);
    EXPECT_TRUE(a.has_value()) << text;
    return a.value_or(IpAddress{});
}

TEST(OscAddressTest, ParsesBothFamiliesAndRefusesWhatIsNoAddress) {
    EXPECT_EQ(Addr("192.0.2.7"), IpAddress::V4(192, 0, 2, 7));
    EXPECT_EQ(Addr("0.0.0.0"), IpAddress::V4(0, 0, 0, 0));
    IpAddress loop6{true, {}};
    loop6.Bytes[15] = 1;
    EXPECT_EQ(Addr("::1"), loop6);
    EXPECT_EQ(Addr("0:0:0:0:0:0:0:1"), loop6);
    IpAddress doc{true, {0x20, 0x01, 0x0d, 0xb8}};
    doc.Bytes[14] = 0xab;
    doc.Bytes[15] = 0xcd;
    EXPECT_EQ(Addr("2001:DB8::abcd"), doc);
    EXPECT_EQ(Addr("2001:db8:0:0:0:0:0:abcd"), doc);
    IpAddress mapped{true, {}};
    mapped.Bytes[10] = mapped.Bytes[11] = 0xff;
    mapped.Bytes[12] = 127;
    mapped.Bytes[15] = 1;
    EXPECT_EQ(Addr("::ffff:127.0.0.1"), mapped);
    EXPECT_EQ(UnmapIpv4(mapped), IpAddress::V4(127, 0, 0, 1));
    EXPECT_EQ(UnmapIpv4(loop6), loop6);

    for (const char* bad : {"",          "1.2.3",    "1.2.3.4.5", "256.1.1.1",        "01.2.3.4",          "1.2.3.-4",
                            "1..3.4",    " 1.2.3.4", "localhost", "1:2:3:4:5:6:7",    "1:2:3:4:5:6:7:8:9", "1::2::3",
                            ":::",       "12345::",  "::g",       "1:2:3:4:5:6:7::8", "fe80::1%eth0",      "[::1]",
                            "1.2.3.4::", "::1.2.3",  "1:"})
        EXPECT_FALSE(ParseIpAddress(bad).has_value()) << bad;
}

TEST(OscAllowListTest, SendersAgainstListsOfAddressesAndRanges) {
    struct Case {
        const char* List;
        const char* Sender;
        bool Allowed;
    };
    const Case cases[] = {
        // The default: 127.0.0.1 and nothing else, not even the rest of 127/8 or ::1.
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1", "::1", false},
        {"127.0.0.1", "::ffff:127.0.0.1", true},  // IPv4 as a dual-stack socket reports it
        {"127.0.0.1", "192.0.2.1", false},
        // Ranges and their edges.
        {"10.0.0.0/8", "10.255.255.255", true},
        {"10.0.0.0/8", "11.0.0.0", false},
        {"192.168.1.0/24", "192.168.1.77", true},
        {"192.168.1.0/24", "192.168.2.77", false},
        {"192.168.1.77/24", "192.168.1.1", true},  // host bits of an entry are ignored
        {"192.0.2.7/32", "192.0.2.7", true},
        {"192.0.2.7/32", "192.0.2.6", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"0.0.0.0/0", "2001:db8::1", false},  // every IPv4 sender is not every sender
        {"172.16.0.0/12", "172.31.0.1", true},
        {"172.16.0.0/12", "172.32.0.1", false},
        // Lists: blanks and empty entries are ignored; any entry lets a sender in.
        {" 127.0.0.1 , 192.168.1.0/24,,", "192.168.1.9", true},
        {"192.168.1.0/24, 127.0.0.1", "127.0.0.1", true},
        {"", "127.0.0.1", false},
        // IPv6.
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"fe80::/10", "febf::1", true},
        {"fe80::/10", "fec0::1", false},
        {"::/0", "2001:db8::1", true},
        {"::/0", "10.0.0.1", false},
        // An IPv4 range written in IPv6 form is the IPv4 range.
        {"::ffff:10.0.0.0/104", "10.1.2.3", true},
        {"::ffff:10.0.0.0/104", "11.1.2.3", false},
        // A mistyped entry is left out, the rest still count.
        {"127.0.0.1, 192.168.1.0/33", "192.168.1.1", false},
        {"127.0.0.1, 192.168.1.0/33", "127.0.0.1", true},
        {"10.0.0.0/8x", "10.0.0.1", false},
        {"10.0.0.0/", "10.0.0.1", false},
        {"10.0.0.0/-1", "10.0.0.1", false},
        {"2001:db8::/129", "2001:db8::1", false},
    };
    for (const Case& c : cases) {
        const OscAllowList list = OscAllowList::Parse(c.List).List;
        EXPECT_EQ(list.Allows(Addr(c.Sender)), c.Allowed) << '"' << c.List << "\" for " << c.Sender;
    }
}

TEST(OscAllowListTest, NamesTheEntriesItLeftOut) {
    const OscAllowList::Parsed parsed = OscAllowList::Parse("127.0.0.1, stage-pc, 10.0.0.0/40 ,::1");
    EXPECT_EQ(parsed.List.Ranges().size(), 2u);
    EXPECT_EQ(parsed.Refused, (std::vector<std::string>{"stage-pc", "10.0.0.0/40"}));
    EXPECT_TRUE(OscAllowList::Parse(" , ").List.Empty());
    EXPECT_TRUE(OscAllowList::Parse(" , ").Refused.empty());
}

TEST(OscTargetTest, NumericIpv4AndLocalhostWithAPort) {
    EXPECT_EQ(ParseOscTarget("192.0.2.7:9000"), (OscTarget{"192.0.2.7", 9000}));
    EXPECT_EQ(ParseOscTarget(" localhost:53000 "), (OscTarget{"127.0.0.1", 53000}));
    for (const char* bad : {"", "192.0.2.7", "192.0.2.7:", "192.0.2.7:0", "192.0.2.7:65536", "192.0.2.7:9x",
                            "desk.local:9000", "[::1]:9000", "::1:9000", ":9000"}) {
        std::string why;
        EXPECT_FALSE(ParseOscTarget(bad, &why).has_value()) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

}  // namespace
}  // namespace lecterna
