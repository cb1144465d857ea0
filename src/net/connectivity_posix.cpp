/*
 * Reads the real interface list with getifaddrs and the two route tables from /proc, then hands
 * them to the shared checks. IsConnected looks for a connected interface first and reads the route
 * tables only after that. The IPv6 table is read only when the IPv4 one has no usable default.
 */
#include "net/connectivity.h"

#include <fstream>
#include <ifaddrs.h>
#include <iterator>
#include <net/if.h>
#include <sys/socket.h>

namespace brelox {
namespace {

constexpr const char* kRouteTableV4 = "/proc/net/route";
constexpr const char* kRouteTableV6 = "/proc/net/ipv6_route";

InterfaceAddress::Family FamilyOf(const sockaddr* address) {
    // getifaddrs may leave an entry without an address; such an entry stands for the link itself.
    if (address == nullptr) {
        return InterfaceAddress::Family::None;
    }
    switch (address->sa_family) {
    case AF_INET:
        return InterfaceAddress::Family::Ipv4;
    case AF_INET6:
        return InterfaceAddress::Family::Ipv6;
    default:
        return InterfaceAddress::Family::Other;
    }
}

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    // When the list cannot be read, the result is empty, which counts as not connected.
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The name is copied into a std::string before freeifaddrs frees the list.
        addresses.push_back({entry->ifa_name, (entry->ifa_flags & IFF_UP) != 0,
                             (entry->ifa_flags & IFF_LOOPBACK) != 0, FamilyOf(entry->ifa_addr)});
    }
    freeifaddrs(list);
    return addresses;
}

// A table that cannot be read (no IPv6 in this kernel) reads as empty.
std::string ReadWholeFile(const char* path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

bool CSystemConnectivityProbe::IsConnected() {
    if (!HasConnectedInterface(ReadInterfaceAddresses())) {
        return false;
    }
    return HasDefaultRouteV4(ReadWholeFile(kRouteTableV4)) ||
           HasDefaultRouteV6(ReadWholeFile(kRouteTableV6));
}

} // namespace brelox
