/*
 * Reads the IPv4 addresses of this machine's interfaces with getifaddrs and its host name with
 * gethostname.
 */
#include "LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace lecterna {

std::vector<std::string> LocalIpv4Addresses() {
    std::vector<std::string> addresses;
    std::vector<std::string> loopback;
    ifaddrs* list = nullptr;
    // When listing fails, the loopback address alone comes back, so callers always get at least
    // one address.
    if (::getifaddrs(&list) != 0) return {"127.0.0.1"};
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs can give entries without an address; those, non-IPv4 entries and interfaces
        // that are down are skipped.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_UP) == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        ((a->ifa_flags & IFF_LOOPBACK) != 0 ? loopback : addresses).emplace_back(text);
    }
    ::freeifaddrs(list);
    // Loopback addresses go after all the others, so the first entry is an outside address
    // whenever one exists.
    addresses.insert(addresses.end(), loopback.begin(), loopback.end());
    if (addresses.empty()) addresses.emplace_back("127.0.0.1");
    return addresses;
}

std::string LocalHostName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
    // even if it is cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace lecterna
