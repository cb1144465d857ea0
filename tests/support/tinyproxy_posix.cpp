/*
 * Linux side of the proxy support: it finds the tinyproxy executable, writes a configuration into
 * the object's temporary directory, forks and execs tinyproxy in the foreground, and polls until
 * the port accepts a connection. The constructor repeats the port, config, launch and wait steps
 * up to three times, because the port from FreeLoopbackPort is only known to be free at the moment
 * it was checked. pid_ is the shared state: positive while a child runs, -1 once it has been
 * reaped, and Kill, the destructor and the wait all depend on it.
 */
#include "support/tinyproxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brelox::testing {

namespace {

constexpr const char* kProgram = "tinyproxy";
constexpr const char* kConfigName = "tinyproxy.conf";
constexpr const char* kLogName = "tinyproxy.log";
constexpr int kLaunchAttempts = 3;
constexpr auto kStartLimit = std::chrono::seconds(5);

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The PATH entries are tried first, then /usr/sbin and /usr/bin even when PATH leaves them
    // out; empty entries are skipped.
    std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/sbin:/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("tinyproxy is not installed (Debian package tinyproxy)");
}

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A successful connect to the port is taken as the sign that tinyproxy is listening.
bool AcceptsConnections(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The child of fork() in a threaded test may only make system calls until execv.
[[noreturn]] void ExecInChild(const std::vector<char*>& argv, int devNull) {
    // A test that dies must not leave the proxy behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Standard input, output and error all go to /dev/null, so the proxy writes nothing into the
    // test's output.
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    // Every other descriptor from 3 up is closed, so the proxy inherits none of the test's sockets
    // or files.
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves out the atexit handlers and stream buffers that
    // the forked copy shares with the test.
    _exit(127);
}

} // namespace

// Binding to port 0 lets the kernel pick an unused port, which getsockname reports. The socket is
// closed at once, so another process may take the port before the caller binds it.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool UnderWine() {
    return false;
}

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password)
    : logPath_(dir_ / kLogName) {
    // Another process may take the free port before tinyproxy binds it; then try a new one.
    for (int attempt = 1; pid_ < 0; ++attempt) {
        // pid_ is negative after a failed attempt, so the loop tries again with a new port. On the
        // third failure the last error is rethrown; a failed fork throws from Launch at once.
        port_ = FreeLoopbackPort();
        WriteConfig(user, password);
        Launch();
        try {
            WaitUntilListening();
        } catch (const std::runtime_error&) {
            if (attempt == kLaunchAttempts) {
                throw;
            }
        }
    }
}

Tinyproxy::~Tinyproxy() {
    Kill();
}

void Tinyproxy::Kill() {
    if (pid_ > 0) {
        kill(static_cast<pid_t>(pid_), SIGKILL);
        // Reaps the killed child so it leaves no zombie, and only then is pid_ reset.
        waitpid(static_cast<pid_t>(pid_), nullptr, 0);
        pid_ = -1;
    }
}

std::string Tinyproxy::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::Log() const {
    return ReadFile(logPath_);
}

void Tinyproxy::WriteConfig(const std::string& user, const std::string& password) const {
    std::ofstream config(dir_ / kConfigName);
    // Listening and Allow are both limited to loopback; the log path is quoted, so a directory
    // with spaces still works.
    config << "Listen 127.0.0.1\n"
           << "Port " << port_ << "\n"
           << "Allow 127.0.0.1\n"
           << "Timeout 10\n"
           << "MaxClients 20\n"
           << "Syslog Off\n"
           << "LogFile \"" << logPath_ << "\"\n"
           << "LogLevel Info\n";
    // Without a user name any local client is served; with one, BasicAuth makes the proxy demand
    // those credentials.
    if (!user.empty()) {
        config << "BasicAuth " << user << " " << password << "\n";
    }
}

void Tinyproxy::Launch() {
    std::string program = FindProgram(kProgram);
    // -d keeps tinyproxy in the foreground, so the pid from fork stays the proxy's own and Kill
    // can end it.
    std::string daemonOff = "-d";
    std::string configOption = "-c";
    std::string configPath = dir_ / kConfigName;
    // execv takes non-const char pointers, hence the local strings whose buffers live until the
    // fork; the list ends with a null pointer.
    const std::vector<char*> argv = {program.data(), daemonOff.data(), configOption.data(),
                                     configPath.data(), nullptr};
    // O_CLOEXEC keeps this descriptor out of the proxy once dup2 has copied it to 0, 1 and 2; the
    // parent closes its own copy after the fork.
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        ExecInChild(argv, devNull);
    }
    close(devNull);
    if (pid_ < 0) {
        throw std::runtime_error("cannot start tinyproxy");
    }
}

void Tinyproxy::WaitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // A child that already exited is reaped here and reported with its log, instead of waiting
        // out the full five seconds.
        if (waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("tinyproxy ended at start:\n" + Log());
        }
        if (AcceptsConnections(port_)) {
            return;
        }
        // Polls every 10 ms until kStartLimit has passed.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    throw std::runtime_error("tinyproxy did not listen on port " + std::to_string(port_) +
                             " within 5 s:\n" + Log());
}

} // namespace brelox::testing
