/*
 * Windows side of the proxy support: instead of starting a proxy, the constructor reads the
 * address that a script placed in the environment and records a reason in missing_ when the
 * address or the credentials do not fit. Nothing is started, so destruction does nothing, and the
 * port and log path both come from those environment entries.
 */
#include "support/tinyproxy.h"

#include <cstdlib>
#include <stdexcept>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace brelox::testing {

namespace {

constexpr const char* kOpenProxy = "BRELOX_TEST_OPEN_PROXY";
constexpr const char* kAuthProxy = "BRELOX_TEST_AUTH_PROXY";

std::string Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

} // namespace

bool UnderWine() {
    // wine's ntdll exports wine_get_version and Windows' does not, so finding that export tells
    // the two apart.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The proxies are the script's: a Windows program under wine cannot start a Linux one.
Tinyproxy::Tinyproxy(const std::string& user, const std::string& password) {
    // An empty user selects the open proxy, any other the authenticated one; the credential and
    // log variables take the chosen name as their prefix.
    const std::string name = user.empty() ? kOpenProxy : kAuthProxy;
    const std::string address = Environment(name);
    // The port follows the last colon; an address without one leaves the proxy unavailable.
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        missing_ = name + " names no proxy; tools/windows-tests starts tinyproxy and sets it";
        return;
    }
    // An authenticated proxy counts only if the script started it with exactly these credentials.
    if (!user.empty() &&
        (Environment(name + "_USER") != user || Environment(name + "_PASSWORD") != password)) {
        missing_ = "the proxy in " + name + " was not started for the user " + user +
                   " with the password " + password;
        return;
    }
    // atoi gives 0 for a port part that is not a number.
    port_ = std::atoi(address.c_str() + colon + 1);
    logPath_ = Environment(name + "_LOG");
}

Tinyproxy::~Tinyproxy() = default;

std::string Tinyproxy::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::Log() const {
    return logPath_.empty() ? "(the environment names no log file of this proxy)"
                            : ReadFile(logPath_);
}

int FreeLoopbackPort() {
    // Each call starts and ends its own use of Windows sockets, so the caller needs no setup.
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw std::runtime_error("Windows sockets cannot be used");
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Port 0 in the zeroed address lets the system pick a free port, read back by getsockname; the
    // socket is closed before returning, so the port is only free as of this moment.
    const bool bound = s != INVALID_SOCKET &&
                       bind(s, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    WSACleanup();
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

} // namespace brelox::testing
