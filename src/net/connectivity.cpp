/*
 * Decides, from kernel data already read, whether a way out of this computer exists, using the
 * interface list and the IPv4 and IPv6 route tables as text. Each table is cut into lines, and
 * each line into blank-separated fields. A row counts when its destination is all zeros, its flags
 * parse as hex with the up bit set and the reject bit clear, and its interface is not loopback.
 */
#include "net/connectivity.h"

#include <algorithm>
#include <charconv>

namespace brelox {
namespace {

// The route flags of the kernel's tables (RTF_UP, RTF_REJECT).
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;
constexpr std::string_view kLoopbackName = "lo";

// Runs of spaces and tabs separate fields, and blanks at either end produce no empty field.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// The last line is visited even without a final newline. "a\n" visits "a" once, with no empty line
// after it.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        visit(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

bool ParseHex(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// An empty text is not all zeros, so a missing field never counts as the default destination.
bool IsAllZeros(std::string_view text) {
    return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

bool IsUsableDefault(std::string_view destination, std::string_view flagsText,
                     std::string_view interface) {
    unsigned flags = 0;
    if (!IsAllZeros(destination) || !ParseHex(flagsText, flags)) {
        return false;
    }
    // Example: flags "0003" include 0x0001 and not 0x0200, so the route counts on any interface
    // except "lo".
    return (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0 && interface != kLoopbackName;
}

} // namespace

bool HasConnectedInterface(const std::vector<InterfaceAddress>& addresses) {
    // The link entry of an interface, with family None, never counts on its own.
    return std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& address) {
        const bool hasAddress = address.family == InterfaceAddress::Family::Ipv4 ||
                                address.family == InterfaceAddress::Family::Ipv6;
        return hasAddress && address.up && !address.loopback;
    });
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, after a header line.
bool HasDefaultRouteV4(std::string_view routeTable) {
    bool found = false;
    ForEachLine(routeTable, [&found](std::string_view line) {
        const auto fields = Fields(line);
        if (fields.size() >= 8 && fields[0] != "Iface") {
            // fields[0] is Iface, fields[1] Destination and fields[3] Flags. Lines with fewer than
            // 8 fields, such as an empty line, are skipped.
            found = found || IsUsableDefault(fields[1], fields[3], fields[0]);
        }
    });
    return found;
}

// Destination, its prefix length, source, its prefix length, next hop, metric, reference count,
// use, flags, interface; no header.
bool HasDefaultRouteV6(std::string_view routeTable) {
    bool found = false;
    ForEachLine(routeTable, [&found](std::string_view line) {
        const auto fields = Fields(line);
        // An all-zero prefix length picks out ::/0. fields[8] and fields[9] hold its flags and
        // interface.
        if (fields.size() >= 10 && IsAllZeros(fields[1])) {
            found = found || IsUsableDefault(fields[0], fields[8], fields[9]);
        }
    });
    return found;
}

} // namespace brelox
