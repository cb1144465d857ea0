#pragma once

#include "net/http_session.h"
#include "ui/toolkit/background_job.h"
#include "ui/toolkit/url_opener.h"

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <chrono>
#include <optional>

namespace brelox {

// The banner strip: shows one web page, fetched in the background through the program's HTTP
// layer. It runs no scripts and never navigates by itself: a link opens in the system's browser,
// and only when it is an http or https address. The page is a stranger's: of what it names, only
// the program's own bundled resources are loaded, never a file of this machine.
class CWebBrowser2 : public QTextBrowser {
    Q_OBJECT

public:
    // The banner gives up sooner than a download.
    static constexpr std::chrono::seconds kLongestWait{10};

    // Without an opener links go to the system's browser; without options the page is fetched
    // directly, through no proxy.
    explicit CWebBrowser2(QWidget* parent = nullptr, IUrlOpener* opener = nullptr,
                          const HttpSessionOptions& options = {});
    ~CWebBrowser2() override;

    // Shows the page at `url` once it has arrived; a page that cannot be fetched leaves the view
    // empty. Only the last navigation is shown. Images of the page are not fetched.
    void Navigate(const QString& url);
    QUrl PageUrl() const { return pageUrl_; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // The last navigation has ended; `ok` when its page arrived with a success status.
    void NavigateComplete(const QUrl& url, bool ok);

private:
    struct FetchedPage {
        QString html;
        bool ok = false;
    };

    // Runs on the fetch's own thread.
    static std::optional<FetchedPage> Fetch(const HttpSessionOptions& options, const QUrl& url,
                                            const CancelFlag& cancelled);
    void ShowPage(int navigation, const QUrl& url, const std::optional<FetchedPage>& page);
    void OpenLink(const QUrl& link);
    void UseBrowserColours();

    CDesktopUrlOpener desktopOpener_;
    IUrlOpener* opener_;
    HttpSessionOptions options_;
    QUrl pageUrl_;
    int lastNavigation_ = 0;
    // Destroyed first: the view's going away cancels the fetches in flight, which give up at once
    // whatever they wait for, so the join is short and no fetch outlives the view.
    CBackgroundJob fetches_;
};

} // namespace brelox
