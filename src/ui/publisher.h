/*
 * Builds the URLs of the publisher's pages by joining the base kPublisherWebSite and a page path
 * as Latin-1 text.
 */
#pragma once

#include "net/publisher_site.h"

#include <QString>
#include <QUrl>

namespace brelox {

// Pages on the publisher's web site.
inline constexpr const char* kBannerPagePath = "/banners/banner.html";
inline constexpr const char* kHelpPagePath = "/members_help.php";

// No slash is added between base and path, so the path brings its own, as both paths here do.
inline QUrl PublisherPage(const char* path) {
    return QUrl(QString::fromLatin1(kPublisherWebSite) + QString::fromLatin1(path));
}

inline QUrl BannerPage() {
    return PublisherPage(kBannerPagePath);
}

inline QUrl HelpPage() {
    return PublisherPage(kHelpPagePath);
}

} // namespace brelox
