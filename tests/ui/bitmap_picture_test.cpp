/*
 * Checks how CBitmapPicture draws a bitmap and how the image loader finds resources, by painting
 * the picture over a window of a known flat colour and reading back pixels. Quadrants builds a
 * source image whose quadrant edges, key-coloured block and distinct last column and row show
 * which source pixels reached which target pixels. Scene places the picture at (10, 10) in a
 * window filled with kBehind and grabs only the picture's rectangle. The resource tests call
 * LoadImageFromResource directly, and initTestCase calls InitWidgetResources once before any test
 * runs.
 */
#include "ui/bitmap_picture.h"
#include "ui/image_loader.h"
#include "ui/widget_resources.h"

#include <QPalette>
#include <QtTest>

using namespace brelox;

namespace {

// The host window's fill: any pixel of this colour inside a grab means the picture let the window
// show through.
constexpr QRgb kBehind = qRgb(30, 160, 90);
// The colour the tests expect to be transparent by default: the first data rows expect kBehind
// where the source holds kKey.
constexpr QRgb kKey = qRgb(0, 0, 1);
constexpr QRgb kTopLeft = qRgb(200, 40, 40);
constexpr QRgb kTopRight = qRgb(40, 40, 200);
constexpr QRgb kBottomLeft = qRgb(230, 200, 30);
constexpr QRgb kBottomRight = qRgb(150, 60, 180);
// Appears only in column 47 and row 47 of Quadrants, so finding it anywhere in a grab means the
// last line was drawn.
constexpr QRgb kLastLine = qRgb(255, 0, 255);

// Colours are compared as "#rrggbb" strings so that a failing QCOMPARE prints readable colours
// rather than raw integers.
QString Name(QRgb colour) {
    return QColor(colour).name();
}

QString Type(const char* type) {
    return QString::fromLatin1(type);
}

// 48 x 48 in four quadrants, a 12 x 12 block of the transparent colour at the top left, and the
// last column and row in a colour of their own that must never be drawn.
QImage Quadrants() {
    QImage image(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // For example, (30, 5) has y < 24 and x >= 24, so it is kTopRight; the later steps
            // override this, so (5, 5) becomes kKey and (47, 5) becomes kLastLine.
            QRgb colour =
                y < 24 ? (x < 24 ? kTopLeft : kTopRight) : (x < 24 ? kBottomLeft : kBottomRight);
            if (x < 12 && y < 12) {
                colour = kKey;
            }
            if (x == 47 || y == 47) {
                colour = kLastLine;
            }
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// A flat-coloured window holding the picture at (10, 10), so that what shows through is known.
struct Scene {
    QWidget host;
    CBitmapPicture* picture;

    // The picture has host as its Qt parent and is deleted with it, so Scene never deletes it
    // itself.
    explicit Scene(QSize pictureSize) : picture(new CBitmapPicture(&host)) {
        QPalette colours = host.palette();
        colours.setColor(QPalette::Window, QColor(kBehind));
        host.setPalette(colours);
        // Without auto fill the Window colour would not be painted, and uncovered pixels would not
        // read as kBehind.
        host.setAutoFillBackground(true);
        // This leaves a 10-pixel margin of window on every side of the picture.
        host.resize(pictureSize + QSize(20, 20));
        picture->setGeometry(QRect(QPoint(10, 10), pictureSize));
    }

    // The picture's area as the window shows it.
    QImage Shown() {
        // grab renders the children within the rectangle, so the picture is seen composited over
        // the window; converting to RGB32 makes pixel() directly comparable with the qRgb
        // constants.
        return host.grab(picture->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Unites 1 x 1 rectangles; if every pixel equals background the result stays a null QRect, which
// callers compare with QRect().
QRect BoundsOfPixelsOtherThan(const QImage& image, QRgb background) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Scans row by row, so the first match is the top-most and then the left-most; (-1, -1) means the
// colour is absent.
QPoint FindPixel(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                return {x, y};
            }
        }
    }
    return {-1, -1};
}

} // namespace

class BitmapPictureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWidgetResources(); }

    void StretchesAllButLastColumnAndRow_data();
    void StretchesAllButLastColumnAndRow();
    void LastColumnAndRowAreNeverDrawn();
    void OtherTransparentColourShowsWhatIsBehind();
    void WithoutBitmapPaintsButtonFace();
    void FailedLoadKeepsPreviousPicture();
    void SystemColourChangeReloadsBitmap();
    void TextIsCentredOverPicture_data();
    void TextIsCentredOverPicture();
    void LoadsPresentResources_data();
    void LoadsPresentResources();
    void MissingResourceGivesNothing_data();
    void MissingResourceGivesNothing();
    void WaitingBitmapIsFramedByTransparentColour();
};

// On 96 x 96, 47 source pixels stretch to 96: the quadrant edge at source 24 lands past target 49.
// Drawn from all 48 it would land at 48.
void BitmapPictureTest::StretchesAllButLastColumnAndRow_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QRgb>("expected");
    // At 96 / 47 the key block (source 0 to 11) ends near target 24.5, so both (5, 5) and (22, 22)
    // fall inside it.
    QTest::newRow("transparent block shows the window") << QPoint(5, 5) << kBehind;
    QTest::newRow("transparent block edge") << QPoint(22, 22) << kBehind;
    // Target x 30 maps back to source column 14, which is past the key block, in the top-left
    // quadrant.
    QTest::newRow("past the block") << QPoint(30, 5) << kTopLeft;
    // Target 48 maps back to source column 23 (48 * 47 / 96 = 23.5). With all 48 columns the scale
    // would be exactly 2 and 48 would map to column 24 in the top-right quadrant.
    QTest::newRow("left of the vertical edge") << QPoint(48, 30) << kTopLeft;
    QTest::newRow("right of the vertical edge") << QPoint(50, 30) << kTopRight;
    QTest::newRow("above the horizontal edge") << QPoint(30, 48) << kTopLeft;
    QTest::newRow("below the horizontal edge") << QPoint(30, 50) << kBottomLeft;
    // The last target pixel maps to source column 46 and row 46, the last ones drawn, and not to
    // the last line at 47.
    QTest::newRow("bottom right corner") << QPoint(95, 95) << kBottomRight;
}

void BitmapPictureTest::StretchesAllButLastColumnAndRow() {
    QFETCH(QPoint, point);
    QFETCH(QRgb, expected);
    Scene scene(QSize(96, 96));
    scene.picture->SetBitmap(Quadrants());
    const QImage shown = scene.Shown();
    // The grab must cover exactly the picture's 96 x 96 geometry for the point coordinates to be
    // picture-relative.
    QCOMPARE(shown.size(), QSize(96, 96));
    QCOMPARE(Name(shown.pixel(point)), Name(expected));
}

void BitmapPictureTest::LastColumnAndRowAreNeverDrawn() {
    // The sizes cover stretching, the one-to-one case where 47 drawn pixels fill 47 target pixels,
    // and unequal scaling that shrinks the width while stretching the height.
    for (const QSize size : {QSize(96, 96), QSize(47, 47), QSize(30, 130)}) {
        Scene scene(size);
        scene.picture->SetBitmap(Quadrants());
        const QPoint found = FindPixel(scene.Shown(), kLastLine);
        QVERIFY2(found == QPoint(-1, -1),
                 qPrintable(QStringLiteral("on %1x%2 the last line shows at %3,%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(found.x())
                                .arg(found.y())));
    }
}

void BitmapPictureTest::OtherTransparentColourShowsWhatIsBehind() {
    Scene scene(QSize(96, 96));
    scene.picture->SetBitmap(Quadrants());
    // Setting the transparent colour after the bitmap must take effect, and only one colour is
    // transparent at a time: the kKey block is then drawn in its own colour.
    scene.picture->SetTransparentColour(kTopRight);
    const QImage shown = scene.Shown();
    // Target x 70 maps to source column 34, in the top-right quadrant that is now transparent.
    QCOMPARE(Name(shown.pixel(70, 10)), Name(kBehind));
    QCOMPARE(Name(shown.pixel(5, 5)), Name(kKey));
    QCOMPARE(Name(shown.pixel(30, 10)), Name(kTopLeft));
}

void BitmapPictureTest::WithoutBitmapPaintsButtonFace() {
    Scene scene(QSize(40, 30));
    const QRgb face = scene.picture->palette().color(QPalette::Button).rgb();
    // This guards against a picture that paints nothing passing the check because the window
    // happened to be the button colour.
    QVERIFY(face != kBehind);
    const QImage shown = scene.Shown();
    // With no bitmap set, an empty bounds means every grabbed pixel is the button face.
    QCOMPARE(BoundsOfPixelsOtherThan(shown, face), QRect());
}

void BitmapPictureTest::FailedLoadKeepsPreviousPicture() {
    // The picture has no parent and is never shown; only its loaded bitmap is checked.
    CBitmapPicture picture;
    picture.LoadBitmapResource(kWaitingBitmap);
    QVERIFY(picture.HasBitmap());
    const QImage loaded = picture.Bitmap();
    // There is no resource numbered 9999, and the failed load must leave the earlier bitmap in
    // place.
    picture.LoadBitmapResource(9999);
    QCOMPARE(picture.Bitmap(), loaded);
    // The string form returns 0 when the load fails.
    QCOMPARE(picture.LoadBitmapResource(QStringLiteral("no-such-bitmap")), 0);
    QCOMPARE(picture.Bitmap(), loaded);
    // A decimal string naming a present resource loads it, just as the number does.
    QVERIFY(picture.LoadBitmapResource(QString::number(kWaitingBitmap)) != 0);
}

// The waiting bitmap draws its frame in the standard face grey, which follows the button colour.
void BitmapPictureTest::SystemColourChangeReloadsBitmap() {
    // The raw resource is read without any colour mapping, so the grey pixel's position can be
    // looked up on screen later.
    const auto raw = LoadImageFromResource(kWaitingBitmap, QString::fromLatin1(kBitmapType));
    QVERIFY(raw.has_value());
    const QPoint face = FindPixel(raw->convertToFormat(QImage::Format_RGB32), qRgb(192, 192, 192));
    QVERIFY2(face.x() >= 0, "the waiting bitmap has no pixel of the standard face grey");

    // At 47 x 47 the 47 drawn source pixels map one to one, so the raw image's coordinates can be
    // used directly on the grab.
    Scene scene(QSize(47, 47));
    scene.picture->LoadBitmapResource(kWaitingBitmap);
    const QRgb before = scene.picture->palette().color(QPalette::Button).rgb();
    QCOMPARE(Name(scene.Shown().pixel(face)), Name(before));

    const QRgb changed = qRgb(10, 200, 220);
    QPalette colours = scene.host.palette();
    colours.setColor(QPalette::Button, QColor(changed));
    // No load call follows, so the shown pixel must change from the palette change alone; the
    // host's palette reaches the picture as its child.
    scene.host.setPalette(colours);
    QCOMPARE(Name(scene.Shown().pixel(face)), Name(changed));
}

void BitmapPictureTest::TextIsCentredOverPicture_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("centreImage");
    QTest::addColumn<bool>("centredDown");
    // With the centre image on, the text is expected centred both ways whatever the alignment; the
    // third column picks which vertical check runs.
    const int leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("centre image, left") << leftMiddle << true << true;
    QTest::newRow("centre image, right") << int(Qt::AlignRight | Qt::AlignVCenter) << true << true;
    QTest::newRow("centre image, label at top")
        << int(Qt::AlignLeft | Qt::AlignTop) << true << true;
    QTest::newRow("no centre image, label centred down") << leftMiddle << false << false;
    QTest::newRow("no centre image, label at top") << int(Qt::AlignTop) << false << false;
}

void BitmapPictureTest::TextIsCentredOverPicture() {
    QFETCH(int, alignment);
    QFETCH(bool, centreImage);
    QFETCH(bool, centredDown);
    Scene scene(QSize(240, 60));
    // A single-colour bitmap, so any pixel in the grab that is not kTopRight belongs to the text.
    QImage flat(48, 48, QImage::Format_RGB32);
    flat.fill(kTopRight);
    scene.picture->SetBitmap(flat);
    // The centre image setting starts off, so the rows that pass false keep the default.
    QVERIFY(!scene.picture->IsCentreImage());
    scene.picture->setAlignment(Qt::Alignment(alignment));
    scene.picture->SetCentreImage(centreImage);
    scene.picture->setText(QStringLiteral("Waiting"));

    const QRect text = BoundsOfPixelsOtherThan(scene.Shown(), kTopRight);
    QVERIFY2(!text.isEmpty(), "no text was drawn");
    const QPoint centre = text.center();
    // The picture is 240 wide, so the centre is 120, allowing 3 pixels for glyph shapes.
    QVERIFY2(qAbs(centre.x() - 120) <= 3,
             qPrintable(QStringLiteral("text centre at x %1, expected about 120").arg(centre.x())));
    if (centredDown) {
        // The picture is 60 high, so the vertical centre is 30, allowing 4 pixels.
        QVERIFY2(
            qAbs(centre.y() - 30) <= 4,
            qPrintable(QStringLiteral("text centre at y %1, expected about 30").arg(centre.y())));
    } else {
        QVERIFY2(text.top() < 8, qPrintable(QStringLiteral("text top at %1").arg(text.top())));
    }
}

void BitmapPictureTest::LoadsPresentResources_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");
    QTest::newRow("waiting bitmap") << kWaitingBitmap << Type(kBitmapType) << QSize(48, 48);
    QTest::newRow("logo") << kLogoImage << Type(kImageType) << QSize(200, 70);
    // There is one row for each number from kAboutIcon to kSettingsIcon inclusive, so every number
    // in that range must name a 32 x 32 icon.
    for (int icon = kAboutIcon; icon <= kSettingsIcon; ++icon) {
        QTest::addRow("icon %d", icon) << icon << Type(kIconType) << QSize(32, 32);
    }
}

void BitmapPictureTest::LoadsPresentResources() {
    QFETCH(int, number);
    QFETCH(QString, type);
    QFETCH(QSize, size);
    const auto image = LoadImageFromResource(number, type);
    QVERIFY(image.has_value());
    QVERIFY(!image->isNull());
    QCOMPARE(image->size(), size);
}

void BitmapPictureTest::MissingResourceGivesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("unknown number") << QStringLiteral("999") << Type(kImageType);
    // A present number looked up under another type must give nothing, so the lookup matches the
    // number and the type together.
    QTest::newRow("known number, other type") << QString::number(kLogoImage) << Type(kBitmapType);
    // An empty name gives no value rather than a null image.
    QTest::newRow("empty name") << QString() << Type(kImageType);
}

void BitmapPictureTest::MissingResourceGivesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QVERIFY(!LoadImageFromResource(name, type).has_value());
}

void BitmapPictureTest::WaitingBitmapIsFramedByTransparentColour() {
    const auto bitmap = LoadImageFromResource(kWaitingBitmap, QString::fromLatin1(kBitmapType));
    QVERIFY(bitmap.has_value());
    const QImage image = bitmap->convertToFormat(QImage::Format_RGB32);
    // Column and row 46 are the last ones drawn, since column and row 47 never are, so the frame
    // is checked at the drawn corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(46, 0), QPoint(0, 46), QPoint(46, 46)}) {
        QCOMPARE(Name(image.pixel(corner)), Name(kKey));
    }
    // The centre must not be the key colour, so the bitmap is more than a transparent frame.
    QVERIFY(image.pixel(24, 24) != kKey);
}

QTEST_MAIN(BitmapPictureTest)
#include "bitmap_picture_test.moc"
