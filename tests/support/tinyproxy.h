#pragma once

#include "support/test_support.h"

#include <string>

namespace brelox::testing {

// A real tinyproxy on 127.0.0.1. On Linux the test starts it at a free port, in the foreground
// as its child, until this object is destroyed; with a user name it demands those credentials
// (Basic). A Windows test cannot start a Linux program, so there the test script starts one
// open proxy and one with credentials and names them in the environment:
// BRELOX_TEST_OPEN_PROXY and BRELOX_TEST_AUTH_PROXY ("127.0.0.1:<port>"),
// BRELOX_TEST_AUTH_PROXY_USER and BRELOX_TEST_AUTH_PROXY_PASSWORD, and optionally
// BRELOX_TEST_OPEN_PROXY_LOG and BRELOX_TEST_AUTH_PROXY_LOG (the log files, as Windows paths).
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& user = "", const std::string& password = "");
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // False when there is no such proxy to use; a test then skips with Missing() as its reason.
    bool Available() const { return missing_.empty(); }
    const std::string& Missing() const { return missing_; }

    int Port() const { return port_; }
    // "127.0.0.1:<port>", as the proxy address of the settings.
    std::string Address() const;
    // What tinyproxy logged so far, for failure messages.
    std::string Log() const;

private:
    void WriteConfig(const std::string& user, const std::string& password) const;
    void Launch();
    void WaitUntilListening();
    void Kill();

    TempDir dir_;
    int port_ = -1;
    long pid_ = -1;
    std::string logPath_;
    std::string missing_;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();

// True in a Windows program that runs under wine, whose WinINet differs from Windows' in places.
bool UnderWine();

// Why a test of a stop while the server is silent cannot run under wine.
inline constexpr const char* kWineStopGap =
    "wine's WinINet does not end a call that waits for the network when another thread closes "
    "its request, so there a stop while the server is silent waits for the stall time";

} // namespace brelox::testing
