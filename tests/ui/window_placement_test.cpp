/*
 * Tests how a saved or first-run window placement is fitted into a screen's available area, and
 * how a placement round-trips through the settings store. PlaceInside gets a possibly missing
 * saved placement, the opening size, the frame margins and the available area; each data row gives
 * the expected frame position and client size. A second test redirects user settings to a
 * temporary folder, saves a placement, reads it back through a new store, and checks that a zero
 * width makes the saved placement count as missing.
 */
#include "model/qt_settings_store.h"
#include "support/test_support.h"
#include "ui/window_placement.h"

#include <QSettings>
#include <QtTest>

using namespace brelox;

// Registering the optional type lets it be a QTest data column.
Q_DECLARE_METATYPE(std::optional<WindowPlacement>)

namespace {

// A screen of 1280 x 800 with a panel of 30 at its top.
const QRect kAvailable(0, 30, 1280, 770);
// The frame adds 4 + 4 = 8 to the width and 20 + 4 = 24 to the height, so the 500 x 400 opening
// size has a 508 x 424 frame.
const QMargins kFrame(4, 20, 4, 4);
const QSize kOpening(500, 400);

QString Describe(const WindowPlacement& placement) {
    // The frame size is included so that a failure shows what PlaceInside assumed for the frame.
    return QStringLiteral("frame at %1,%2 size %3x%4")
               .arg(placement.framePosition.x())
               .arg(placement.framePosition.y())
               .arg(placement.size.width())
               .arg(placement.size.height()) +
           QStringLiteral(" in %1x%2")
               .arg(placement.frameSize.width())
               .arg(placement.frameSize.height());
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void FrameLiesInsideTheAvailableArea_data();
    void FrameLiesInsideTheAvailableArea();
    void KeptInTheSettingsStoreBetweenRuns();
};

void WindowPlacementTest::FrameLiesInsideTheAvailableArea_data() {
    QTest::addColumn<std::optional<WindowPlacement>>("saved");
    QTest::addColumn<QSize>("opening");
    QTest::addColumn<QPoint>("framePosition");
    QTest::addColumn<QSize>("size");
    using Saved = std::optional<WindowPlacement>;
    // (1280 - 508) / 2, 30 + (770 - 424) / 2
    QTest::newRow("first run: centred, frame included")
        << Saved{} << kOpening << QPoint(386, 203) << kOpening;
    // The 924-high frame is taller than 770, so the frame's top is put at the area's top, 30. x is
    // still (1280 - 508) / 2 = 386.
    QTest::newRow("first run, window taller than the screen: title bar at the top")
        << Saved{} << QSize(500, 900) << QPoint(386, 30) << QSize(500, 900);
    QTest::newRow("saved inside stays")
        << Saved{{{100, 60}, {600, 450}, {}}} << kOpening << QPoint(100, 60) << QSize(600, 450);
    QTest::newRow("saved above the screen comes down")
        << Saved{{{100, -20}, {600, 450}, {}}} << kOpening << QPoint(100, 30) << QSize(600, 450);
    QTest::newRow("saved past the right and bottom edges comes back")
        << Saved{{{1200, 700}, {600, 450}, {}}} << kOpening << QPoint(672, 326) << QSize(600, 450);
    QTest::newRow("the frame as it was, not the guess")
        << Saved{{{1200, 700}, {600, 450}, {602, 475}}} << kOpening << QPoint(678, 325)
        << QSize(600, 450);
    QTest::newRow("saved on a screen that is gone")
        << Saved{{{3000, 200}, {600, 450}, {}}} << kOpening << QPoint(672, 200) << QSize(600, 450);
    QTest::newRow("saved larger than the screen shrinks to it")
        << Saved{{{0, 0}, {2000, 1500}, {}}} << kOpening << QPoint(0, 30) << QSize(1272, 746);
    QTest::newRow("saved smaller than the opening size grows to it")
        << Saved{{{100, 60}, {200, 100}, {}}} << kOpening << QPoint(100, 60) << kOpening;
}

void WindowPlacementTest::FrameLiesInsideTheAvailableArea() {
    QFETCH(std::optional<WindowPlacement>, saved);
    QFETCH(QSize, opening);
    QFETCH(QPoint, framePosition);
    QFETCH(QSize, size);
    const WindowPlacement placed = PlaceInside(saved, opening, kFrame, kAvailable);
    // The expected value takes its frame size from the result, so rows check only position and
    // client size.
    const WindowPlacement expected{framePosition, size, placed.frameSize};
    QVERIFY2(
        placed == expected,
        qPrintable(
            QStringLiteral("placed: %1, expected: %2").arg(Describe(placed), Describe(expected))));
    QVERIFY(kAvailable.contains(placed.framePosition));
    // The whole frame is checked only when it fits; the tall first-run row is exempt.
    if (placed.frameSize.width() <= kAvailable.width() &&
        placed.frameSize.height() <= kAvailable.height()) {
        QVERIFY(kAvailable.contains(QRect(placed.framePosition, placed.frameSize)));
    }
}

void WindowPlacementTest::KeptInTheSettingsStoreBetweenRuns() {
    testing::TempDir home;
    // User-scope settings go to the temporary folder, so the test never reads or writes the user's
    // real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(home / "config"));
    {
        CQtSettingsStore store(QStringLiteral("placement"));
        QVERIFY(!LoadWindowPlacement(store).has_value());
        // The first store is destroyed before a second store opens the same name, as happens
        // between two runs. The negative x shows that a saved position is kept as it is.
        SaveWindowPlacement(store, {{-5, 40}, {700, 520}, {702, 545}});
    }
    CQtSettingsStore store(QStringLiteral("placement"));
    const auto loaded = LoadWindowPlacement(store);
    QVERIFY(loaded.has_value());
    QVERIFY(*loaded == (WindowPlacement{{-5, 40}, {700, 520}, {702, 545}}));
    // Overwriting the key LoadWindowPlacement reads for the width with 0 makes it report no
    // placement.
    store.WriteInt("WindowWidth", 0);
    QVERIFY2(!LoadWindowPlacement(store).has_value(), "a window without width is no placement");
}

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
