#include "support/http_test_server.h"
#include "support/recording_url_opener.h"
#include "ui/publisher.h"
#include "ui/web_browser.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace brelox;
using brelox::testing::HttpTestServer;
using brelox::testing::RecordingUrlOpener;

namespace {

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
    server.Route(path, [&server, body, delay](const httplib::Request&, httplib::Response& reply) {
        server.WaitForStop(delay);
        reply.set_content(body, "text/html");
    });
}

// The middle of the first piece of text that belongs to a link, in viewport coordinates.
QPoint LinkPosition(CWebBrowser2& view) {
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                QTextCursor cursor(view.document());
                cursor.setPosition(fragment.fragment().position() + 1);
                return view.cursorRect(cursor).center();
            }
        }
    }
    return {-1, -1};
}

} // namespace

class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void BannerAddressIsOnPublishersSite();
    void ShowsPageFromServerWithoutScripts();
    void UnreachablePageLeavesViewEmpty_data();
    void UnreachablePageLeavesViewEmpty();
    void LinkOpensInSystemBrowser();
    void LastNavigationWins();
    void DestroyedWhileFetching();
};

void WebBrowserTest::BannerAddressIsOnPublishersSite() {
    QCOMPARE(BannerPage(), QUrl(QStringLiteral("http://www.brelox.example/banners/banner.html")));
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
    QCOMPARE(complete.front().at(1).toBool(), true);
    QCOMPARE(complete.front().at(0).toUrl(), QUrl(Url(server, "/banners/banner.html")));
    const QString shown = view.toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Convert every video with Brelox")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Today's offer")), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("written by a script")) &&
                 !shown.contains(QStringLiteral("document.write")),
             qPrintable(shown));
    QVERIFY(view.isReadOnly());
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
        server.reset();
    }
    CWebBrowser2 view;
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
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(Url(server, "/offers.html"))});
    QVERIFY(view.toPlainText().contains(QStringLiteral("Convert every video with Brelox")));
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
    QTRY_COMPARE_WITH_TIMEOUT(server.RequestCount("/old.html"), 1, 10000);
    QTest::qWait(600);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.front().at(0).toUrl(), QUrl(Url(server, "/new.html")));
    QCOMPARE(view.toPlainText(), QStringLiteral("new page"));
}

// The fetch still runs when the view goes; its page must not reach the destroyed view.
void WebBrowserTest::DestroyedWhileFetching() {
    HttpTestServer server;
    ServeSlowly(server, "/banners/banner.html", kBanner, std::chrono::milliseconds(300));
    auto view = std::make_unique<CWebBrowser2>();
    view->Navigate(Url(server, "/banners/banner.html"));
    QTRY_COMPARE_WITH_TIMEOUT(server.RequestCount("/banners/banner.html"), 1, 10000);
    view.reset();
    QTest::qWait(100);
}

QTEST_MAIN(WebBrowserTest)
#include "web_browser_test.moc"
