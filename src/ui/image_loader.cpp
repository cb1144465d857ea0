#include "ui/image_loader.h"

#include "ui/widget_resources.h"

#include <QFileInfo>
#include <QImageReader>

namespace brelox {
namespace {

// The program's own pictures are PNG files named by number, without a suffix. Guessing the format
// of such a file loads and asks every image plugin, a good part of the window's start-up; so PNG
// is tried first, and the guess only for a picture that is no PNG.
QImage ReadImage(const QString& path) {
    QImageReader png(path, "png");
    png.setAutoDetectImageFormat(false);
    if (QImage image = png.read(); !image.isNull()) {
        return image;
    }
    QImageReader any(path);
    return any.read();
}

} // namespace

std::optional<QImage> LoadImageFromResource(int number, const QString& type) {
    return LoadImageFromResource(QString::number(number), type);
}

std::optional<QImage> LoadImageFromResource(const QString& name, const QString& type) {
    const QString path = ResourcePath(type, name);
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return ReadImage(path);
}

} // namespace brelox
