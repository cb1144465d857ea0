/*
 * Hands an address to QDesktopServices, which opens it in the system's handler.
 */
#include "ui/toolkit/url_opener.h"

#include <QDesktopServices>

namespace brelox {

void CDesktopUrlOpener::Open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace brelox
