#include "ui/single_instance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace brelox {

namespace {

// Tells a message of this program from whatever else might connect.
constexpr quint32 kMagic = 0x42524C31; // "BRL1"
constexpr char kAcknowledged = 'k';
// A file list that large is no command line.
constexpr qint64 kMaxMessage = 16 * 1024 * 1024;

} // namespace

CSingleInstance::CSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::HandOver(const QStringList& files, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << files;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame.setVersion(QDataStream::Qt_6_0);
    frame << message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    while (socket.bytesAvailable() == 0) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            return false;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledged;
}

bool CSingleInstance::Listen() {
    server_ = std::make_unique<QLocalServer>();
    // No socket options: with them Qt binds elsewhere and renames the socket over the path, which
    // would take the socket of a running program. The runtime folder is the user's alone (0700).
    connect(server_.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
    if (server_->listen(socketPath_)) {
        return true;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(1000)) {
        // Another program answers there.
        return false;
    }
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

CSingleInstance::Outcome CSingleInstance::HandOverOrListen(const QStringList& files) {
    // A program that started a moment ago holds the lock until it listens; one that crashed
    // holding it left a stale lock, which QLockFile takes over.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(10000);
    if (HandOver(files)) {
        return Outcome::HandedOver;
    }
    if (!locked || !Listen()) {
        return Outcome::Alone;
    }
    return Outcome::Listening;
}

void CSingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded) {
                return;
            }
            if (guarded->bytesAvailable() > kMaxMessage) {
                guarded->abort();
                return;
            }
            QDataStream in(guarded);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            QByteArray message;
            in >> message;
            if (!in.commitTransaction()) {
                return; // The rest is on its way.
            }
            QDataStream body(message);
            body.setVersion(QDataStream::Qt_6_0);
            quint32 magic = 0;
            QStringList files;
            body >> magic >> files;
            if (magic != kMagic || body.status() != QDataStream::Ok) {
                guarded->abort();
                return;
            }
            guarded->putChar(kAcknowledged);
            guarded->flush();
            emit FilesArrived(files);
        });
    }
}

QString DefaultInstanceSocketPath(const QString& applicationName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        return {};
    }
    return folder + QLatin1Char('/') + applicationName + QStringLiteral(".socket");
}

} // namespace brelox
