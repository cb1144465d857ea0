/*
 * Decides whether a window can be shown by really connecting to the X server named by DISPLAY or
 * the Wayland compositor named by WAYLAND_DISPLAY, closing each socket at once.
 * MissingDisplayReason reads the environment, skips the check for hand-chosen platforms other than
 * xcb and wayland, and turns a failure into a one-line reason that names the variable's value.
 */
#include "ui/display_check.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brelox {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A socket that can be connected to; abstract names start with a NUL byte.
bool CanConnectLocal(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name keeps the first byte of sun_path as the NUL that the zeroed address already
    // holds, and the name follows it.
    const std::size_t offset = abstract ? 1 : 0;
    // Leaves room for a terminating byte; a path too long to fit counts as not answering.
    if (path.size() + offset >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The length covers exactly the name, because abstract names are not terminated and any extra
    // byte would become part of the name.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

bool CanConnectTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool connected = false;
    // Tries each resolved address until one connects; the list is freed after the loop either way.
    for (addrinfo* entry = found; entry != nullptr && !connected; entry = entry->ai_next) {
        const int fd =
            socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0) {
            connected = connect(fd, entry->ai_addr, entry->ai_addrlen) == 0;
            close(fd);
        }
    }
    freeaddrinfo(found);
    return connected;
}

// DISPLAY is [host]:number[.screen]; without a host the server listens on a local socket.
bool XServerAnswers(const std::string& display) {
    // rfind takes the last colon, so an IPv6 host such as "::1:0" keeps its own colons and yields
    // host "::1" and display 0.
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string host = display.substr(0, colon);
    // atoi stops at a screen suffix: "localhost:1.0" gives number 1 and port 6001.
    const int number = std::atoi(display.c_str() + colon + 1);
    // An empty host or "unix" means a local socket; ":0" gives /tmp/.X11-unix/X0, tried first as
    // an abstract name and then as a file.
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        return CanConnectLocal(path, true) || CanConnectLocal(path, false);
    }
    return CanConnectTcp(host, 6000 + number);
}

bool WaylandAnswers(const std::string& display) {
    if (display.empty()) {
        return false;
    }
    // An absolute WAYLAND_DISPLAY is itself the socket path; a bare name such as wayland-0 is
    // looked up inside XDG_RUNTIME_DIR.
    if (display.front() == '/') {
        return CanConnectLocal(display, false);
    }
    const std::string runtimeDir = Environment("XDG_RUNTIME_DIR");
    return !runtimeDir.empty() && CanConnectLocal(runtimeDir + '/' + display, false);
}

} // namespace

std::string MissingDisplayReason() {
    // A platform chosen by hand (offscreen, vnc, ...) is the user's business.
    const std::string platform = Environment("QT_QPA_PLATFORM");
    // rfind(prefix, 0) tests for a prefix, so "xcb" and "wayland-egl" are still checked, and an
    // unset variable checks both.
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
        return {};
    }
    const std::string x = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (XServerAnswers(x) || WaylandAnswers(wayland)) {
        return {};
    }
    if (x.empty() && wayland.empty()) {
        return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // When both variables are set and neither answers, only DISPLAY's value is named.
    return "no display to show the window on: the display \"" + (x.empty() ? wayland : x) +
           "\" does not answer";
}

} // namespace brelox
