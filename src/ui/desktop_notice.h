#pragma once

#include <QString>

namespace brelox {

// A notice on the desktop, outside the window, for a user who looks elsewhere while a batch
// runs. Windows that notify take one, so that a test can see what would have been shown.
class IDesktopNotifier {
public:
    virtual ~IDesktopNotifier() = default;
    // Shows `summary` with `body`, or nothing where the desktop offers no notices. Never waits
    // for the desktop's answer.
    virtual void Notify(const QString& summary, const QString& body) = 0;
};

// The desktop's notice service: on Linux the freedesktop notification service on the session
// bus, reached only through a bus that is already there (none is started for it); on Windows
// none.
class CDesktopNotifier final : public IDesktopNotifier {
public:
    void Notify(const QString& summary, const QString& body) override;
};

} // namespace brelox
