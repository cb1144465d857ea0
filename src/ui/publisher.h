#pragma once

#include <QString>
#include <QUrl>

namespace brelox {

// The publisher's web site, until a real address is known.
inline constexpr const char* kPublisherWebSite = "http://www.brelox.example";
inline constexpr const char* kBannerPagePath = "/banners/banner.html";
inline constexpr const char* kHelpPagePath = "/members_help.php";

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
