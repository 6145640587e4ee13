// A peer as the limits, the allow-list and the log know it: an IPv4 client of a dual-stack
// socket (::ffff:a.b.c.d) as plain IPv4.
#pragma once

#include <boost/asio/ip/address.hpp>

namespace lecterna {

inline boost::asio::ip::address Unmapped(const boost::asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return address;
}

}  // namespace lecterna
