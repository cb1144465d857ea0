/*
 * Checks the pieces that decide whether the machine is online. HasConnectedInterface runs over
 * hand-built interface lists, HasDefaultRouteV4 over text shaped like the IPv4 routing table with
 * its header line, and HasDefaultRouteV6 over headerless IPv6 route rows. Each table runs as a
 * parameterized suite whose instance names come from SafeName. A last test runs the probe program
 * inside a fresh network namespace and expects exactly "not connected", skipping when the machine
 * cannot make such a namespace.
 */
#include "net/connectivity.h"
#include "support/test_support.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace brelox {
namespace {

using Family = InterfaceAddress::Family;

// Location of the probe program, given by the build as a macro; the namespace test appends it
// after the final "--".
constexpr const char* kConnectivityProbePath = BRELOX_CONNECTIVITY_PROBE_PATH;

// Test instance names may hold only letters, digits and underscores, so every other byte becomes
// '_': "loopback only" gives "loopback_only". The cast to unsigned char keeps bytes above 127 out
// of isalnum's undefined negative range. Two case names that differ only in such characters would
// map to the same name.
std::string SafeName(const char* text) {
    std::string name = text;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

struct InterfaceCase {
    const char* name;
    std::vector<InterfaceAddress> addresses;
    bool connected;
};

class ConnectivityInterfaces : public ::testing::TestWithParam<InterfaceCase> {};

// Going by the case names, an address's second field marks the interface up and its third marks it
// loopback. An Other-family entry counts as no address, while one Ipv6 entry on an up,
// non-loopback interface is enough.
TEST_P(ConnectivityInterfaces, NeedsAnUpNonLoopbackInterfaceWithAnAddress) {
    EXPECT_EQ(HasConnectedInterface(GetParam().addresses), GetParam().connected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectivityInterfaces,
    ::testing::Values(
        InterfaceCase{"none", {}, false},
        InterfaceCase{"loopback only", {{"lo", true, true, Family::Ipv4}}, false},
        InterfaceCase{"link without address",
                      {{"lo", true, true, Family::Ipv4}, {"eth0", true, false, Family::Other}},
                      false},
        InterfaceCase{"address on a down interface", {{"eth0", false, false, Family::Ipv4}}, false},
        InterfaceCase{"ipv4 address", {{"eth0", true, false, Family::Ipv4}}, true},
        InterfaceCase{"ipv6 address only",
                      {{"eth0", true, false, Family::Other}, {"eth0", true, false, Family::Ipv6}},
                      true}),
    [](const auto& info) { return SafeName(info.param.name); });

struct RouteCase {
    const char* name;
    const char* table;
    bool hasDefault;
};

// The header line the IPv4 table starts with. The V4 tests prepend it, so the cases hold only rows
// and the parser still has to skip the header.
constexpr const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

class ConnectivityRoutesV4 : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ConnectivityRoutesV4, FindsUsableDefaultRoute) {
    EXPECT_EQ(HasDefaultRouteV4(std::string(kV4Header) + GetParam().table), GetParam().hasDefault)
        << GetParam().table;
}

// A default row counts only with the flags of a usable route and on an interface other than lo. A
// point-to-point default needs no gateway, and a last row without a newline still counts. A row
// cut off after three columns, or one whose flags are not hex, is skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectivityRoutesV4,
    ::testing::Values(
        RouteCase{"empty table", "", false},
        RouteCase{"default via gateway",
                  "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                  "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                  true},
        RouteCase{"only the local network",
                  "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
        RouteCase{"default route not up",
                  "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        RouteCase{"unreachable default",
                  "*\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        RouteCase{"default on loopback",
                  "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        RouteCase{"default on a point-to-point link without gateway",
                  "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0", true},
        RouteCase{"cut-off line and bad flags",
                  "eth0\t00000000\t010200C0\n"
                  "eth0\t00000000\t010200C0\tzz\t0\t0\t0\t00000000\t0\t0\t0\n",
                  false}),
    [](const auto& info) { return SafeName(info.param.name); });

// With no rows there is no default, whether the header is there or the text is empty.
TEST(ConnectivityRoutesV4, HeaderAloneOrNoTableHasNoDefault) {
    EXPECT_FALSE(HasDefaultRouteV4(kV4Header));
    EXPECT_FALSE(HasDefaultRouteV4(""));
}

class ConnectivityRoutesV6 : public ::testing::TestWithParam<RouteCase> {};

// The IPv6 text has no header. Going by the cases, a default is an all-zero destination with
// prefix length 00 on an interface other than lo. Prefix 08 makes it an ordinary route, and a row
// of only four columns is skipped.
TEST_P(ConnectivityRoutesV6, FindsUsableDefaultRoute) {
    EXPECT_EQ(HasDefaultRouteV6(GetParam().table), GetParam().hasDefault) << GetParam().table;
}

// Columns: destination, prefix length, source, prefix length, next hop, metric, reference count,
// use, flags, interface.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectivityRoutesV6,
    ::testing::Values(
        RouteCase{"fresh namespace: unreachable default on lo",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n",
                  false},
        RouteCase{"default via router",
                  "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n"
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n",
                  true},
        RouteCase{"only a link-local network",
                  "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0",
                  false},
        RouteCase{"zero address with a prefix is no default",
                  "00000000000000000000000000000000 08 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0",
                  false},
        RouteCase{"cut-off line",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00",
                  false}),
    [](const auto& info) { return SafeName(info.param.name); });

// The namespace tool, run with the rights it needs: root makes a network namespace directly,
// anybody else through a user namespace of their own.
std::vector<std::string> NamespaceCommand() {
    // A fixed path, not a PATH search: a machine that keeps the tool elsewhere skips the namespace
    // test.
    const char* unshare = "/usr/bin/unshare";
    if (!std::filesystem::exists(unshare)) {
        return {};
    }
    // As root the tool may make the network namespace itself; otherwise --map-root-user first
    // enters a user namespace where the caller is root. The final "--" keeps the program path
    // appended later from being read as an option.
    if (geteuid() == 0) {
        return {unshare, "--net", "--"};
    }
    return {unshare, "--map-root-user", "--net", "--"};
}

TEST(ConnectivityProbe, FreshNetworkNamespaceIsNotConnected) {
    std::vector<std::string> command = NamespaceCommand();
    if (command.empty()) {
        GTEST_SKIP() << "no /usr/bin/unshare on this machine: cannot make a network namespace";
    }
    // A dry run with /bin/true tells a machine that forbids namespaces, which should skip, from a
    // probe that fails, which should fail the test.
    std::vector<std::string> trial = command;
    trial.push_back("/bin/true");
    if (testing::RunProgram(trial) != 0) {
        GTEST_SKIP() << "this machine does not let the test make a network namespace with "
                     << command[0] << " " << command[1];
    }
    command.push_back(kConnectivityProbePath);
    std::string output;
    // Exit status 0 is required, and the output is shown when it is not. A fresh namespace has
    // only its loopback interface, so the probe must print exactly one line.
    ASSERT_EQ(testing::RunProgram(command, &output), 0) << output;
    EXPECT_EQ(output, "not connected\n");
}

} // namespace
} // namespace brelox
