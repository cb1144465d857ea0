/*
 * Tests the embedded banner view against local HTTP servers and sockets that never answer. It
 * checks that the view shows pages without running scripts, that it loads only bundled pictures
 * and style sheets, and that links go to an injected opener only for web addresses. Other tests
 * check that a newer navigation replaces an older one, and that neither navigating nor destroying
 * the view waits on a fetch that is still running. The last test runs the unresolvable-host case
 * again in a child process, inside namespaces whose only name server never answers.
 */
#include "support/http_test_server.h"
#include "support/recording_url_opener.h"
#include "ui/publisher.h"
#include "ui/web_browser.h"
#include "ui/widget_resources.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brelox;
using brelox::testing::HttpTestServer;
using brelox::testing::RecordingUrlOpener;

namespace {

// The script writes text into the page, so that text appearing in the view would show that scripts
// had been run.
constexpr const char* kBanner = R"(<html><head><title>Banner</title>
<script>document.write("written by a script");</script></head>
<body><p>Convert every video with Brelox</p><p><a href="/offers.html">Today's offer</a></p>
</body></html>)";

QString Url(const HttpTestServer& server, const std::string& path) {
    return QString::fromStdString(server.Url(path));
}

// A page that arrives only after `delay`, so a test can act while it is on its way.
void ServeSlowly(HttpTestServer& server, const std::string& path, std::string body,
                 std::chrono::milliseconds delay) {
    // The handler holds `server` by reference, so the server must outlive every request routed
    // here; `body` is copied into the handler.
    server.Route(path, [&server, body, delay](const httplib::Request&, httplib::Response& reply) {
        // The reply is held back for `delay` before its content is set.
        server.WaitForStop(delay);
        reply.set_content(body, "text/html");
    });
}

// A listening socket on 127.0.0.1 that never answers. Accepting, it takes each connection and
// reads nothing; not accepting, with its one queue place taken, it leaves every further
// connection unfinished.
class SilentServer {
public:
    explicit SilentServer(bool accepting) {
        // The address stays zeroed apart from family and host, so its port is 0 and the system
        // picks a free one; getsockname below reads that port back.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        // A backlog of 0 leaves room for one queued connection, which the filler below takes when
        // not accepting.
        listen(listener_, 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (accepting) {
            acceptor_ = std::thread([this] { AcceptUntilStopped(); });
        } else {
            // This connection is never accepted or read; it only holds the queue place, and it is
            // closed in the destructor with the other held sockets.
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            held_.push_back(filler);
        }
    }
    // The acceptor checks `stopping_` at least every 50 ms, so the join waits at most about that
    // long. The held sockets are closed only after the join, because the acceptor appends to
    // `held_`.
    ~SilentServer() {
        stopping_ = true;
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        for (int held : held_) {
            close(held);
        }
        close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // The path matches the banner path that the view is asked for elsewhere; nothing is ever
    // served on it.
    QString Url() const {
        return QStringLiteral("http://127.0.0.1:%1/banners/banner.html").arg(port_);
    }
    int Accepted() const { return accepted_; }

private:
    void AcceptUntilStopped() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms timeout keeps the loop checking the stop flag while no client connects.
            if (poll(&waiting, 1, 50) == 1) {
                // Accepted sockets are kept open and never read, so the client waits for a reply
                // that never comes.
                held_.push_back(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
                ++accepted_;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    // Written by the acceptor only while it runs, read after it has been joined.
    std::vector<int> held_;
};

// The middle of the first piece of text that belongs to a link, in viewport coordinates.
QPoint LinkPosition(CWebBrowser2& view) {
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                QTextCursor cursor(view.document());
                // Moving one character past the fragment's start puts the cursor inside the link
                // text rather than on its edge, so the centre of the cursor rectangle falls on the
                // link.
                cursor.setPosition(fragment.fragment().position() + 1);
                return view.cursorRect(cursor).center();
            }
        }
    }
    // Callers check for a negative x to tell that no link was found.
    return {-1, -1};
}

} // namespace

class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWidgetResources(); }
    void BannerAddressIsOnPublishersSite();
    void LoadsOnlyBundledResources_data();
    void LoadsOnlyBundledResources();
    void PageCannotShowALocalFile();
    void LinksOpenOnlyWebAddresses_data();
    void LinksOpenOnlyWebAddresses();
    void ShowsPageFromServerWithoutScripts();
    void UnreachablePageLeavesViewEmpty_data();
    void UnreachablePageLeavesViewEmpty();
    void LinkOpensInSystemBrowser();
    void LastNavigationWins();
    void DestroyedWhileFetching();
    void NavigateAndCloseNeverWait_data();
    void NavigateAndCloseNeverWait();
    void CloseIsPromptWhileTheNameServerIsSilent();
};

void WebBrowserTest::BannerAddressIsOnPublishersSite() {
    // The banner address is fixed, not taken from a setting.
    QCOMPARE(BannerPage(), QUrl(QStringLiteral("http://www.brelox.example/banners/banner.html")));
}

// A picture on this machine that a page may name.
QString MakeLocalPicture(const QTemporaryDir& dir) {
    // At 8 x 8 the picture is larger than the 1 x 1 blank that HoldsData treats as nothing loaded.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("local.png"));
    picture.save(path);
    return path;
}

void WebBrowserTest::LoadsOnlyBundledResources_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name"); // "%1" stands for the folder of a local picture
    QTest::addColumn<bool>("loaded");
    const int image = QTextDocument::ImageResource;
    const int styleSheet = QTextDocument::StyleSheetResource;
    // With the current folder switched to the picture's folder, every row except the bundled ones
    // names a file that exists, so `loaded` is false only because the view refuses it.
    QTest::newRow("local path") << image << QStringLiteral("%1/local.png") << false;
    QTest::newRow("file address") << image << QStringLiteral("file://%1/local.png") << false;
    QTest::newRow("relative name") << image << QStringLiteral("local.png") << false;
    QTest::newRow("style sheet") << styleSheet << QStringLiteral("file://%1/local.png") << false;
    QTest::newRow("web picture") << image << QStringLiteral("http://127.0.0.1:9/a.png") << false;
    QTest::newRow("bundled") << image << QStringLiteral(":/icon/122") << true;
    QTest::newRow("bundled qrc") << image << QStringLiteral("qrc:/icon/122") << true;
}

// More than the blank the view answers with for what it does not load.
bool HoldsData(const QVariant& resource) {
    const QImage image = resource.value<QImage>();
    // A null image has width and height 0, so an empty QVariant counts as no data.
    return !resource.toByteArray().isEmpty() || !resource.toString().isEmpty() ||
           image.width() > 1 || image.height() > 1;
}

// Asked through the page's document, as its layout asks. Not /dev/zero itself: a view that read
// it would take the machine's memory with it.
void WebBrowserTest::LoadsOnlyBundledResources() {
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    MakeLocalPicture(dir);
    const QString before = QDir::currentPath();
    // The relative name "local.png" resolves against the current folder, so it points at the
    // picture only while this switch lasts.
    QDir::setCurrent(dir.path());
    CWebBrowser2 view;
    const QVariant resource = view.document()->resource(type, QUrl(name.arg(dir.path())));
    // The folder is restored before the comparison, so a failing QCOMPARE, which returns at once,
    // still leaves the process in its earlier folder.
    QDir::setCurrent(before);
    QCOMPARE(HoldsData(resource), loaded);
}

void WebBrowserTest::PageCannotShowALocalFile() {
    QTemporaryDir dir;
    const QString picture = MakeLocalPicture(dir);
    HttpTestServer server;
    // The same picture is named three ways: as a plain path, as a file address, and as a
    // file-address style sheet.
    const QString page = QStringLiteral("<p>offer</p><img src=\"%1\"><img src=\"file://%1\">"
                                        "<link rel=\"stylesheet\" href=\"file://%1\">")
                             .arg(picture);
    server.ServeFile("/banner.html", page.toStdString());
    CWebBrowser2 view;
    view.resize(544, 120);
    view.show();
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(Url(server, "/banner.html"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    view.grab(); // lays out and paints, which asks for the pictures
    // The page text is shown, so only its references to local files are held back.
    QVERIFY(view.toPlainText().contains(QStringLiteral("offer")));
    for (const QString& name : {picture, QStringLiteral("file://") + picture}) {
        // After layout and painting have asked for them, the document must still give no data for
        // either name.
        QVERIFY2(!HoldsData(view.document()->resource(QTextDocument::ImageResource, QUrl(name))),
                 qPrintable(name));
    }
}

void WebBrowserTest::LinksOpenOnlyWebAddresses_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened"); // empty: nothing opens; "/...": on the page's server
    // The uppercase scheme is expected in lowercase, as QUrl normalises it.
    QTest::newRow("http") << QStringLiteral("http://a.example/x")
                          << QStringLiteral("http://a.example/x");
    QTest::newRow("https") << QStringLiteral("HTTPS://a.example/x")
                           << QStringLiteral("https://a.example/x");
    QTest::newRow("relative") << QStringLiteral("/offers.html") << QStringLiteral("/offers.html");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("mailto") << QStringLiteral("mailto:a@example.com") << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://a.example/x") << QString();
    QTest::newRow("program scheme") << QStringLiteral("steam://run/1") << QString();
}

void WebBrowserTest::LinksOpenOnlyWebAddresses() {
    QFETCH(QString, link);
    QFETCH(QString, opened);
    HttpTestServer server;
    server.ServeFile("/banners/banner.html",
                     QStringLiteral("<a href=\"%1\">offer</a>").arg(link).toStdString());
    RecordingUrlOpener opener;
    // Clicks on links go to `opener`, which records each address it is given instead of opening
    // it.
    CWebBrowser2 view(nullptr, &opener);
    view.resize(544, 120);
    view.show();
    // The click must land on a viewport that is actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(Url(server, "/banners/banner.html"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    // The link's position is read only after completion, once the document holds the page.
    const QPoint at = LinkPosition(view);
    QVERIFY(at.x() >= 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QList<QUrl> expected;
    // An empty `opened` expects an empty list: the click must reach the opener with nothing at
    // all.
    if (!opened.isEmpty()) {
        // A relative link resolves against the page it is on.
        expected.append(opened.startsWith(u'/') ? QUrl(Url(server, opened.toStdString()))
                                                : QUrl(opened));
    }
    QCOMPARE(opener.opened, expected);
}

void WebBrowserTest::ShowsPageFromServerWithoutScripts() {
    HttpTestServer server;
    server.ServeFile("/banners/banner.html", kBanner);
    CWebBrowser2 view;
    view.resize(544, 70);
    view.show();
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(Url(server, "/banners/banner.html"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    // The NavigateComplete arguments are the address at index 0 and whether the page loaded at
    // index 1.
    QCOMPARE(complete.front().at(1).toBool(), true);
    QCOMPARE(complete.front().at(0).toUrl(), QUrl(Url(server, "/banners/banner.html")));
    const QString shown = view.toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Convert every video with Brelox")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Today's offer")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("written by a script")) &&
                 !shown.contains(QStringLiteral("document.write")),
             qPrintable(shown));
    QVERIFY(view.isReadOnly());
    // The rendered banner is saved to the system's temporary folder; no check reads it.
    view.grab().save(QDir::temp().filePath(QStringLiteral("brelox-banner.png")));
}

void WebBrowserTest::UnreachablePageLeavesViewEmpty_data() {
    QTest::addColumn<bool>("serverGone");
    QTest::newRow("page not found") << false;
    QTest::newRow("nobody listening") << true;
}

void WebBrowserTest::UnreachablePageLeavesViewEmpty() {
    QFETCH(bool, serverGone);
    auto server = std::make_unique<HttpTestServer>();
    const QString url = Url(*server, "/banners/banner.html");
    if (serverGone) {
        // Destroying the server after taking its address leaves nothing listening on that port.
        // The other row keeps the server, which has no route for the path.
        server.reset();
    }
    CWebBrowser2 view;
    // Stale text in the view must be cleared even though the navigation fails.
    view.setPlainText(QStringLiteral("stale"));
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(url);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    QCOMPARE(complete.front().at(1).toBool(), false);
    QVERIFY2(!view.toPlainText().contains(QStringLiteral("stale")), qPrintable(view.toPlainText()));
}

void WebBrowserTest::LinkOpensInSystemBrowser() {
    HttpTestServer server;
    server.ServeFile("/banners/banner.html", kBanner);
    RecordingUrlOpener opener;
    CWebBrowser2 view(nullptr, &opener);
    view.resize(544, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(Url(server, "/banners/banner.html"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);

    const QPoint link = LinkPosition(view);
    QVERIFY(link.x() >= 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link);
    // The relative link is resolved against the page's server before it reaches the opener.
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(Url(server, "/offers.html"))});
    QVERIFY(view.toPlainText().contains(QStringLiteral("Convert every video with Brelox")));
    // The view asks the server for nothing after the click, and it keeps showing the banner.
    QCOMPARE(server.RequestCount("/offers.html"), 0);
}

void WebBrowserTest::LastNavigationWins() {
    HttpTestServer server;
    ServeSlowly(server, "/old.html", "<p>old page</p>", std::chrono::milliseconds(400));
    server.ServeFile("/new.html", "<p>new page</p>");
    CWebBrowser2 view;
    QSignalSpy complete(&view, &CWebBrowser2::NavigateComplete);
    view.Navigate(Url(server, "/old.html"));
    view.Navigate(Url(server, "/new.html"));
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 10000);
    // Waiting until the slow request has reached the server makes sure the old fetch was really
    // under way.
    QTRY_COMPARE_WITH_TIMEOUT(server.RequestCount("/old.html"), 1, 10000);
    // 600 ms is longer than the 400 ms delay, so a late reply for the old page has had time to
    // arrive and be ignored.
    QTest::qWait(600);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.front().at(0).toUrl(), QUrl(Url(server, "/new.html")));
    QCOMPARE(view.toPlainText(), QStringLiteral("new page"));
}

// The fetch still runs when the view goes: it gives up rather than wait for its page, and
// nothing it might still post reaches the destroyed view.
void WebBrowserTest::DestroyedWhileFetching() {
    HttpTestServer server;
    ServeSlowly(server, "/banners/banner.html", kBanner, std::chrono::minutes(1));
    auto view = std::make_unique<CWebBrowser2>();
    view->Navigate(Url(server, "/banners/banner.html"));
    // Only once the server has the request is the fetch under way when the view is destroyed.
    QTRY_COMPARE_WITH_TIMEOUT(server.RequestCount("/banners/banner.html"), 1, 10000);
    QElapsedTimer destroying;
    destroying.start();
    view.reset();
    // Destruction must take less than half of the view's longest wait, so the view cannot be
    // waiting out that limit.
    const auto limit = std::chrono::milliseconds(CWebBrowser2::kLongestWait).count() / 2;
    QVERIFY2(destroying.elapsed() < limit, qPrintable(QString::number(destroying.elapsed())));
    // Delivering every pending event after destruction would reach the view if the fetch still
    // posted to it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void WebBrowserTest::NavigateAndCloseNeverWait_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("server accepts and never replies") << QStringLiteral("silent");
    QTest::newRow("connection never completes") << QStringLiteral("unfinished");
    QTest::newRow("host cannot be resolved") << QStringLiteral("unresolvable");
}

// The banner's fetch may wait for up to its time limits; the window must wait for none of it,
// neither when it navigates nor when it closes.
void WebBrowserTest::NavigateAndCloseNeverWait() {
    QFETCH(QString, kind);
    // Generous: only a fetch that holds the window up takes this long.
    constexpr auto kBound = std::chrono::seconds(3);
    // Each kind is run twice: closing right after Navigate, and closing once the request has had
    // time to be under way.
    for (const bool waitForRequest : {false, true}) {
        std::unique_ptr<SilentServer> server;
        // The .invalid top-level domain is reserved and never resolves.
        QString url = QStringLiteral("http://banner.brelox.invalid/banners/banner.html");
        if (kind != QStringLiteral("unresolvable")) {
            // "silent" accepts each connection and never replies; "unfinished" never completes the
            // connection.
            server = std::make_unique<SilentServer>(kind == QStringLiteral("silent"));
            url = server->Url();
        }
        auto view = std::make_unique<CWebBrowser2>();
        auto started = std::chrono::steady_clock::now();
        view->Navigate(url);
        QVERIFY2(std::chrono::steady_clock::now() - started < kBound, "Navigate waited");
        // Only the accepting server can report that a connection arrived; the other kinds get a
        // fixed 300 ms instead.
        if (waitForRequest && kind == QStringLiteral("silent")) {
            QTRY_COMPARE_WITH_TIMEOUT(server->Accepted(), 1, 10000);
        } else if (waitForRequest) {
            QTest::qWait(300);
        }
        started = std::chrono::steady_clock::now();
        view.reset();
        const auto closing = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        QVERIFY2(closing < kBound,
                 qPrintable(QStringLiteral("closing took %1 ms").arg(closing.count())));
    }
}

// A name lookup that the name server never answers lasts as long as the system's resolver waits;
// the view must not wait for it. Runs the unresolvable case again in its own namespaces, where the
// only name server is a silent one.
void WebBrowserTest::CloseIsPromptWhileTheNameServerIsSilent() {
    const QString unshare = QStringLiteral("/usr/bin/unshare");
    if (!QFileInfo::exists(unshare)) {
        QSKIP("no /usr/bin/unshare: cannot make the namespaces for a silent name server");
    }
    QStringList arguments{QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--")};
    // Without root, the namespaces are made in a user namespace where the current user maps to
    // root.
    if (geteuid() != 0) {
        arguments.prepend(QStringLiteral("--map-root-user"));
    }
    // A trial run of /bin/true tells a machine that forbids the namespaces apart from a failure of
    // the test itself.
    if (QProcess::execute(unshare, arguments + QStringList{QStringLiteral("/bin/true")}) != 0) {
        QSKIP("this machine does not let the test make network and mount namespaces");
    }
    // The helper at BRELOX_SILENT_RESOLVER_PATH is given this test binary and the argument
    // "function:row", which QtTest reads as the one data row of NavigateAndCloseNeverWait to run.
    arguments << QString::fromUtf8(BRELOX_SILENT_RESOLVER_PATH)
              << QCoreApplication::applicationFilePath()
              << QStringLiteral("NavigateAndCloseNeverWait:host cannot be resolved");
    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(unshare, arguments);
    // The child is allowed two minutes; a child that has not finished by then fails the test.
    QVERIFY(inner.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(inner.readAll());
    // Exit code 77 from the child is taken as a skip, not a failure, and its merged output goes
    // into the skip message.
    if (inner.exitCode() == 77) {
        QSKIP(qPrintable(QStringLiteral("no silent name server could be set up: ") + output));
    }
    QVERIFY2(inner.exitStatus() == QProcess::NormalExit && inner.exitCode() == 0,
             qPrintable(output));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
