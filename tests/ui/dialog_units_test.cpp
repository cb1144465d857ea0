/*
 * Checks CDialogUnits conversion from dialog units to pixels. With fixed base sizes of 6 x 13 it
 * checks the exact rounded pixels; with fonts it checks that a larger font gives larger results
 * and that 4 horizontal and 8 vertical units equal one base width and height.
 */
#include "ui/dialog_units.h"

#include <QtTest>

using namespace brelox;

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void ConvertsWithRounding_data();
    void ConvertsWithRounding();
    void LargerFontGivesLargerDialog();
};

// A font 6 pixels wide on average and 13 high, the classic dialog font at 96 dpi.
void DialogUnitsTest::ConvertsWithRounding_data() {
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("one base unit") << QRect(4, 8, 4, 8) << QRect(6, 13, 6, 13);
    // Each value is converted as x * 6 / 4 or y * 13 / 8 and rounded: 231 * 6 / 4 = 346.5 gives
    // 347, 132 * 13 / 8 = 214.5 gives 215, and 1 * 13 / 8 = 1.625 gives 2.
    QTest::newRow("halves round up") << QRect(1, 1, 231, 132) << QRect(2, 2, 347, 215);
    QTest::newRow("nothing") << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
    // The numbers are 10.5 to 11, 133.25 to 133, 325.5 to 326 and 42.25 to 42.
    QTest::newRow("about text") << QRect(7, 82, 217, 26) << QRect(11, 133, 326, 42);
}

void DialogUnitsTest::ConvertsWithRounding() {
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    const CDialogUnits dialogUnits(6, 13);
    QCOMPARE(dialogUnits.Rect(units.x(), units.y(), units.width(), units.height()), pixels);
}

void DialogUnitsTest::LargerFontGivesLargerDialog() {
    QFont small;
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const CDialogUnits fromSmall(small);
    const CDialogUnits fromLarge(large);
    QVERIFY(fromSmall.BaseWidth() > 0 && fromSmall.BaseHeight() > 0);
    QVERIFY(fromLarge.X(100) > fromSmall.X(100));
    QVERIFY(fromLarge.Y(100) > fromSmall.Y(100));
    QCOMPARE(fromLarge.X(4), fromLarge.BaseWidth());
    QCOMPARE(fromLarge.Y(8), fromLarge.BaseHeight());
}

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
