#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelox {

// Whether this computer is connected to a network that leads outside it. A seam: tests replace
// it with a scripted answer.
class IConnectivityProbe {
public:
    virtual ~IConnectivityProbe() = default;
    virtual bool IsConnected() = 0;
};

// Asks the kernel: connected means an interface that is up, is not loopback and has an address,
// and a default route. A process in a fresh network namespace is therefore not connected.
// Stateless, so any thread may ask.
class CSystemConnectivityProbe final : public IConnectivityProbe {
public:
    bool IsConnected() override;
};

// One entry of the kernel's interface list: an interface with one of its addresses, or with none
// (the link itself).
struct InterfaceAddress {
    enum class Family { None, Ipv4, Ipv6, Other };

    std::string name;
    bool up = false;
    bool loopback = false;
    Family family = Family::None;
};

// An interface that is up, is not loopback, and has an IPv4 or IPv6 address.
bool HasConnectedInterface(const std::vector<InterfaceAddress>& addresses);

// The text of /proc/net/route: a default route (destination 0.0.0.0) that is up, does not reject,
// and is not on the loopback interface.
bool HasDefaultRouteV4(std::string_view routeTable);
// The text of /proc/net/ipv6_route: the same for ::/0. The kernel keeps an unreachable ::/0 on lo
// in every namespace, which does not count.
bool HasDefaultRouteV6(std::string_view routeTable);

} // namespace brelox
