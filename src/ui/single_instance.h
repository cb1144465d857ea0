#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace brelox {

// One program per user: the first start listens on a local socket in the user's runtime folder;
// a later start hands it the files named on its command line and ends.
class CSingleInstance : public QObject {
    Q_OBJECT

public:
    explicit CSingleInstance(QString socketPath, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // Gives `files` (none: "show yourself") to the program listening on the socket. True once it
    // has confirmed them; false when none listens or it did not answer in time.
    bool HandOver(const QStringList& files, int timeoutMs = 5000);
    // Listens for later starts. A socket that nobody answers on is what a crashed program left
    // behind, and is taken over; one that answers belongs to a running program: then false.
    bool Listen();
    // HandOver, else Listen, as one step among starts at the same moment: a lock beside the socket
    // lets one of them listen while the others wait, and they then hand over to it.
    enum class Outcome { HandedOver, Listening, Alone };
    Outcome HandOverOrListen(const QStringList& files);
    const QString& SocketPath() const { return socketPath_; }

signals:
    // A later start named these files; none: it asked for the window to be raised.
    void FilesArrived(const QStringList& files);

private:
    void OnConnection();

    QString socketPath_;
    std::unique_ptr<QLocalServer> server_;
};

// The socket in the user's runtime folder ($XDG_RUNTIME_DIR); empty when there is none.
QString DefaultInstanceSocketPath(const QString& applicationName);

} // namespace brelox
