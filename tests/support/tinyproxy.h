#pragma once

#include "support/test_support.h"

#include <string>
#include <sys/types.h>

namespace brelox::testing {

// A real tinyproxy on 127.0.0.1 at a free port, running in the foreground as a child of the test
// until this object is destroyed. With a user name it demands those credentials (Basic).
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& user = "", const std::string& password = "");
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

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
    pid_t pid_ = -1;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();

} // namespace brelox::testing
