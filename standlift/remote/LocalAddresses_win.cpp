/*
 * Gives the IPv4 addresses of adapters that are up, from GetAdaptersAddresses, and the DNS host
 * name, from GetComputerNameExA.
 */
#include "LocalAddresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After Winsock's headers, whose types it uses.
#include <iphlpapi.h>

#include <vector>

namespace lecterna {

std::vector<std::string> LocalIpv4Addresses() {
    std::vector<std::string> addresses;
    std::vector<std::string> loopback;
    // A first guess of 16 KiB. On ERROR_BUFFER_OVERFLOW the call has stored the size it needs, and
    // it is asked once more with that size.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    ULONG result =
        ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr, list, &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        // The pointer is taken again because resizing may move the vector's storage.
        list = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
        result = ::GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr, list, &size);
    }
    // Any other result, including a second overflow, gives the loopback address alone.
    if (result != NO_ERROR) return {"127.0.0.1"};
    for (const IP_ADAPTER_ADDRESSES* adapter = list; adapter != nullptr; adapter = adapter->Next) {
        // Only operational adapters count; each one may carry several unicast addresses.
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* a = adapter->FirstUnicastAddress; a != nullptr; a = a->Next) {
            if (a->Address.lpSockaddr == nullptr || a->Address.lpSockaddr->sa_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->Address.lpSockaddr);
            // Loopback is judged by the adapter's type, not by the address, and such addresses are
            // appended last.
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
            (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ? loopback : addresses).emplace_back(text);
        }
    }
    addresses.insert(addresses.end(), loopback.begin(), loopback.end());
    if (addresses.empty()) addresses.emplace_back("127.0.0.1");
    return addresses;
}

std::string LocalHostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    // A name longer than the buffer makes the call fail, and an empty name comes back.
    if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return {};
    return name;
}

}  // namespace lecterna
