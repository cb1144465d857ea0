#include "ui/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace brelox {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kMethod = "Notify";
constexpr const char* kConnectionName = "brelox-desktop-notices";
constexpr const char* kApplicationName = "Brelox video converter";
constexpr int kServerChoosesExpiry = -1;

// The session bus that runs already. Without an address libdbus would launch a bus of its own
// where dbus-x11 is installed, and that bus would outlive the program.
QString SessionBusAddress() {
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = QDir(runtime).filePath(QStringLiteral("bus"));
    if (!runtime.isEmpty() && QFileInfo(socket).exists()) {
        return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

} // namespace

// The call is sent without waiting for a reply: where no service answers, the bus's error reply
// is dropped.
void CDesktopNotifier::Notify(const QString& summary, const QString& body) {
    const QString address = SessionBusAddress();
    if (address.isEmpty()) {
        return;
    }
    const QString name = QString::fromLatin1(kConnectionName);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(kMethod));
    call << QString::fromUtf8(kApplicationName) << 0U << QString() << summary << body
         << QStringList() << QVariantMap() << kServerChoosesExpiry;
    bus.send(call);
}

} // namespace brelox
