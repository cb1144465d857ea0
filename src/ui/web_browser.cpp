#include "ui/web_browser.h"

#include "net/http_fetch.h"

#include <QImage>
#include <algorithm>

namespace brelox {
namespace {

HttpSessionOptions WithBannerTimeouts(HttpSessionOptions options) {
    options.connectTimeout = std::min(options.connectTimeout, CWebBrowser2::kLongestWait);
    options.stallTimeout = std::min(options.stallTimeout, CWebBrowser2::kLongestWait);
    return options;
}

bool IsBundled(const QUrl& name) {
    return name.scheme() == QStringLiteral("qrc") ||
           (name.scheme().isEmpty() && name.path().startsWith(QStringLiteral(":/")));
}

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
}

} // namespace

CWebBrowser2::CWebBrowser2(QWidget* parent, IUrlOpener* opener, const HttpSessionOptions& options)
    : QTextBrowser(parent), opener_(opener != nullptr ? opener : &desktopOpener_),
      options_(WithBannerTimeouts(options)) {
    setReadOnly(true);
    UseBrowserColours();
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CWebBrowser2::OpenLink);
}

CWebBrowser2::~CWebBrowser2() = default;

// A page is made for a browser, which draws it black on white unless the page says otherwise;
// on a dark desktop's colours a page that sets only its text colour would be dark on dark.
void CWebBrowser2::UseBrowserColours() {
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::Link, QColor(0, 0, 238));
        colours.setColor(group, QPalette::LinkVisited, QColor(85, 26, 139));
    }
    setPalette(colours);
}

// An earlier fetch still on its way goes on; its page is not shown.
void CWebBrowser2::Navigate(const QString& url) {
    const int navigation = ++lastNavigation_;
    const QUrl address(url);
    fetches_.Start(
        this,
        [options = options_, address](const CancelFlag& cancelled) {
            return Fetch(options, address, cancelled);
        },
        [this, navigation, address](const std::optional<FetchedPage>& page) {
            ShowPage(navigation, address, page);
        });
}

std::optional<CWebBrowser2::FetchedPage> CWebBrowser2::Fetch(const HttpSessionOptions& options,
                                                             const QUrl& url,
                                                             const CancelFlag& cancelled) {
    HttpRequest request;
    request.url = url.toString().toStdString();
    request.cancelled = &cancelled;
    auto reply = HttpFetch(options, request);
    if (!reply) {
        return std::nullopt;
    }
    return FetchedPage{QString::fromUtf8(reply->body), reply->status >= 200 && reply->status < 300};
}

void CWebBrowser2::ShowPage(int navigation, const QUrl& url,
                            const std::optional<FetchedPage>& page) {
    if (navigation != lastNavigation_) {
        return;
    }
    pageUrl_ = url;
    // An error page is shown like any other, as a browser would.
    if (page) {
        setHtml(page->html);
    } else {
        clear();
    }
    emit NavigateComplete(url, page && page->ok);
}

// A page that names /dev/zero as its picture would be read until memory runs out, and any file
// it names would be shown; a picture on the web would have to be fetched on the window thread.
// The answer for those is blank but never null: on a null answer the document reads a local
// file itself, and the picture handler loads the picture's file by its name.
QVariant CWebBrowser2::loadResource(int type, const QUrl& name) {
    if (IsBundled(name)) {
        return QTextBrowser::loadResource(type, name);
    }
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}

void CWebBrowser2::OpenLink(const QUrl& link) {
    const QUrl target = pageUrl_.resolved(link);
    // file:, javascript: or a program's own scheme would hand the page's choice to the desktop.
    if (IsWebAddress(target)) {
        opener_->Open(target);
    }
}

} // namespace brelox
