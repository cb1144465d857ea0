#pragma once

#include <QUrl>

namespace brelox {

// The shell's "open": shows an address in the system's web browser. Windows that open pages take
// one, so that a test can see what would have been opened without starting a browser.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual void Open(const QUrl& url) = 0;
};

class CDesktopUrlOpener final : public IUrlOpener {
public:
    // Whether the browser could be started is not examined: nothing is shown to the user either
    // way.
    void Open(const QUrl& url) override;
};

} // namespace brelox
