/*
 * Loads a bitmap resource, replaces three fixed greys with the palette's colours, and paints the
 * picture stretched over the label with the transparent colour cleared and the label's text on
 * top. The resource number or name last asked for is remembered, so a palette or style change can
 * load it again with the new colours. SetBitmap forgets both, so its picture stays as given. Every
 * setter calls update(), and paintEvent rebuilds the visible part from bitmap_ on each paint.
 */
#include "ui/bitmap_picture.h"

#include "ui/image_loader.h"
#include "ui/widget_resources.h"

#include <QEvent>
#include <QPainter>

namespace brelox {
namespace {

// Bitmaps are drawn with these three greys where they want the look of the desktop's 3D elements.
struct SystemGrey {
    QRgb grey;
    QPalette::ColorRole role;
};
// Each grey must equal a whole RGB32 pixel exactly, so a grey that is off by one level is left as
// it is.
constexpr SystemGrey kSystemGreys[] = {
    {qRgb(128, 128, 128), QPalette::Dark},
    {qRgb(192, 192, 192), QPalette::Button},
    {qRgb(223, 223, 223), QPalette::Midlight},
};

QImage MapSystemGreys(QImage image, const QPalette& palette) {
    // RGB32 stores every pixel as one QRgb with alpha 0xff, which lets the scan-line cast below
    // read it and lets the equality test match qRgb values.
    image.convertTo(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            for (const SystemGrey& grey : kSystemGreys) {
                if (line[x] == grey.grey) {
                    line[x] = palette.color(grey.role).rgb();
                    // The three greys differ, so at most one can match and the rest are skipped.
                    break;
                }
            }
        }
    }
    return image;
}

} // namespace

CBitmapPicture::CBitmapPicture(QWidget* parent) : QLabel(parent) {}

void CBitmapPicture::LoadBitmapResource(int number) {
    // Recorded before the load, so Reload tries this number again even when this attempt failed.
    resourceNumber_ = number;
    resourceName_.clear();
    // The number is looked up as its decimal text, for example 130 as "130".
    if (auto loaded = LoadWithSystemColours(QString::number(number))) {
        bitmap_ = std::move(*loaded);
        update();
    }
}

int CBitmapPicture::LoadBitmapResource(const QString& name) {
    // Setting -1 keeps Reload from preferring an old number over this name.
    resourceNumber_ = -1;
    resourceName_ = name;
    auto loaded = LoadWithSystemColours(name);
    if (!loaded) {
        return 0;
    }
    bitmap_ = std::move(*loaded);
    update();
    return 1;
}

void CBitmapPicture::SetBitmap(const QImage& bitmap) {
    resourceNumber_ = -1;
    resourceName_.clear();
    // Kept in RGB32 like loaded pictures, but the system greys are not mapped here.
    bitmap_ = bitmap.convertToFormat(QImage::Format_RGB32);
    update();
}

void CBitmapPicture::SetTransparentColour(QRgb colour) {
    transparentColour_ = colour;
    update();
}

void CBitmapPicture::SetCentreImage(bool centre) {
    centreImage_ = centre;
    update();
}

std::optional<QImage> CBitmapPicture::LoadWithSystemColours(const QString& name) const {
    auto image = LoadImageFromResource(name, QString::fromLatin1(kBitmapType));
    // A missing resource and an image that decodes to nothing both count as failure, so the
    // callers keep the old picture.
    if (!image || image->isNull()) {
        return std::nullopt;
    }
    // The palette at load time is written into the pixels, which is why changeEvent has to reload.
    return MapSystemGreys(std::move(*image), palette());
}

void CBitmapPicture::Reload() {
    // Only a positive number counts as set; 0 or -1 falls through to the name, and with neither
    // set nothing happens.
    if (resourceNumber_ > 0) {
        LoadBitmapResource(resourceNumber_);
    } else if (!resourceName_.isEmpty()) {
        LoadBitmapResource(resourceName_);
    }
}

void CBitmapPicture::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Both events can change the palette colours that MapSystemGreys wrote into bitmap_.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        Reload();
    }
}

// The last column and row are left out, and pixels of the transparent colour become clear.
QImage CBitmapPicture::VisiblePart() const {
    // A 10x8 bitmap gives a 9x7 part; ARGB32 gives each pixel an alpha byte that can be cleared.
    QImage part = bitmap_.copy(0, 0, bitmap_.width() - 1, bitmap_.height() - 1)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            // Alpha is masked off on both sides, so a transparent colour given with any alpha
            // still matches the opaque bitmap pixels.
            if ((line[x] & RGB_MASK) == (transparentColour_ & RGB_MASK)) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    return part;
}

// A label centres down by default, so its alignment cannot stand for the centre-image style.
int CBitmapPicture::TextFlags() const {
    const int vertical = centreImage_ ? Qt::AlignVCenter : Qt::AlignTop;
    return Qt::AlignHCenter | vertical | Qt::TextSingleLine;
}

void CBitmapPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (HasBitmap()) {
        // No smoothing: a blended pixel at the edge of a transparent area would show neither the
        // picture nor what lies behind it.
        painter.drawImage(QRectF(rect()), VisiblePart());
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // Drawn after the picture so the text lies on top; TextFlags takes the place of the
        // label's own alignment.
        painter.drawText(rect(), TextFlags(), text());
    }
}

} // namespace brelox
