// Address text by hand rather than inet_pton: the same rules on every platform, and no
// locale or resolver behind them.
#include "remote/OscAllowList.h"

#include <charconv>

namespace lecterna {
namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Only spaces and tabs are stripped, from both ends; any other blank character stays and makes the
// entry fail to parse.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Takes one to three digits, so from_chars can never overflow an int, then caps the value at
// `max`: "0" passes, "256" fails for an IPv4 part.
std::optional<int> Decimal(std::string_view text, int max) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    if (text.size() > 1 && text.front() == '0') return std::nullopt;  // no octal look-alikes
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;  // from_chars would take a sign
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 4>> ParseV4(std::string_view text) {
    std::array<std::uint8_t, 4> out{};
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const std::string_view piece = part < 3 ? text.substr(0, dot) : text;
        // The first three parts need a dot after them, and the last must have none left: "1.2.3"
        // fails at part 2 (no dot), and "1.2.3.4.5" fails at part 3 (a dot left over).
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        const std::optional<int> value = Decimal(piece, 255);
        if (!value) return std::nullopt;
        out[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(*value);
        if (part < 3) text.remove_prefix(dot + 1);
    }
    return out;
}

// At most four hex digits, so the value always fits 16 bits; the digit check also keeps a sign
// away from from_chars.
std::optional<std::uint16_t> Hex16(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Groups of one side of "::" (or of the whole text without one); a dotted IPv4 tail counts
// as two groups and is allowed only where `tailAllowed`.
std::optional<std::vector<std::uint16_t>> Groups(std::string_view text, bool tailAllowed) {
    std::vector<std::uint16_t> groups;
    // An empty side gives no groups, which is how "::1" and "1::" pass; an empty piece between
    // single colons, as in "1:" or the "2:" of "1::2:", still fails in Hex16.
    if (text.empty()) return groups;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        // Only the last piece may be dotted, and only on the side that ends the address; a dotted
        // piece anywhere else fails as hex.
        if (colon == std::string_view::npos && tailAllowed && piece.find('.') != std::string_view::npos) {
            const auto v4 = ParseV4(piece);
            if (!v4) return std::nullopt;
            groups.push_back(static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]));
            groups.push_back(static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]));
            return groups;
        }
        const auto group = Hex16(piece);
        if (!group) return std::nullopt;
        groups.push_back(*group);
        if (groups.size() > 8) return std::nullopt;
        if (colon == std::string_view::npos) return groups;
        text.remove_prefix(colon + 1);
    }
}

std::optional<std::array<std::uint8_t, 16>> ParseV6(std::string_view text) {
    const std::size_t gap = text.find("::");
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    if (gap == std::string_view::npos) {
        auto all = Groups(text, true);
        if (!all || all->size() != 8) return std::nullopt;
        head = std::move(*all);
    } else {
        // A second "::" is refused; ":::" counts as one, because the search from gap+1 finds the
        // overlapping pair.
        if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
        auto before = Groups(text.substr(0, gap), false);
        auto after = Groups(text.substr(gap + 2), true);
        // "::" stands for at least one group of zeros.
        if (!before || !after || before->size() + after->size() > 7) return std::nullopt;
        head = std::move(*before);
        tail = std::move(*after);
    }
    // out starts all zero, so the bytes between head and tail are the zero groups that "::" stands
    // for.
    std::array<std::uint8_t, 16> out{};
    std::size_t i = 0;
    for (const std::uint16_t g : head) {
        out[i++] = static_cast<std::uint8_t>(g >> 8);
        out[i++] = static_cast<std::uint8_t>(g & 0xff);
    }
    // The tail is packed against the end: for "2001:db8::1" the head fills bytes 0 to 3 and the
    // one tail group fills bytes 14 and 15.
    i = 16 - tail.size() * 2;
    for (const std::uint16_t g : tail) {
        out[i++] = static_cast<std::uint8_t>(g >> 8);
        out[i++] = static_cast<std::uint8_t>(g & 0xff);
    }
    return out;
}

// True only for an IPv6 address whose first twelve bytes equal kMappedPrefix; bytes 12 to 15 then
// hold the IPv4 address.
bool IsMapped(const IpAddress& a) {
    if (!a.V6) return false;
    for (std::size_t i = 0; i < kMappedPrefix.size(); ++i)
        if (a.Bytes[i] != kMappedPrefix[i]) return false;
    return true;
}

IpAddress Masked(IpAddress a, int bits) {
    const int width = a.V6 ? 128 : 32;
    for (int bit = bits; bit < width; ++bit)
        a.Bytes[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
    return a;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    // Any colon makes the text IPv6; without one it must be dotted IPv4.
    if (text.find(':') == std::string_view::npos) {
        const auto v4 = ParseV4(text);
        if (!v4) return std::nullopt;
        return IpAddress::V4((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
    }
    const auto v6 = ParseV6(text);
    if (!v6) return std::nullopt;
    return IpAddress{true, *v6};
}

IpAddress UnmapIpv4(const IpAddress& address) {
    if (!IsMapped(address)) return address;
    return IpAddress::V4(address.Bytes[12], address.Bytes[13], address.Bytes[14], address.Bytes[15]);
}

bool IpRange::Contains(const IpAddress& address) const {
    // The sender is unmapped first so that a mapped sender meets IPv4 ranges; a range of the other
    // family never contains it.
    const IpAddress a = UnmapIpv4(address);
    return a.V6 == Base.V6 && Masked(a, PrefixBits) == Base;
}

std::optional<IpRange> ParseIpRange(std::string_view text) {
    const std::size_t slash = text.find('/');
    const auto address = ParseIpAddress(text.substr(0, slash));
    if (!address) return std::nullopt;
    // Without "/bits" the range is the single host: 32 bits for IPv4, 128 for IPv6.
    const int width = address->V6 ? 128 : 32;
    int bits = width;
    if (slash != std::string_view::npos) {
        const auto value = Decimal(text.substr(slash + 1), width);
        if (!value) return std::nullopt;
        bits = *value;
    }
    IpAddress base = *address;
    // ::ffff:a.b.c.d/n is the IPv4 range a.b.c.d/(n-96), which is how senders are compared.
    if (IsMapped(base) && bits >= 96) {
        base = UnmapIpv4(base);
        bits -= 96;
    }
    // The base is stored masked, so Contains can compare a masked sender by plain equality.
    return IpRange{Masked(base, bits), bits};
}

std::optional<OscTarget> ParseOscTarget(std::string_view text, std::string* why) {
    auto refuse = [why](const char* reason) -> std::optional<OscTarget> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    text = Trim(text);
    // The last colon splits host from port, so an IPv6 host keeps its own colons and reaches the
    // IPv6 refusal below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return refuse("no \":port\"");
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    int port = 0;
    // Digits only, so a sign or a blank is refused before from_chars; an empty port passes this
    // loop and is refused by the empty test, and an overlong one by from_chars' range error.
    for (const char c : portText)
        if (c < '0' || c > '9') return refuse("the port is not 1 to 65535");
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port < 1 ||
        port > 65535)
        return refuse("the port is not 1 to 65535");
    // The stored host is the text as written, after this one substitution.
    if (host == "localhost") host = "127.0.0.1";
    const auto address = ParseIpAddress(host);
    if (!address) return refuse("the host is not an IPv4 address (names are not looked up)");
    if (address->V6) return refuse("IPv6 targets are not supported");
    return OscTarget{std::string(host), port};
}

OscAllowList::Parsed OscAllowList::Parse(std::string_view text) {
    Parsed parsed;
    while (true) {
        // Empty entries, as in "a,,b" or after a trailing comma, are skipped without being named
        // as refused.
        const std::size_t comma = text.find(',');
        const std::string_view entry = Trim(text.substr(0, comma));
        if (!entry.empty()) {
            if (const auto range = ParseIpRange(entry))
                parsed.List.FRanges.push_back(*range);
            else
                parsed.Refused.emplace_back(entry);
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parsed;
}

// A linear search that stops at the first range containing the sender; an empty list allows no
// sender at all.
bool OscAllowList::Allows(const IpAddress& sender) const {
    for (const IpRange& range : FRanges)
        if (range.Contains(sender)) return true;
    return false;
}

}  // namespace lecterna
