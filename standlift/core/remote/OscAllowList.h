// Which senders' OSC is obeyed: the [Remote] "OSC Allow" list of addresses and CIDR ranges,
// IPv4 and IPv6, and the test a sender's address meets. Pure text and bytes, no sockets, so
// every rule is tested without the network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lecterna {

struct IpAddress {
    bool V6 = false;
    std::array<std::uint8_t, 16> Bytes{};  // IPv4 in the first four

    static IpAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return IpAddress{false, {a, b, c, d}};
    }
    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Dotted IPv4 ("192.0.2.7", four decimal parts without leading zeros) or IPv6 text
// ("2001:db8::1", "::ffff:192.0.2.7"); no zone ("%eth0"), no brackets, no host names.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// An IPv6 address that carries an IPv4 one (::ffff:a.b.c.d) as that IPv4 address; any
// other address as it is.
IpAddress UnmapIpv4(const IpAddress& address);

struct IpRange {
    IpAddress Base;  // host bits cleared
    int PrefixBits = 0;
    bool Contains(const IpAddress& address) const;
    friend bool operator==(const IpRange&, const IpRange&) = default;
};

// "address" (a single host) or "address/bits".
std::optional<IpRange> ParseIpRange(std::string_view text);

class OscAllowList {
public:
    struct Parsed;
    // Comma-separated entries, blanks around them ignored. An entry that is not an address
    // or range is left out and named in Parsed::Refused, so a typing error refuses more
    // senders, never more than the operator wrote.
    static Parsed Parse(std::string_view text);

    // The sender is in one of the ranges. Senders and entries that carry an IPv4 address
    // in IPv6 form are compared as IPv4.
    bool Allows(const IpAddress& sender) const;
    const std::vector<IpRange>& Ranges() const { return FRanges; }
    bool Empty() const { return FRanges.empty(); }

private:
    std::vector<IpRange> FRanges;
};

// Where feedback goes: "host:port" with a numeric IPv4 host or "localhost". Host names are
// refused: resolving one would stall the user-interface thread that sends the feedback.
struct OscTarget {
    std::string Host;  // dotted IPv4
    int Port = 0;
    friend bool operator==(const OscTarget&, const OscTarget&) = default;
};
// The target, or why the text is none.
std::optional<OscTarget> ParseOscTarget(std::string_view text, std::string* why = nullptr);

struct OscAllowList::Parsed {
    OscAllowList List;
    std::vector<std::string> Refused;  // the entries left out, as written
};

}  // namespace lecterna
