// This machine's own addresses and name, as the remote's page addresses and its Host check
// need them: the platform's interface list (getifaddrs, GetAdaptersAddresses), no resolver,
// so nothing here waits on the network.
#pragma once

#include <string>
#include <vector>

namespace lecterna {

// The IPv4 addresses of the interfaces that are up, loopback last.
std::vector<std::string> LocalIpv4Addresses();

// The machine's host name; empty when it cannot be told.
std::string LocalHostName();

}  // namespace lecterna
