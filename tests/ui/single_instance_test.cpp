// One program per user: a later start hands its files to the first through the local socket, and
// takes over a socket that a crashed program left behind.
#include "support/test_support.h"
#include "ui/single_instance.h"

#include <QLocalSocket>
#include <QThread>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace brelox;
using namespace brelox::testing;

namespace {

// The first program, listening on a thread of its own, as a second process would: the later
// start waits for its answer.
class Primary {
public:
    explicit Primary(const QString& path) {
        thread_.start();
        instance_ = new CSingleInstance(path);
        instance_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            instance_, [this] { listening_ = instance_->Listen(); }, Qt::BlockingQueuedConnection);
        QObject::connect(
            instance_, &CSingleInstance::FilesArrived, &receiver_,
            [this](const QStringList& files) { arrived_.push_back(files); }, Qt::QueuedConnection);
    }
    ~Primary() {
        QMetaObject::invokeMethod(
            instance_, [instance = instance_] { delete instance; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool Listening() const { return listening_; }
    const QList<QStringList>& Arrived() const { return arrived_; }

private:
    QThread thread_;
    QObject receiver_;
    CSingleInstance* instance_ = nullptr;
    bool listening_ = false;
    QList<QStringList> arrived_;
};

// What a program that crashed leaves: a socket file that nothing listens on.
bool MakeStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void aLaterStartHandsItsFilesAndAnEmptyStartAsksToRaise() {
        TempDir runtime;
        const QString path = QString::fromStdString(runtime / "brelox.socket");
        Primary first(path);
        QVERIFY(first.Listening());

        const QStringList files{QStringLiteral("/videos/a b.avi"),
                                QStringLiteral("/videos/ünï \"c\".mkv")};
        QVERIFY(CSingleInstance(path).HandOver(files));
        QVERIFY(CSingleInstance(path).HandOver({}));
        QTRY_COMPARE_WITH_TIMEOUT(first.Arrived().size(), 2, 20000);
        QCOMPARE(first.Arrived()[0], files);
        QVERIFY(first.Arrived()[1].isEmpty());

        // The socket of a running program is not taken from it.
        QVERIFY(!CSingleInstance(path).Listen());
        QVERIFY(CSingleInstance(path).HandOver({QStringLiteral("/x.avi")}));
    }

    void withoutAProgramNothingIsHandedOver() {
        TempDir runtime;
        QVERIFY(!CSingleInstance(QString::fromStdString(runtime / "brelox.socket")).HandOver({}));
    }

    void aStaleSocketIsTakenOver() {
        TempDir runtime;
        const std::string socketPath = runtime / "brelox.socket";
        QVERIFY(MakeStaleSocket(socketPath));
        QVERIFY(QFile::exists(QString::fromStdString(socketPath)));
        const QString path = QString::fromStdString(socketPath);
        QVERIFY(!CSingleInstance(path).HandOver({QStringLiteral("/a.avi")}));

        Primary first(path);
        QVERIFY(first.Listening());
        QVERIFY(CSingleInstance(path).HandOver({QStringLiteral("/a.avi")}));
        QTRY_COMPARE_WITH_TIMEOUT(first.Arrived().size(), 1, 20000);
    }

    // Whatever else connects gets no files through and does not stop the next start's.
    void aStrangerIsRefused() {
        TempDir runtime;
        const QString path = QString::fromStdString(runtime / "brelox.socket");
        Primary first(path);
        QLocalSocket stranger;
        stranger.connectToServer(path);
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write(QByteArray("\x00\x00\x00\x08garbage!", 12));
        stranger.waitForBytesWritten(5000);
        QVERIFY(CSingleInstance(path).HandOver({QStringLiteral("/b.avi")}));
        QTRY_COMPARE_WITH_TIMEOUT(first.Arrived().size(), 1, 20000);
        QCOMPARE(first.Arrived()[0], QStringList{QStringLiteral("/b.avi")});
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
