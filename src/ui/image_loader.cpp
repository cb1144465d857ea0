#include "ui/image_loader.h"

#include "ui/widget_resources.h"

#include <QFileInfo>
#include <QImageReader>

namespace brelox {

std::optional<QImage> LoadImageFromResource(int number, const QString& type) {
    return LoadImageFromResource(QString::number(number), type);
}

std::optional<QImage> LoadImageFromResource(const QString& name, const QString& type) {
    const QString path = ResourcePath(type, name);
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QImageReader reader(path);
    return reader.read();
}

} // namespace brelox
