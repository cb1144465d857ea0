// Draws the program's own pictures into resources/: the button icons, the application icon for the
// desktop, the waiting dialog's bitmap and the about dialog's logo. Not part of the build;
// tools/make-pictures builds and runs it.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// Side in pixels of each button icon; Render maps the 32-unit drawing space onto it, so at 32 the
// scale is exactly 1.
constexpr int kIconSize = 32;
// The hourglass bitmap is rendered at 1.5 times the drawing space. DrawHourglass draws its caps in
// raw pixels, and they meet the glass only at this size.
constexpr int kBitmapSize = 48;
// DrawLogo paints in these pixel coordinates directly and does not go through Render.
constexpr int kLogoWidth = 200;
constexpr int kLogoHeight = 70;
// The application icon (the about icon) in the desktop icon theme's sizes, drawn at each size
// rather than scaled from one picture.
constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The colour the picture control leaves out, and the three greys it maps to the system's 3D
// colours: so the bitmap's frame follows the desktop theme.
constexpr QRgb kTransparentKey = qRgb(0, 0, 1);
// Only DrawHourglass uses these greys, for the top, face and bottom rows of each cap.
constexpr QRgb kShadowGrey = qRgb(128, 128, 128);
constexpr QRgb kFaceGrey = qRgb(192, 192, 192);
constexpr QRgb kLightGrey = qRgb(223, 223, 223);

const QColor kBlue(0x2f, 0x6f, 0xdb);
const QColor kDarkBlue(0x1e, 0x3a, 0x78);
const QColor kGreen(0x2e, 0xad, 0x5b);
const QColor kRed(0xe0, 0x48, 0x48);
const QColor kOrange(0xf0, 0xa0, 0x30);
const QColor kYellow(0xf6, 0xc3, 0x4a);
const QColor kSlate(0x5a, 0x62, 0x70);
const QColor kPaper(0xfa, 0xfb, 0xfd);

using Drawing = std::function<void(QPainter&)>;

// Every drawing function works in a 32 by 32 space, and the scale maps that space to `size`. For
// example, size 16 gives 0.5, so DrawStart's disc of radius 13 at (16, 16) lands as radius 6.5 at
// (8, 8). The transparent fill leaves every unpainted pixel with zero alpha.
QImage Render(int size, const Drawing& draw) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    draw(painter);
    return image;
}

// The pen is cleared so that the fill alone forms the edge; a caller that strokes afterwards must
// set a pen again.
void Disc(QPainter& p, const QColor& colour, QPointF centre, double radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
}

void Triangle(QPainter& p, const QColor& colour, QPointF a, QPointF b, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF{a, b, c});
}

// The white disc is one unit wider than the green one, which leaves a white ring that parts the
// badge from the picture beneath it.
void PlusBadge(QPainter& p, QPointF centre) {
    Disc(p, Qt::white, centre, 7.5);
    Disc(p, kGreen, centre, 6.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-3.5, 0), centre + QPointF(3.5, 0));
    p.drawLine(centre + QPointF(0, -3.5), centre + QPointF(0, 3.5));
}

// A play triangle inside a circling arrow: a video going round to another format.
void BrandMark(QPainter& p, QPointF centre, double radius, const QColor& colour) {
    // The stroke width follows the radius (0.2 of it), so the mark keeps its proportions from the
    // radius-9 icon up to the radius-20 logo.
    p.setPen(QPen(colour, radius * 0.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 100° and sweeps 290° to end at 30°, which leaves a 70° gap at the upper right.
    p.drawArc(ring, 100 * 16, 290 * 16);
    const double end = qDegreesToRadians(100.0);
    // The arrowhead sits where the arc starts. The sine is negated because screen y grows
    // downward. With radius 9 about (16, 16), the tip is near (14.4, 7.1).
    const QPointF tip = centre + QPointF(radius * qCos(end), -radius * qSin(end));
    const double head = radius * 0.38;
    Triangle(p, colour, tip + QPointF(-head, -head), tip + QPointF(-head, head),
             tip + QPointF(head * 0.7, 0));
    // The play triangle's half-height is half the radius. For radius 9, t is 4.5 and the triangle
    // runs from x 12.85 to 20.5.
    const double t = radius * 0.5;
    Triangle(p, colour, centre + QPointF(-t * 0.7, -t), centre + QPointF(-t * 0.7, t),
             centre + QPointF(t, 0));
}

// A rounded square with a 2-unit margin. The gradient is given in drawing units, so it scales with
// Render. This same drawing serves as the about button and as every application icon size.
void DrawAbout(QPainter& p) {
    QLinearGradient fill(0, 2, 0, 30);
    fill.setColorAt(0, kBlue.lighter(115));
    fill.setColorAt(1, kDarkBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    BrandMark(p, QPointF(16, 16), 9, Qt::white);
}

// The globe is drawn first; the badge overlaps its lower right. The badge copies PlusBadge's white
// ring but holds a down arrow instead of a plus.
void DrawDownload(QPainter& p) {
    Disc(p, kBlue, QPointF(14, 14), 12);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(14, 14), 5.5, 12);
    p.drawLine(QPointF(2, 14), QPointF(26, 14));
    p.drawLine(QPointF(14, 2), QPointF(14, 26));
    Disc(p, Qt::white, QPointF(24, 24), 7.5);
    Disc(p, kGreen, QPointF(24, 24), 6.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(24, 20), QPointF(24, 28));
    p.drawPolyline(QPolygonF{QPointF(20.5, 24.5), QPointF(24, 28), QPointF(27.5, 24.5)});
}

// The back, with its tab, is filled before the slanted front flap so the flap covers it.
void DrawFolder(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(kYellow);
    p.drawPolygon(QPolygonF{QPointF(6, 14), QPointF(31, 14), QPointF(28, 26), QPointF(3, 26)});
}

// The polyline draws the folded corner over the sheet's cut edge. The badge comes last so it lies
// on top of the sheet.
void DrawAddFile(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(6, 3);
    sheet.lineTo(19, 3);
    sheet.lineTo(25, 9);
    sheet.lineTo(25, 29);
    sheet.lineTo(6, 29);
    sheet.closeSubpath();
    p.setPen(QPen(kSlate, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF{QPointF(19, 3), QPointF(19, 9), QPointF(25, 9)});
    p.setPen(QPen(kSlate.lighter(160), 1.5));
    for (double y : {13.0, 17.0, 21.0}) {
        p.drawLine(QPointF(10, y), QPointF(21, y));
    }
    PlusBadge(p, QPointF(23, 23));
}

// The lid handle and the lid overlap by one unit, so they read as one piece. The white stripes are
// drawn over the filled body.
void DrawDelete(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(12, 3, 8, 4), 1.5, 1.5);
    p.drawRoundedRect(QRectF(5, 6, 22, 4), 1.5, 1.5);
    p.drawPolygon(QPolygonF{QPointF(7, 12), QPointF(25, 12), QPointF(23, 29), QPointF(9, 29)});
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    for (double x : {12.5, 16.0, 19.5}) {
        p.drawLine(QPointF(x, 15), QPointF(x, 26));
    }
}

void DrawStart(QPainter& p) {
    Disc(p, kGreen, QPointF(16, 16), 13);
    Triangle(p, Qt::white, QPointF(12.5, 9.5), QPointF(12.5, 22.5), QPointF(23, 16));
}

void DrawStop(QPainter& p) {
    Disc(p, kRed, QPointF(16, 16), 13);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10.5, 10.5, 11, 11), 1.5, 1.5);
}

// Each tooth is built at the origin pointing up (y from -14 to -6) and then rotated and moved to
// the centre. It therefore overlaps the radius-10 body and reaches radius 14. Uniting the teeth
// into one path gives a single outline, and subtracting the hole cuts through every piece at once.
void DrawSettings(QPainter& p) {
    QPainterPath gear;
    gear.addEllipse(QPointF(16, 16), 10, 10);
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        turn.translate(16, 16);
        turn.rotate(i * 45.0);
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-2.8, -14, 5.6, 8), 1.2, 1.2);
        gear = gear.united(turn.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 16), 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kSlate);
    p.drawPath(gear.subtracted(hole));
}

// Hard edges only: a blended edge pixel would be neither the picture nor the transparent key.
QImage KeyOut(const QImage& drawn) {
    QImage bitmap(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            // Alpha 128 or more keeps the colour at full strength; anything less becomes the key.
            // So a pixel with alpha 200 is kept and one with alpha 100 is dropped. The last column
            // and the last row always become the key.
            const bool inside =
                qAlpha(pixel) >= 128 && x < drawn.width() - 1 && y < drawn.height() - 1;
            bitmap.setPixel(
                x, y, inside ? qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)) : kTransparentKey);
        }
    }
    return bitmap;
}

// An hourglass whose caps are drawn in the three standard greys.
void DrawHourglass(QPainter& p) {
    // The caps are filled with the transform reset, so they land on whole device pixels. Restoring
    // the state brings back Render's 1.5 scale for the glass.
    p.save();
    p.resetTransform();
    for (int top : {6, 38}) {
        p.fillRect(10, top, 28, 4, QColor(kFaceGrey));
        p.fillRect(10, top, 28, 1, QColor(kLightGrey));
        p.fillRect(10, top + 3, 28, 1, QColor(kShadowGrey));
    }
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glass;
    // Scaled by 1.5, the glass runs from y 10.05 to 37.95. That is just inside the caps' inner
    // rows, 10 and 38.
    glass.moveTo(9, 6.7);
    glass.lineTo(23, 6.7);
    // The curves pinch the glass to a neck between x 14.5 and 17.5 at y 16.
    glass.cubicTo(23, 12, 17.5, 14, 17.5, 16);
    glass.cubicTo(17.5, 18, 23, 20, 23, 25.3);
    glass.lineTo(9, 25.3);
    glass.cubicTo(9, 20, 14.5, 18, 14.5, 16);
    glass.cubicTo(14.5, 14, 9, 12, 9, 6.7);
    p.setPen(QPen(kSlate, 0.9));
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawPath(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    // The upper sand ends at the neck (y 14.5). The thin stream runs from there to the lower
    // pile's apex at y 19.5.
    p.drawPolygon(QPolygonF{QPointF(11.5, 10), QPointF(20.5, 10), QPointF(16, 14.5)});
    p.drawPolygon(QPolygonF{QPointF(16, 19.5), QPointF(21.5, 24.8), QPointF(10.5, 24.8)});
    p.fillRect(QRectF(15.6, 14.5, 0.8, 5), kOrange);
}

// The image has no alpha and is never cleared; the gradient fill covers every pixel before
// anything else is drawn.
QImage DrawLogo() {
    QImage logo(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, kLogoWidth, kLogoHeight);
    fill.setColorAt(0, kDarkBlue);
    fill.setColorAt(1, kBlue);
    p.fillRect(logo.rect(), fill);
    BrandMark(p, QPointF(36, 35), 20, Qt::white);
    // The point size passed here is replaced by the pixel size set next. If the family is not
    // installed, Qt substitutes another font.
    QFont name("DejaVu Sans", 1, QFont::Bold);
    name.setPixelSize(30);
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QPointF(68, 40), "Brelox");
    QFont line("DejaVu Sans");
    line.setPixelSize(12);
    p.setFont(line);
    p.setPen(QColor(0xcf, 0xe0, 0xff));
    p.drawText(QPointF(70, 57), "video converter");
    return logo;
}

bool Save(const QImage& image, const QString& path) {
    // Any missing directories are created first; if that fails, the save fails and reports it.
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QGuiApplication is constructed, so the tool runs without
    // a display. The application object is needed for the logo's text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    // Each number becomes the file name of the icon drawn by its function.
    const struct {
        int number;
        Drawing draw;
    } icons[] = {{122, DrawAbout},  {123, DrawDownload}, {124, DrawFolder}, {125, DrawAddFile},
                 {126, DrawDelete}, {127, DrawStart},    {128, DrawStop},   {129, DrawSettings}};
    bool ok = true;
    for (const auto& icon : icons) {
        // `&=` keeps the loop going after a failure, so every picture is still attempted and the
        // exit code reports whether any of them failed.
        ok &= Save(Render(kIconSize, icon.draw),
                   QString("%1/icons/%2.png").arg(out).arg(icon.number));
    }
    for (const int size : kAppIconSizes) {
        ok &= Save(Render(size, DrawAbout), QString("%1/app-icon/%2.png").arg(out).arg(size));
    }
    // Only the hourglass goes through KeyOut. The icons keep their alpha, and the logo has no
    // transparency at all.
    ok &= Save(KeyOut(Render(kBitmapSize, DrawHourglass)), out + "/bitmaps/134.png");
    ok &= Save(DrawLogo(), out + "/images/139.png");
    return ok ? 0 : 1;
}
