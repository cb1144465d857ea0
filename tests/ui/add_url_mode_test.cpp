/*
 * Tests the add dialog in its video-page mode against a local HTTP server that answers both lookup
 * addresses, checking what OK does with a found video, a refused input and a cancelled wait. The
 * fixture's "/getvideo/" handler runs on a server thread and, for every page but the silent one,
 * holds its answer until PressOk's modal watcher has seen the waiting dialog, using a shared
 * mutex, flag and condition variable. That order is what lets PressOk report the waiting message
 * before detection ends. Rows that need a silent name server rerun this same program under
 * unshare, marked by an environment variable.
 */
#include "encoding/profiles.h"
#include "net/video_lookup.h"
#include "support/http_test_server.h"
#include "support/memory_settings_store.h"
#include "support/modal_answer.h"
#include "support/scripted_dialogs.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_pure_waiting.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace brelox;
using namespace brelox::testing;

namespace {

// The server sends this address as "&amp;" inside XML, so the dialog must unescape it before
// storing videoAddress.
constexpr const char* kFoundVideo = "http://cdn.example/v/clip.flv?a=1&b=2";
// The lookup services take this page in and never answer.
constexpr const char* kSilentPage = "http://videos.example/silent";
// Unknown to the lookup services; asked itself, its address refuses the connection at once.
constexpr const char* kUnknownPage = "http://127.0.0.1:1/unknown";
// Set in the test's own run inside namespaces whose only name server never answers.
constexpr const char* kInsideSilentResolver = "BRELOX_INSIDE_SILENT_RESOLVER";

// The URL mode as the main window holds it, looking videos up on a real server on 127.0.0.1 that
// plays both lookup services. Only the page "http://videos.example/found" is known to them.
struct Fixture {
    // Paths typed with a leading "$" are expanded into this directory by Expand.
    QTemporaryDir dir;
    ProfileList profiles;
    CScriptedFileDialogs fileDialogs;
    Settings settings;
    MemorySettingsStore store;
    HttpTestServer server;
    // Built in video-page mode with scripted file dialogs.
    CAddFileDlg dialog{CAddFileDlg::kModeVideoPage, fileDialogs};
    // Guards askedPages and waitingSeen, which are shared between the server's handler thread and
    // the test thread.
    std::mutex mutex;
    std::vector<std::string> askedPages;
    std::condition_variable waitingSeenChanged;
    bool waitingSeen = false;

    Fixture() {
        BuildProfileList(profiles);
        dialog.SetProfileList(profiles);
        // Both lookup services point at the same local server base address.
        dialog.SetVideoLookup(settings, store, {server.Url(""), server.Url("")});
        server.Route(
            "/getvideo/", [this](const httplib::Request& request, httplib::Response& response) {
                // Pages arrive Base64 encoded, so they are compared against Base64Encode of the
                // known pages.
                const std::string page = request.get_param_value("video_url");
                {
                    std::unique_lock lock(mutex);
                    askedPages.push_back(page);
                    // Waits at most 60 s for the flag, so a run where no waiting dialog ever shows
                    // still gets its answer in the end.
                    if (page != Base64Encode(kSilentPage)) {
                        // The answer waits until the test has seen the waiting dialog.
                        waitingSeenChanged.wait_for(lock, std::chrono::seconds(60),
                                                    [this] { return waitingSeen; });
                    }
                }
                // The silent page is never answered: the handler blocks until the server stops, or
                // for at most two minutes.
                if (page == Base64Encode(kSilentPage)) {
                    server.WaitForStop(std::chrono::minutes(2));
                    return;
                }
                // Every page other than the found one gets "false" as its video address, which the
                // dialog takes as not found.
                const bool known = page == Base64Encode("http://videos.example/found");
                response.set_content(
                    "<r><video_url>" +
                        std::string(known ? "http://cdn.example/v/clip.flv?a=1&amp;b=2" : "false") +
                        "</video_url></r>",
                    "text/xml");
            });
        // The second service path always gets the same XML, with an empty site element.
        server.ServeFile("/webservice/", "<r><site></site></r>");
    }

    // Controls are looked up by an object name that is their numeric id.
    template <typename Control> Control* Find(int id) {
        return dialog.findChild<Control*>(QString::number(id));
    }
    QLineEdit* Input() { return Find<QLineEdit>(1012); }
    QLineEdit* Output() { return Find<QLineEdit>(1010); }
    QComboBox* Formats() { return Find<QComboBox>(1015); }
    QString Expand(const QString& path) const {
        // "$/out" becomes the temporary directory plus "/out", and a bare "$" becomes the
        // directory itself.
        return path.startsWith(QLatin1Char('$')) ? dir.path() + path.mid(1) : path;
    }
    void Type(const QString& page, const QString& output, const QString& format) {
        Input()->setText(page);
        Output()->setText(Expand(output));
        Formats()->setCurrentIndex(Formats()->findText(format, Qt::MatchExactly));
    }
    // Presses OK and returns the message the waiting dialog showed, empty when none showed.
    QString PressOk() {
        // Filled by the watcher's callback, which runs while the click below is still in progress.
        QString waitingMessage;
        {
            std::lock_guard lock(mutex);
            // Cleared before each press, so a true left over from an earlier press cannot let the
            // handler answer before this waiting dialog is seen.
            waitingSeen = false;
        }
        ModalAnswer<CDlgPureWaitng> watch([&](CDlgPureWaitng& waiting) {
            waitingMessage = waiting.Message();
            {
                std::lock_guard lock(mutex);
                waitingSeen = true;
            }
            waitingSeenChanged.notify_all();
        });
        Find<QPushButton>(1)->click();
        return waitingMessage;
    }
    // Presses OK and, once `inFlight` holds while the waiting dialog shows, cancels the wait as
    // `how` says. Returns the milliseconds from the cancel until OK came back, -1 without one.
    qint64 PressOkThenCancel(const QString& how, const std::function<bool()>& inFlight) {
        // Stays invalid unless a cancel is sent, which is how the -1 result is told apart.
        QElapsedTimer sinceCancel;
        QTimer poll;
        // Runs every 10 ms inside the waiting dialog's modal loop, and cancels only once the
        // request has really reached its target, as inFlight reports.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* waiting = qobject_cast<CDlgPureWaitng*>(QApplication::activeModalWidget());
            if (waiting == nullptr || !inFlight()) {
                return;
            }
            poll.stop();
            sinceCancel.start();
            // The cancel button has object name "2"; any `how` that is neither "button" nor
            // "Escape" closes the window as the close box does.
            if (how == QStringLiteral("button")) {
                QTest::mouseClick(waiting->findChild<QPushButton*>(QStringLiteral("2")),
                                  Qt::LeftButton);
            } else if (how == QStringLiteral("Escape")) {
                QTest::keyClick(waiting, Qt::Key_Escape);
            } else {
                waiting->close();
            }
        });
        poll.start(10);
        // A wait nobody could cancel must not hang the test.
        QTimer::singleShot(30000, &dialog, [] {
            if (auto* waiting = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                waiting->done(QDialog::Rejected);
            }
        });
        Find<QPushButton>(1)->click();
        // Measured after the click returns, so the time covers the whole OK handler winding down
        // after the cancel.
        return sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    }
    std::vector<std::string> AskedPages() {
        std::lock_guard lock(mutex);
        return askedPages;
    }
    // Counts both service paths; a total of zero proves no detection started.
    int Requests() const {
        return server.RequestCount("/getvideo/") + server.RequestCount("/webservice/");
    }
    QString TipShown() const {
        // Empty while the tip is hidden, so comparing with an empty QString checks that no tip
        // shows.
        return dialog.TipWindow().isVisible() ? dialog.TipWindow().Body() : QString();
    }
};

// Drops carriage returns, so the tip constants compare equal to the shown body whatever their line
// endings.
QString Tip(const char* text) {
    return QString::fromLatin1(text).remove(QLatin1Char('\r'));
}

// True once the silent name server on 127.0.0.1:53 holds a query it will never answer.
bool NameServerHoldsAQuery() {
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "sl local_address rem_address st tx_queue:rx_queue ..."
        if (fields.size() > 4 && fields[1] == "0100007F:0035") {
            // The receive queue is the hex part after the colon in "tx:rx"; any nonzero value
            // means a query sits there unread. A field without a colon yields an empty value,
            // which parses as 0.
            return fields[4].split(':').value(1).toULongLong(nullptr, 16) > 0;
        }
    }
    return false;
}

// Runs one row of this test program again in network and mount namespaces of its own, where the
// only name server never answers. Empty when it passed there; otherwise why not, and whether that
// is a skip (no namespace can be made here).
std::optional<QString> RunInsideSilentResolver(const QString& testAndRow, bool* skipped) {
    *skipped = false;
    const QString unshare = QStringLiteral("/usr/bin/unshare");
    QStringList arguments{QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--")};
    // Without root, an unprivileged user namespace mapped to root is needed before net and mount
    // namespaces can be made.
    if (geteuid() != 0) {
        arguments.prepend(QStringLiteral("--map-root-user"));
    }
    // A trial run of /bin/true decides whether namespaces work at all; if not, the row is skipped
    // rather than failed.
    if (!QFileInfo::exists(unshare) ||
        QProcess::execute(unshare, arguments + QStringList{QStringLiteral("/bin/true")}) != 0) {
        *skipped = true;
        return QStringLiteral("this machine does not let the test make network and mount "
                              "namespaces for a silent name server");
    }
    // The inner command runs the resolver helper with this test program and a "function:row"
    // argument, so only that row runs inside.
    arguments << QString::fromUtf8(BRELOX_SILENT_RESOLVER_PATH)
              << QCoreApplication::applicationFilePath() << testAndRow;
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the inner run test the row directly instead of launching itself again.
    environment.insert(QString::fromLatin1(kInsideSilentResolver), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(unshare, arguments);
    // A run still going after 120 s counts as a failure, not a skip.
    if (!inner.waitForFinished(120000)) {
        return QStringLiteral("the run inside the namespaces did not end");
    }
    const QString output = QString::fromLocal8Bit(inner.readAll());
    // Exit code 77 from the inner run is taken as a skip.
    if (inner.exitCode() == 77) {
        *skipped = true;
        return QStringLiteral("no silent name server could be set up: ") + output;
    }
    // A crash or any nonzero exit fails the row, with the merged output as the reason.
    if (inner.exitStatus() != QProcess::NormalExit || inner.exitCode() != 0) {
        return output;
    }
    return std::nullopt;
}

} // namespace

// QtTest runs each private slot as a test, and feeds each "_data" slot's rows to the slot of the
// same name.
class AddUrlModeTest : public QObject {
    Q_OBJECT

private slots:
    void OpensAsAddUrl();
    void FoundVideoClosesWithItsAddress();
    void RefusedOkKeepsEverythingTyped_data();
    void RefusedOkKeepsEverythingTyped();
    void NextOkRunsANewDetection();
    void CancelEndsTheLookupAtOnce_data();
    void CancelEndsTheLookupAtOnce();
};

void AddUrlModeTest::OpensAsAddUrl() {
    Fixture f;
    f.dialog.open();
    QCOMPARE(f.dialog.Mode(), CAddFileDlg::kModeVideoPage);
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Add URL"));
    QCOMPARE(f.Find<QLabel>(1011)->text(), QStringLiteral("The URL of video:"));
    QVERIFY(!f.Find<QPushButton>(1013)->isVisible());
    QVERIFY(f.Find<QPushButton>(1042)->isVisible());
    f.dialog.reject();
}

void AddUrlModeTest::FoundVideoClosesWithItsAddress() {
    Fixture f;
    f.dialog.open();
    // The surrounding spaces check that the page is asked trimmed while sourcePath keeps it
    // exactly as typed.
    f.Type(QStringLiteral(" http://videos.example/found "), QStringLiteral("$/out"),
           QStringLiteral("MP4-PSP"));

    QCOMPARE(f.PressOk(), QStringLiteral("Detecting video address"));

    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.dialog.videoAddress, std::string(kFoundVideo));
    QCOMPARE(f.dialog.sourcePath, std::string(" http://videos.example/found "));
    // "$/out" with no extension gets ".mp4" for MP4-PSP, both in outputPath and in the visible
    // field.
    QCOMPARE(f.dialog.outputPath, f.Expand(QStringLiteral("$/out.mp4")).toStdString());
    QCOMPARE(f.dialog.targetFormat, std::string("MP4-PSP"));
    // The chosen profile's current settings are copied into `advanced`.
    QVERIFY(f.dialog.advanced == FindProfile(f.profiles, "MP4-PSP")->current);
    QCOMPARE(f.Output()->text(), f.Expand(QStringLiteral("$/out.mp4")));
    QCOMPARE(f.AskedPages(), std::vector<std::string>{Base64Encode("http://videos.example/found")});
}

// An empty `waiting` means no detection may start: the server must see no request at all.
void AddUrlModeTest::RefusedOkKeepsEverythingTyped_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("detects");
    const QString detectionTip = Tip(kDetectionFailedTip);
    QTest::newRow("unknown page") << QString::fromLatin1(kUnknownPage)
                                  << QStringLiteral("$/out.mp4") << detectionTip << true;
    QTest::newRow("no scheme") << QStringLiteral("videos.example/found")
                               << QStringLiteral("$/out.mp4") << detectionTip << false;
    QTest::newRow("no server") << QStringLiteral("http:///found") << QStringLiteral("$/out.mp4")
                               << detectionTip << false;
    QTest::newRow("output in a missing directory")
        << QStringLiteral("http://videos.example/found") << QStringLiteral("$/missing/out.mp4")
        << Tip(kOutputPathInvalidTip) << false;
    // Both fields are bad in this row, yet the output tip is expected, so the output path is
    // checked before the page and no request is made.
    QTest::newRow("output is a directory")
        << QStringLiteral("no scheme at all") << QStringLiteral("$") << Tip(kOutputPathInvalidTip)
        << false;
}

void AddUrlModeTest::RefusedOkKeepsEverythingTyped() {
    QFETCH(QString, page);
    QFETCH(QString, output);
    QFETCH(QString, tip);
    QFETCH(bool, detects);
    Fixture f;
    // Set before OK to prove that a refused OK leaves an earlier address untouched.
    f.dialog.videoAddress = "http://earlier.example/kept.flv";
    f.dialog.open();
    f.Type(page, output, QStringLiteral("AVI-Xvid"));

    const QString waiting = f.PressOk();

    QCOMPARE(f.TipShown(), tip);
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(waiting, detects ? QStringLiteral("Detecting video address") : QString());
    // A refused OK that detects must have reached the server, and one that does not must have sent
    // nothing.
    QCOMPARE(f.Requests() > 0, detects);
    QCOMPARE(f.dialog.videoAddress, std::string("http://earlier.example/kept.flv"));
    QCOMPARE(f.Input()->text(), page);
    QCOMPARE(f.Output()->text(), f.Expand(output));
    QCOMPARE(f.Formats()->currentText(), QStringLiteral("AVI-Xvid"));
    f.dialog.reject();
}

void AddUrlModeTest::NextOkRunsANewDetection() {
    Fixture f;
    f.dialog.open();
    f.Type(QString::fromLatin1(kUnknownPage), QStringLiteral("$/out.avi"),
           QStringLiteral("AVI-Xvid"));
    f.PressOk();
    QCOMPARE(f.TipShown(), Tip(kDetectionFailedTip));
    // A failed detection leaves the fresh dialog's address empty.
    QCOMPARE(f.dialog.videoAddress, std::string());

    f.Input()->setText(QStringLiteral("http://videos.example/found"));
    QCOMPARE(f.PressOk(), QStringLiteral("Detecting video address"));
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.videoAddress, std::string(kFoundVideo));
    // The found page is asked again after the failure, so two pages are recorded in total.
    QCOMPARE(f.AskedPages().size(), std::size_t(2));
}

void AddUrlModeTest::CancelEndsTheLookupAtOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("silentNameServer");
    QTest::addColumn<bool>("silentAddress");
    // Three ways of cancelling times two silent targets, plus one silent-address row: seven rows.
    for (const char* how : {"button", "Escape", "close box"}) {
        QTest::addRow("%s, server never answers", how)
            << QString::fromLatin1(how) << false << false;
        QTest::addRow("%s, name server never answers", how)
            << QString::fromLatin1(how) << true << false;
    }
    // The services found nothing; the address itself is asked and never answers.
    QTest::addRow("button, address never answers") << QStringLiteral("button") << false << true;
}

// The lookup may wait up to four fetches' time limits; its Cancel waits for none of them, and the
// add dialog stays as it was, ready for the next OK.
void AddUrlModeTest::CancelEndsTheLookupAtOnce() {
    QFETCH(QString, how);
    QFETCH(bool, silentNameServer);
    QFETCH(bool, silentAddress);
    const bool inside = qEnvironmentVariableIsSet(kInsideSilentResolver);
    if (silentNameServer && !inside) {
        bool skipped = false;
        // The data tag picks out this one row for the inner run.
        const auto failure =
            RunInsideSilentResolver(QStringLiteral("CancelEndsTheLookupAtOnce:") +
                                        QString::fromLatin1(QTest::currentDataTag()),
                                    &skipped);
        if (failure && skipped) {
            QSKIP(qPrintable(*failure));
        }
        // Fails with the inner output unless the inner run passed.
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        return;
    }
    Fixture f;
    // Names under ".invalid" cannot resolve through public DNS, so inside the namespaces the
    // lookup stays stuck waiting on the silent name server.
    if (silentNameServer) {
        f.dialog.SetVideoLookup(f.settings, f.store,
                                {"http://lookup.brelox.invalid", "http://lookup.brelox.invalid"});
    }
    // For silentAddress the page lives on the local server; the services answer "false", so the
    // dialog fetches the page itself and that fetch blocks.
    const QString page = silentAddress ? QString::fromStdString(f.server.Url("/silent.mp4"))
                                       : QString::fromLatin1(kSilentPage);
    if (silentAddress) {
        f.server.Route("/silent.mp4", [&f](const httplib::Request&, httplib::Response&) {
            f.server.WaitForStop(std::chrono::minutes(2));
        });
        std::lock_guard lock(f.mutex);
        // PressOkThenCancel never clears this flag, so the service answers arrive without waiting
        // for the waiting dialog.
        f.waitingSeen = true; // the services answer at once
    }
    f.dialog.videoAddress = "http://earlier.example/kept.flv";
    f.dialog.open();
    f.Type(page, QStringLiteral("$/out.mp4"), QStringLiteral("AVI-Xvid"));

    // Picks what must be pending before the cancel: the address fetch, a held DNS query, or a
    // service request.
    const qint64 took = f.PressOkThenCancel(how, [&] {
        if (silentAddress) {
            return f.server.RequestCount("/silent.mp4") > 0;
        }
        return silentNameServer ? NameServerHoldsAQuery() : f.server.RequestCount("/getvideo/") > 0;
    });

    QVERIFY2(took >= 0, "the wait was not cancelled");
    // Cancelling must end the wait in under a second, far below any fetch time limit.
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("cancelling took %1 ms").arg(took)));
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(f.TipShown(), QString());
    QCOMPARE(f.Input()->text(), page);
    QCOMPARE(f.Output()->text(), f.Expand(QStringLiteral("$/out.mp4")));
    QCOMPARE(f.Formats()->currentText(), QStringLiteral("AVI-Xvid"));
    QCOMPARE(f.dialog.videoAddress, std::string("http://earlier.example/kept.flv"));
    // Skipped for silentAddress, where the services did answer before the address was fetched.
    QVERIFY2(silentAddress || !f.store.Contains("ID"),
             "the cancelled lookup went on to its next attempt");
    // The re-detection is skipped with a silent name server, because there the lookup services
    // cannot be resolved.
    if (!silentNameServer) {
        f.Input()->setText(QStringLiteral("http://videos.example/found"));
        QCOMPARE(f.PressOk(), QStringLiteral("Detecting video address"));
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.videoAddress, std::string(kFoundVideo));
    }
}

// Creates the application and runs the slots; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_MAIN(AddUrlModeTest)
#include "add_url_mode_test.moc"
