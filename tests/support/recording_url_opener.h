#pragma once

#include "ui/toolkit/url_opener.h"

#include <QList>
#include <QUrl>

namespace brelox::testing {

// Stands in for the system's browser: keeps every address it was asked to open.
class RecordingUrlOpener final : public IUrlOpener {
public:
    void Open(const QUrl& url) override { opened.append(url); }

    QList<QUrl> opened;
};

} // namespace brelox::testing
