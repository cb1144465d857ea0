/*
 * Tests a text progress bar widget by grabbing it into an image and counting pixels of exact
 * colours. MakeBar gives each bar a fixed size, an unsmoothed font and four distinct colours, so
 * every inner pixel can be matched to background, bar, text or text over the bar. Painting tests
 * cover the caption and its rounded percentage, the colour split where the bar's edge crosses
 * text, text placement by alignment in both orientations, and empty ranges. Other tests cover
 * position clamping and wrapping, the packed old range that the range setters return, colours
 * taken from the palette, and marquee mode, whose direction all bars share.
 */
#include "ui/text_progress_ctrl.h"

#include <QFontMetrics>
#include <QImage>
#include <QtTest>
#include <memory>

namespace brelox {
namespace {

// The four colours are all different, so a pixel count for one of them never includes another.
constexpr ColorRef kBar = Rgb(111, 111, 240);
constexpr ColorRef kBk = Rgb(250, 250, 250);
constexpr ColorRef kText = Rgb(200, 0, 0);
constexpr ColorRef kBarText = Rgb(0, 160, 0);
// Inner rectangle 200 x 24 inside a one-pixel border: one inner pixel is half a percent.
constexpr QSize kHorizontal(202, 26);
// The same 200 by 24 inner rectangle, stood upright.
constexpr QSize kVertical(26, 202);
// With an hour between marquee steps, the timer does not move a bar during a test; only the test's
// own calls do.
constexpr int kLongInterval = 3600 * 1000;
// Ink may start a little after the text's origin and end a little before its advance.
constexpr int kBearing = 4;

// Unsmoothed text, so every text pixel is exactly one of the two text colours.
QFont TestFont(int pixelSize = 14) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the glyph widths the same at any screen resolution.
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A fresh bar has the range 0 to 100 and the position 0, as
// setRangeReturnsTheOldRangePackedAndKeepsThePosition shows.
std::unique_ptr<CTextProgressCtrl> MakeBar(QSize size = kHorizontal) {
    auto bar = std::make_unique<CTextProgressCtrl>();
    bar->resize(size);
    bar->setFont(TestFont());
    bar->SetBarColor(kBar);
    bar->SetBkColor(kBk);
    bar->SetTextColor(kText);
    bar->SetBarTextColor(kBarText);
    return bar;
}

QImage Grab(CTextProgressCtrl& bar) {
    // grab() paints the widget off screen. RGB32 makes every pixel opaque, so pixel() can be
    // compared directly with ToQColor(...).rgb().
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect Inner(const QImage& image) {
    // Removes the one-pixel border on each side, giving the 200 by 24 inner area for kHorizontal.
    return image.rect().adjusted(1, 1, -1, -1);
}

// Counts the pixels of exactly this colour inside the area. The area's bounds are inclusive.
int Count(const QImage& image, const QRect& area, ColorRef color) {
    const QRgb wanted = ToQColor(color).rgb();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}

// The smallest rectangle holding every pixel of the colour; empty when there is none.
QRect InkBox(const QImage& image, const QRect& area, ColorRef color) {
    const QRgb wanted = ToQColor(color).rgb();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == wanted) {
                // Joining with an empty QRect gives the one-pixel rectangle, so the first match
                // starts the box.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Where a text of this length begins, counted in pixels along the text's own direction: from the
// left edge, or upward from the bottom edge (pixel row y counts as 201 - y), with the inner
// rectangle covering 1 to 200. Vertical text drawn from row y0 upward fills rows y0 - 1 and above.
int ExpectedTextStart(bool vertical, int align, int length) {
    // Horizontal: start-aligned text begins 2 pixels inside the inner left edge, at 3. End-aligned
    // text ends 3 pixels before 201. Centred text leaves equal space on both sides: for a length
    // of 80, the starts are 3, 118 and 61.
    if (!vertical) {
        switch (align) {
        case CTextProgressCtrl::kAlignStart:
            return 1 + 2;
        case CTextProgressCtrl::kAlignEnd:
            return 201 - length - 3;
        default:
            return 1 + (200 - length) / 2;
        }
    }
    // Vertical: each case gives the row y0 where drawing begins, and 202 - y0 turns it into the
    // upward count. Start uses y0 = 198. End puts the text's far edge 2 rows below the top. Centre
    // gives 61 for a length of 80, the same as horizontal; start and end land one pixel further
    // along than horizontal does.
    switch (align) {
    case CTextProgressCtrl::kAlignStart:
        return 202 - (201 - 3);
    case CTextProgressCtrl::kAlignEnd:
        return 202 - (1 + length + 2);
    default:
        return 202 - (1 + length + (200 - length) / 2);
    }
}

// Comparing #rrggbb names makes a failure print readable colours.
QString ColorName(QRgb rgb) {
    return QColor(rgb).name();
}

} // namespace

class TextProgressCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheCaptionWithRoundedPercentage_data();
    void showsTheCaptionWithRoundedPercentage();
    void positionZeroShowsBorderBackgroundAndTextOnly();
    void fullBarDrawsAllTextInBarTextColour();
    void barEdgeThroughACharacterSplitsItsColours();
    void textIsPlacedByAlignment_data();
    void textIsPlacedByAlignment();
    void verticalBarGrowsFromTheBottom();
    void emptyOrInvertedRangeStillPaintsTheBackground_data();
    void emptyOrInvertedRangeStillPaintsTheBackground();
    void setPosClampsAndReturnsTheOldPosition_data();
    void setPosClampsAndReturnsTheOldPosition();
    void stepItWrapsAround_data();
    void stepItWrapsAround();
    void setRangeReturnsTheOldRangePackedAndKeepsThePosition();
    void defaultColoursComeFromThePalette();
    void colourValuesConvertToQtColours();
    void marqueeBlockStandsAtThePosition_data();
    void marqueeBlockStandsAtThePosition();
    void marqueeTurnsAtBothEndsWithOneSharedDirection();
    void marqueeTimerMovesTheBlockAndStopsWhenOff();
};

// The caption is compared as a picture: the bar must look exactly like one that shows the
// expected text as plain window text.
void TextProgressCtrlTest::showsTheCaptionWithRoundedPercentage_data() {
    // Each row gives a range 0 to maximum, a position and the bar's own text. The expected column
    // is the caption the bar must show.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("windowText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty bar") << 100 << 0 << ""
                               << "0%";
    // 45 of 200 is 22.5 %, shown as 23 %.
    QTest::newRow("45 of 200") << 200 << 45 << ""
                               << "23%";
    QTest::newRow("45.5 % rounds up") << 1000 << 455 << ""
                                      << "46%";
    QTest::newRow("full bar") << 100 << 100 << ""
                              << "100%";
    // The percentage is appended directly after the window text, with no separator.
    QTest::newRow("status prefix") << 100 << 42 << "clip.mp4:Encoding:"
                                   << "clip.mp4:Encoding:42%";
}

void TextProgressCtrlTest::showsTheCaptionWithRoundedPercentage() {
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, windowText);
    QFETCH(QString, expected);
    // Every bar gets the same range and position, so the bar fill is identical and only the
    // caption can make the pictures differ.
    const auto configure = [&](CTextProgressCtrl& bar, const QString& text, bool percent) {
        bar.SetRange32(0, maximum);
        bar.SetPos(position);
        bar.SetWindowText(text);
        bar.ShowPercent(percent);
    };
    auto bar = MakeBar();
    configure(*bar, windowText, true);
    auto reference = MakeBar();
    configure(*reference, expected, false);
    auto wrong = MakeBar();
    // A caption one character longer must give a different picture; otherwise matching the
    // reference would prove nothing.
    configure(*wrong, expected + QLatin1Char('0'), false);

    const QImage picture = Grab(*bar);
    QVERIFY2(picture == Grab(*reference),
             qPrintable(QStringLiteral("the bar does not show \"%1\"").arg(expected)));
    QVERIFY2(picture != Grab(*wrong), "the comparison cannot tell captions apart");
}

void TextProgressCtrlTest::positionZeroShowsBorderBackgroundAndTextOnly() {
    auto bar = MakeBar();
    const QImage image = Grab(*bar);
    const QRect inner = Inner(image);
    const QPalette palette = bar->palette();
    // Dark and Light must differ, or the border check could not tell a flat frame from a sunken
    // one.
    QVERIFY(palette.color(QPalette::Dark) != palette.color(QPalette::Light));
    // Flat: the shadow colour on all four sides, not a light lower-right edge.
    const int midX = image.width() / 2, midY = image.height() / 2;
    // The middle pixel of each of the four sides.
    for (const QPoint edge : {QPoint(midX, 0), QPoint(0, midY), QPoint(midX, image.height() - 1),
                              QPoint(image.width() - 1, midY)}) {
        QCOMPARE(ColorName(image.pixel(edge)), palette.color(QPalette::Dark).name());
    }

    const int text = Count(image, inner, kText);
    QVERIFY2(text > 0, "no text drawn");
    // At position 0 every inner pixel is background or text, so no bar is drawn at all.
    QCOMPARE(Count(image, inner, kBk) + text, inner.width() * inner.height());
}

void TextProgressCtrlTest::fullBarDrawsAllTextInBarTextColour() {
    auto bar = MakeBar();
    // 100 is the maximum of the default range, so the bar fills the whole inner area.
    bar->SetPos(100);
    const QImage image = Grab(*bar);
    const QRect inner = Inner(image);
    const int barText = Count(image, inner, kBarText);
    QVERIFY2(barText > 0, "no text drawn");
    // Counted over the whole image, border included: no pixel is left in the plain text colour.
    QCOMPARE(Count(image, image.rect(), kText), 0);
    QCOMPARE(Count(image, inner, kBar) + barText, inner.width() * inner.height());
}

void TextProgressCtrlTest::barEdgeThroughACharacterSplitsItsColours() {
    auto bar = MakeBar();
    QFont font = TestFont(20);
    font.setBold(true);
    bar->setFont(font);
    bar->ShowPercent(false);
    bar->SetTextAlign(CTextProgressCtrl::kAlignStart);
    bar->SetWindowText(QStringLiteral("M"));
    // Start alignment places the glyph 2 pixels inside the inner left edge at 1, as
    // ExpectedTextStart does.
    const int glyphLeft = 1 + 2;
    const int glyphWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("M"));
    // One position is two inner pixels; aim at the middle of the character.
    bar->SetPos((glyphLeft + glyphWidth / 2) / 2);
    const QImage image = Grab(*bar);

    const QRect inner = Inner(image);
    // The bar's edge is taken from the top inner row: one pixel past the rightmost bar pixel
    // there.
    const int edge = InkBox(image, QRect(inner.left(), 1, inner.width(), 1), kBar).right() + 1;
    QVERIFY2(edge > glyphLeft && edge < glyphLeft + glyphWidth,
             qPrintable(QStringLiteral("bar edge at %1, outside the glyph %2..%3")
                            .arg(edge)
                            .arg(glyphLeft)
                            .arg(glyphLeft + glyphWidth)));
    // Left of the edge, text must appear only in the bar-text colour. Right of it, text must
    // appear only in the plain text colour.
    const QRect overBar(inner.left(), inner.top(), edge - inner.left(), inner.height());
    const QRect overBackground(edge, inner.top(), inner.right() - edge + 1, inner.height());
    QVERIFY2(Count(image, overBar, kBarText) > 0, "no bar-text pixels left of the edge");
    QVERIFY2(Count(image, overBackground, kText) > 0, "no text pixels right of the edge");
    QCOMPARE(Count(image, overBar, kText), 0);
    QCOMPARE(Count(image, overBackground, kBarText), 0);
}

// Vertical text starts at the bottom and runs upward: text found where it should begin proves the
// direction, since text running the other way would lie outside the bar.
void TextProgressCtrlTest::textIsPlacedByAlignment_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("align");
    QTest::newRow("horizontal start") << false << int(CTextProgressCtrl::kAlignStart);
    QTest::newRow("horizontal centre") << false << int(CTextProgressCtrl::kAlignCentre);
    QTest::newRow("horizontal end") << false << int(CTextProgressCtrl::kAlignEnd);
    // 7 is none of the alignment constants and must fall back to centring, the default branch of
    // ExpectedTextStart.
    QTest::newRow("any other value centres") << false << 7;
    QTest::newRow("vertical start") << true << int(CTextProgressCtrl::kAlignStart);
    QTest::newRow("vertical centre") << true << int(CTextProgressCtrl::kAlignCentre);
    QTest::newRow("vertical end") << true << int(CTextProgressCtrl::kAlignEnd);
}

void TextProgressCtrlTest::textIsPlacedByAlignment() {
    QFETCH(bool, vertical);
    QFETCH(int, align);
    auto bar = MakeBar(vertical ? kVertical : kHorizontal);
    bar->SetVertical(vertical);
    bar->SetTextAlign(align);
    bar->SetWindowText(QStringLiteral("Encoding:"));
    // The percentage is shown and the position is 0, so the caption actually drawn is
    // "Encoding:0%".
    const int length = QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("Encoding:0%"));
    const QImage image = Grab(*bar);
    const QRect ink = InkBox(image, Inner(image), kText);
    QVERIFY2(!ink.isEmpty(), "no text drawn");

    // Turns the ink box into distances along the bar, with 201 - y for vertical rows, so both
    // orientations are checked the same way.
    const int inkStart = vertical ? 201 - ink.bottom() : ink.left();
    const int inkEnd = vertical ? 201 - ink.top() : ink.right();
    const int along = vertical ? ink.height() : ink.width();
    const int across = vertical ? ink.width() : ink.height();
    // The ink must be longer along the bar than across it, which shows that vertical text is
    // turned.
    QVERIFY2(along > across, "text is not drawn along the bar");
    const int expectedStart = ExpectedTextStart(vertical, align, length);
    const QString where = QStringLiteral("ink from %1 to %2, text expected from %3 to %4")
                              .arg(inkStart)
                              .arg(inkEnd)
                              .arg(expectedStart)
                              .arg(expectedStart + length);
    // The ink may begin up to kBearing pixels after the expected origin, and it must end before
    // the advance but no more than kBearing pixels short of it.
    QVERIFY2(inkStart >= expectedStart && inkStart <= expectedStart + kBearing, qPrintable(where));
    QVERIFY2(inkEnd < expectedStart + length && inkEnd >= expectedStart + length - kBearing,
             qPrintable(where));
}

void TextProgressCtrlTest::verticalBarGrowsFromTheBottom() {
    auto bar = MakeBar(kVertical);
    bar->SetVertical(true);
    bar->ShowPercent(false);
    // 25 of 100 over 200 rows fills 50 rows at the bottom, rows 151 to 200.
    bar->SetPos(25);
    const QImage image = Grab(*bar);
    const QRect firstColumn(1, 1, 1, 200);
    QCOMPARE(Count(image, firstColumn, kBar), 50);
    QCOMPARE(InkBox(image, firstColumn, kBar), QRect(1, 151, 1, 50));
}

void TextProgressCtrlTest::emptyOrInvertedRangeStillPaintsTheBackground_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("empty") << 50 << 50;
    QTest::newRow("inverted") << 80 << 20;
}

void TextProgressCtrlTest::emptyOrInvertedRangeStillPaintsTheBackground() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    auto bar = MakeBar();
    // The position and text are set first, so the empty or inverted range arrives after them.
    bar->SetPos(40);
    bar->SetWindowText(QStringLiteral("text"));
    bar->SetRange32(minimum, maximum);
    const QImage image = Grab(*bar);
    const QRect inner = Inner(image);
    // The whole inner area is background: neither the bar nor the text is drawn.
    QCOMPARE(Count(image, inner, kBk), inner.width() * inner.height());
    // The left border is still drawn in the Dark colour.
    QCOMPARE(ColorName(image.pixel(0, 5)), bar->palette().color(QPalette::Dark).name());
}

void TextProgressCtrlTest::setPosClampsAndReturnsTheOldPosition_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("marquee");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    // Outside marquee mode, the position is clamped to the range.
    QTest::newRow("above the maximum") << 0 << 100 << false << 150 << 100;
    QTest::newRow("below the minimum") << 0 << 100 << false << -5 << 0;
    QTest::newRow("below a raised minimum") << 10 << 50 << false << 5 << 10;
    QTest::newRow("inside") << 0 << 100 << false << 73 << 73;
    // In marquee mode the limit is one block past the maximum. The block is a fifth of the range:
    // 0 to 100 allows up to 120, and 0 to 7 allows 7 + 1 = 8.
    QTest::newRow("marquee runs past the maximum") << 0 << 100 << true << 119 << 119;
    QTest::newRow("marquee stops a block past it") << 0 << 100 << true << 150 << 120;
    QTest::newRow("marquee limit rounds") << 0 << 7 << true << 100 << 8;
}

void TextProgressCtrlTest::setPosClampsAndReturnsTheOldPosition() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(bool, marquee);
    QFETCH(int, requested);
    QFETCH(int, expected);
    auto bar = MakeBar();
    bar->SetRange32(minimum, maximum);
    // Starting at minimum + 1 makes the old position that SetPos returns known and different from
    // the result.
    bar->SetPos(minimum + 1);
    bar->SetMarquee(marquee, kLongInterval);
    QCOMPARE(bar->SetPos(requested), minimum + 1);
    QCOMPARE(bar->GetPos(), expected);
    // DeltaPos also returns the old position. Adding the amount that was clamped off asks for the
    // requested value again and clamps back to the same result: with 150 clamped to 100, adding 50
    // still gives 100.
    QCOMPARE(bar->DeltaPos(requested - expected), expected);
    QCOMPARE(bar->GetPos(), expected);
}

void TextProgressCtrlTest::stepItWrapsAround_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    // The default step is 10, as SetStep's return value shows. A result outside 0 to 100 wraps by
    // 100: 95 + 10 = 105 gives 5, and 5 - 10 = -5 gives 95. Exactly 100 stays.
    QTest::newRow("past the maximum") << 95 << 10 << 5;
    QTest::newRow("exactly to the maximum") << 90 << 10 << 100;
    QTest::newRow("from the maximum") << 100 << 10 << 10;
    QTest::newRow("inside") << 50 << 10 << 60;
    QTest::newRow("below the minimum") << 5 << -10 << 95;
}

void TextProgressCtrlTest::stepItWrapsAround() {
    QFETCH(int, position);
    QFETCH(int, step);
    QFETCH(int, expected);
    auto bar = MakeBar();
    bar->SetPos(position);
    QCOMPARE(bar->SetStep(step), 10);
    // StepIt returns the position it stepped from.
    QCOMPARE(bar->StepIt(), position);
    QCOMPARE(bar->GetPos(), expected);
}

void TextProgressCtrlTest::setRangeReturnsTheOldRangePackedAndKeepsThePosition() {
    auto bar = MakeBar();
    bar->SetPos(50);
    // The old range is packed with the low value in the lower 16 bits and the high value in the
    // upper 16 bits: 0 and 100 give 100 << 16.
    QCOMPARE(bar->SetRange(5, 300), 100u << 16);
    QCOMPARE(bar->SetRange32(-1, 70000), 5u | 300u << 16);
    // Only the lower 16 bits of each value survive the packing: -1 becomes 0xFFFF, and 70000 keeps
    // its lower 16 bits.
    QCOMPARE(bar->SetRange32(0, 10), 0xFFFFu | (70000u & 0xFFFF) << 16);
    // The position stays 50 even though the last range is 0 to 10: setting the range does not
    // clamp it.
    QCOMPARE(bar->GetPos(), 50);

    CTextProgressCtrl::Range range;
    // GetRange returns the low value when asked with true and the high value with false, and fills
    // the Range when one is given.
    QCOMPARE(bar->GetRange(true, &range), 0);
    QCOMPARE(bar->GetRange(false), 10);
    QCOMPARE(range.low, 0);
    QCOMPARE(range.high, 10);
}

void TextProgressCtrlTest::defaultColoursComeFromThePalette() {
    CTextProgressCtrl bar;
    bar.resize(kHorizontal);
    bar.ShowPercent(false);
    bar.SetPos(50);
    // Each colour role is given its own value, so every getter shows which role it reads:
    // Highlight for the bar, Button for the background, WindowText for the text and Base for the
    // text over the bar.
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(10, 20, 30));
    // The background is the button face; the window colour must not show.
    palette.setColor(QPalette::Button, QColor(40, 50, 60));
    palette.setColor(QPalette::Window, QColor(240, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(70, 80, 90));
    palette.setColor(QPalette::Base, QColor(100, 110, 120));
    bar.setPalette(palette);
    QCOMPARE(bar.GetBarColor(), Rgb(10, 20, 30));
    QCOMPARE(bar.GetBkColor(), Rgb(40, 50, 60));
    QCOMPARE(bar.GetTextColor(), Rgb(70, 80, 90));
    QCOMPARE(bar.GetBarTextColor(), Rgb(100, 110, 120));

    const QImage image = Grab(bar);
    // At position 50, pixel 1 lies under the bar (#0a141e is 10, 20, 30), and pixel 200 lies in
    // the unfilled half, which shows Button.
    QCOMPARE(ColorName(image.pixel(1, 1)), QStringLiteral("#0a141e"));
    QCOMPARE(ColorName(image.pixel(200, 1)), QStringLiteral("#28323c"));

    // SetBarColor returns the previously set value. kClrDefault there means no colour was set, and
    // setting kClrDefault again brings back the palette colour.
    QCOMPARE(bar.SetBarColor(kBar), kClrDefault);
    QCOMPARE(bar.GetBarColor(), kBar);
    QCOMPARE(bar.SetBarColor(kClrDefault), kBar);
    QCOMPARE(bar.GetBarColor(), Rgb(10, 20, 30));
}

void TextProgressCtrlTest::colourValuesConvertToQtColours() {
    // ColorRef keeps red in the lowest byte and blue in the third: 111 is 0x6F and 240 is 0xF0.
    QCOMPARE(Rgb(111, 111, 240), ColorRef{0x00F06F6F});
    QCOMPARE(ToQColor(Rgb(111, 111, 240)), QColor(111, 111, 240));
    QCOMPARE(ToColorRef(QColor(248, 88, 89)), Rgb(248, 88, 89));
}

// Inner pixels are 0..199; -1 where the bar shows no block.
void TextProgressCtrlTest::marqueeBlockStandsAtThePosition_data() {
    // The block covers the 20 range units that end at the position, at 2 pixels a unit. Position
    // 60 gives pixels 80 to 120; at 10, only the part from 0 to 20 is inside the bar.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("blockStart");
    QTest::addColumn<int>("blockEnd");
    QTest::newRow("at the start, nothing") << 0 << -1 << -1;
    QTest::newRow("entering, first 10 %") << 10 << 0 << 20;
    QTest::newRow("whole block") << 60 << 80 << 120;
    QTest::newRow("leaving") << 110 << 180 << 200;
    QTest::newRow("gone on the far side") << 120 << -1 << -1;
}

void TextProgressCtrlTest::marqueeBlockStandsAtThePosition() {
    QFETCH(int, position);
    QFETCH(int, blockStart);
    QFETCH(int, blockEnd);
    auto bar = MakeBar();
    // Marquee mode is turned on before SetPos, so positions up to 120 are not clamped.
    bar->SetMarquee(true, kLongInterval);
    bar->SetPos(position);
    const QImage image = Grab(*bar);
    const QRect topRow(1, 1, 200, 1);
    const QRect block = InkBox(image, topRow, kBar);
    if (blockStart < 0) {
        QVERIFY2(
            block.isEmpty(),
            qPrintable(
                QStringLiteral("a block from %1 to %2").arg(block.left() - 1).arg(block.right())));
    } else {
        // InkBox works in image coordinates, so inner pixel 0 sits at x = 1.
        QCOMPARE(block, QRect(1 + blockStart, 1, blockEnd - blockStart, 1));
    }
    // The top row holds nothing but bar and background pixels.
    QCOMPARE(Count(image, topRow, kBar) + Count(image, topRow, kBk), 200);
}

// The direction is shared by every bar, so each step starts from an end where the outcome does
// not depend on what earlier bars left behind.
void TextProgressCtrlTest::marqueeTurnsAtBothEndsWithOneSharedDirection() {
    auto first = MakeBar();
    auto second = MakeBar();
    first->SetMarquee(true, kLongInterval);
    second->SetMarquee(true, kLongInterval);
    // 120 is the marquee limit, so the step turns the shared direction downward.
    first->SetPos(120);
    first->StepMarquee();
    QCOMPARE(first->GetPos(), 119);
    QCOMPARE(CTextProgressCtrl::MarqueeDirection(), -1);
    // The second bar was never at an end, yet it also steps down, because it uses the shared
    // direction.
    second->SetPos(50);
    second->StepMarquee();
    QCOMPARE(second->GetPos(), 49);

    first->SetPos(0);
    first->StepMarquee();
    QCOMPARE(first->GetPos(), 1);
    QCOMPARE(CTextProgressCtrl::MarqueeDirection(), +1);
    // The first bar has just turned the direction upward at 0, so the second bar climbs back from
    // 49 to 50.
    second->StepMarquee();
    QCOMPARE(second->GetPos(), 50);
}

void TextProgressCtrlTest::marqueeTimerMovesTheBlockAndStopsWhenOff() {
    auto bar = MakeBar();
    QCOMPARE(bar->SetMarquee(true, 5), true);
    QVERIFY(bar->IsMarquee());
    // With 5 ms between steps, the position soon reaches 3 or more; QTRY waits up to its default
    // timeout.
    QTRY_VERIFY(bar->GetPos() >= 3);

    QCOMPARE(bar->SetMarquee(false, 0), false);
    QVERIFY(!bar->IsMarquee());
    const int stopped = bar->GetPos();
    QTest::qWait(50);
    // With marquee mode off, the timer no longer moves the position.
    QCOMPARE(bar->GetPos(), stopped);
    QCOMPARE(bar->ShowPercent(true), false);
}

} // namespace brelox

// QTEST_MAIN creates the application that widgets need before the tests run.
QTEST_MAIN(brelox::TextProgressCtrlTest)
#include "text_progress_ctrl_test.moc"
