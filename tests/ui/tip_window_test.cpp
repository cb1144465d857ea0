/*
 * Tests for CXTTipWindow: the texts it shows, how it is drawn, where it is placed, when it hides
 * itself, and how clicks and keys pass through it to the form beneath. Each test builds its own
 * tip. A test that needs a real target also builds a Form and waits until the form is on screen.
 * ShowTip is called either with a bare rectangle or with a widget, whose global top-left corner
 * becomes the tip's position. The helpers read the primary screen's usable area, count pixels of
 * one exact colour in a grab, and format points for failure messages.
 */
#include "ui/toolkit/tip_window.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace brelox;

namespace {

// The primary screen's area minus what the desktop reserves, such as task bars; the tip must stay
// inside it.
QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Compares whole ARGB values, alpha included, so only fully opaque pixels of exactly `colour`
// count.
int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Formats a point as "x,y" for the failure messages below.
QString Describe(QPoint point) {
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

// A window with a field and a button, shown at a known place.
struct Form {
    // Declared first so it exists before the two member initialisers below create its children
    // with it as parent.
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Browse"), &window);

    Form() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(button);
        // The window is shown at construction, but each test still waits for exposure or
        // activation before using it.
        window.move(120, 90);
        window.show();
    }
};

} // namespace

class TipWindowTest : public QObject {
    Q_OBJECT

private slots:
    void TitleAndBodyOfTheTip_data();
    void TitleAndBodyOfTheTip();
    void WhiteCardWithColouredTextAndShadow();
    void ShownAtFieldsTopLeftCorner();
    void KeptInsideTheScreen_data();
    void KeptInsideTheScreen();
    void HidesItselfAfterFiveSeconds();
    void ReallyGoesAwayAfterFiveSeconds();
    void ClickHidesTipAndReachesWidget();
    void ClickOnTheTipReachesTheControlBeneath();
    void FieldTakesTheFocusAndKeysReachIt();
    void SecondTipOnlyReplacesTexts();
};

// Each row pairs a raw message with the body the tip should show: CR LF becomes LF, a lone CR is
// dropped, and blank lines are kept. For example, "a\rb\n\nc\r" becomes "ab\n\nc".
void TipWindowTest::TitleAndBodyOfTheTip_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("body");
    QTest::newRow("one line")
        << QStringLiteral("Path of converted file is invalid, please correct it")
        << QStringLiteral("Path of converted file is invalid, please correct it");
    QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond") << QStringLiteral("first\nsecond");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\n\nc\r") << QStringLiteral("ab\n\nc");
    QTest::newRow("empty") << QString() << QString();
}

void TipWindowTest::TitleAndBodyOfTheTip() {
    QFETCH(QString, message);
    QFETCH(QString, body);
    CXTTipWindow tip;
    tip.ShowTip(QRect(100, 100, 80, 20), message);
    // The title is fixed and does not depend on the message.
    QCOMPARE(tip.Title(), QStringLiteral("This field is invalid"));
    QCOMPARE(tip.Body(), body);
    QVERIFY(tip.isVisible());
}

void TipWindowTest::WhiteCardWithColouredTextAndShadow() {
    CXTTipWindow tip;
    tip.ShowTip(QRect(100, 100, 80, 20), QStringLiteral("The file to be converted is not exist"));
    // Converted to ARGB32 so that the alpha of the shadow and of the transparent corners can be
    // read.
    const QImage shown = tip.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int w = shown.width();
    const int h = shown.height();
    const int shadow = CXTTipWindow::kShadowWidth;
    // Written to the temporary directory on every run, so the drawing can be inspected after a
    // failure.
    shown.save(QDir::temp().filePath(QStringLiteral("brelox-tip-window.png")));

    // Three pixels in from the left and three above the bottom shadow band lies on the card
    // itself, which must be pure white.
    QCOMPARE(QColor(shown.pixel(3, h - shadow - 3)).name(), QStringLiteral("#ffffff"));
    // The text is found by its exact colour; more than 20 such pixels means some text was drawn in
    // it.
    const int textPixels = CountPixels(shown, qRgb(248, 88, 89));
    QVERIFY2(textPixels > 20,
             qPrintable(QStringLiteral("%1 pixels of the text colour").arg(textPixels)));

    // The bottom-right corner lies under the shadow, which must be partly opaque and dark.
    const QRgb underShadow = shown.pixel(w - 2, h - 2);
    QVERIFY2(qAlpha(underShadow) > 0 && qGray(underShadow) < 100,
             qPrintable(QStringLiteral("shadow corner is %1 with alpha %2")
                            .arg(QColor(underShadow).name())
                            .arg(qAlpha(underShadow))));
    // The top-right and bottom-left corners must be fully transparent, so the shadow falls only
    // below and to the right of the card.
    QCOMPARE(qAlpha(shown.pixel(w - 1, 0)), 0);
    QCOMPARE(qAlpha(shown.pixel(0, h - 1)), 0);
}

void TipWindowTest::ShownAtFieldsTopLeftCorner() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    CXTTipWindow tip;
    // With a widget, the tip's top-left corner must land on the field's top-left corner in global
    // coordinates.
    tip.ShowTip(form.field, QStringLiteral("Path of converted file is invalid, please correct it"));
    const QPoint corner = form.field->mapToGlobal(QPoint(0, 0));
    QVERIFY2(
        tip.pos() == corner,
        qPrintable(
            QStringLiteral("tip at %1, field at %2").arg(Describe(tip.pos()), Describe(corner))));
}

void TipWindowTest::KeptInsideTheScreen_data() {
    QTest::addColumn<QPoint>("fieldOffset");
    QTest::addColumn<bool>("pastRight");
    QTest::addColumn<bool>("pastBottom");
    QTest::newRow("inside") << QPoint(40, 50) << false << false;
    QTest::newRow("past the right edge") << QPoint(-30, 50) << true << false;
    QTest::newRow("past the bottom edge") << QPoint(40, -10) << false << true;
    QTest::newRow("past both") << QPoint(-5, -5) << true << true;
    QTest::newRow("left of and above the screen") << QPoint(-100000, -100000) << false << false;
}

// Offsets are from the top-left corner, or, where the row says "past", from the right or bottom
// edge of the screen's available area.
void TipWindowTest::KeptInsideTheScreen() {
    QFETCH(QPoint, fieldOffset);
    QFETCH(bool, pastRight);
    QFETCH(bool, pastBottom);
    const QRect area = Available();
    // In a "past" row the offset is added to the right or bottom edge. With offset -30, a field
    // 120 wide starts 30 pixels before the right edge and runs 90 past it.
    const int x = pastRight ? area.right() + fieldOffset.x() : area.left() + fieldOffset.x();
    const int y = pastBottom ? area.bottom() + fieldOffset.y() : area.top() + fieldOffset.y();

    CXTTipWindow tip;
    tip.ShowTip(QRect(x, y, 120, 22), QStringLiteral("a message\nof two lines"));
    const QSize size = tip.size();
    // A tip past an edge is pulled back until its far side touches that edge: right() + 1 - width.
    // Otherwise it is only moved right or down onto the area, so the -100000 row lands exactly on
    // the area's top-left corner.
    const QPoint expected(pastRight ? area.right() + 1 - size.width() : std::max(x, area.left()),
                          pastBottom ? area.bottom() + 1 - size.height() : std::max(y, area.top()));
    QVERIFY2(
        tip.pos() == expected,
        qPrintable(
            QStringLiteral("tip at %1, expected %2").arg(Describe(tip.pos()), Describe(expected))));
    // Checks the whole rectangle as well, not just the position.
    QVERIFY(area.contains(tip.geometry()));
}

void TipWindowTest::HidesItselfAfterFiveSeconds() {
    CXTTipWindow tip;
    // The timer is idle until the first ShowTip.
    QVERIFY(!tip.HideTimer().isActive());
    tip.ShowTip(QRect(100, 100, 80, 20), QStringLiteral("message"));
    QVERIFY(tip.HideTimer().isActive());
    QVERIFY(tip.HideTimer().isSingleShot());
    QCOMPARE(tip.HideTimer().interval(), 5000);
}

void TipWindowTest::ReallyGoesAwayAfterFiveSeconds() {
    CXTTipWindow tip;
    QElapsedTimer shown;
    // -1 means the tip has not yet been seen hidden.
    qint64 hiddenAfter = -1;
    QTimer watch;
    // A separate 10 ms poll records when the tip is first seen hidden. This measures the real
    // disappearance, not just that a timer was armed.
    connect(&watch, &QTimer::timeout, [&] {
        if (hiddenAfter < 0 && !tip.isVisible()) {
            hiddenAfter = shown.elapsed();
        }
    });
    watch.start(10);
    // The clock starts before ShowTip, so the measured time cannot be shorter than the tip's own
    // delay.
    shown.start();
    tip.ShowTip(QRect(100, 100, 80, 20), QStringLiteral("message"));
    QVERIFY(tip.isVisible());
    // Up to a minute is allowed, so a slow machine cannot fail the test by being late.
    QTRY_VERIFY_WITH_TIMEOUT(hiddenAfter >= 0, 60000);
    // A timer never fires early, however busy the machine: the lower bound holds anywhere.
    QVERIFY2(hiddenAfter >= CXTTipWindow::kHideAfterMs - 20,
             qPrintable(QStringLiteral("the tip went away after %1 ms").arg(hiddenAfter)));
}

void TipWindowTest::ClickHidesTipAndReachesWidget() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    CXTTipWindow tip;
    tip.ShowTip(form.field, QStringLiteral("message"));
    QSignalSpy clicked(form.button, &QPushButton::clicked);
    // A click on another control of the form must hide the tip and still reach that control
    // exactly once.
    QTest::mouseClick(form.button, Qt::LeftButton);
    QVERIFY2(!tip.isVisible(), "the click left the tip on the screen");
    QCOMPARE(clicked.count(), 1);

    // A second click, with the tip already hidden, must also arrive exactly once.
    clicked.clear();
    QTest::mouseClick(form.button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!tip.isVisible());
}

// The tip covers the corner of the control it points at; a click there is meant for the control.
void TipWindowTest::ClickOnTheTipReachesTheControlBeneath() {
    Form form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    CXTTipWindow tip;
    tip.ShowTip(form.button, QStringLiteral("message"));
    QVERIFY(tip.isVisible());
    QSignalSpy clicked(form.button, &QPushButton::clicked);
    // The tip sits at the button's top-left corner, so a point 4 pixels in is on both widgets in
    // their own coordinates.
    const QPoint onBoth(4, 4);
    QVERIFY(tip.rect().contains(onBoth) && form.button->rect().contains(onBoth));
    // The click goes to the tip widget itself, not to the button.
    QTest::mouseClick(&tip, Qt::LeftButton, {}, onBoth);
    QVERIFY2(!tip.isVisible(), "the click left the tip on the screen");
    QCOMPARE(clicked.count(), 1);

    // Now the tip points at the field while the button has focus. A click on the tip must hide it
    // and move focus to the field beneath.
    tip.ShowTip(form.field, QStringLiteral("message"));
    form.button->setFocus();
    QTest::mouseClick(&tip, Qt::LeftButton, {}, onBoth);
    QVERIFY(!tip.isVisible());
    QCOMPARE(QApplication::focusWidget(), form.field);
}

// Typing goes on where the tip points: the first key hides the tip and none is lost, also when
// the window system gave the keyboard to the tip itself.
void TipWindowTest::FieldTakesTheFocusAndKeysReachIt() {
    Form form;
    // Waits for activation, not just exposure, because keyboard focus is checked.
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    // Focus is put elsewhere first, so ShowTip itself must move it to the field.
    form.button->setFocus();
    CXTTipWindow tip;
    tip.ShowTip(form.field, QStringLiteral("message"));
    QCOMPARE(QApplication::focusWidget(), form.field);
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) {
        // Keys go to the form's window, as the window system would deliver them.
        QTest::keyClick(form.window.windowHandle(), key);
    }
    QVERIFY(!tip.isVisible());
    QCOMPARE(form.field->text(), QStringLiteral("abc"));

    tip.ShowTip(form.field, QStringLiteral("message"));
    // This key goes to the tip itself; it must still end up in the field.
    QTest::keyClick(&tip, Qt::Key_D);
    QTest::keyClick(form.window.windowHandle(), Qt::Key_E);
    QVERIFY(!tip.isVisible());
    QCOMPARE(form.field->text(), QStringLiteral("abcde"));
}

void TipWindowTest::SecondTipOnlyReplacesTexts() {
    CXTTipWindow tip;
    tip.ShowTip(QRect(100, 100, 80, 20), QStringLiteral("short"));
    const QRect placed = tip.geometry();
    // After a 300 ms wait, a restarted timer would show more time left than one that kept running.
    QTest::qWait(300);
    tip.ShowTip(QRect(300, 250, 80, 20),
                QStringLiteral("a much longer message\r\nthat would need a larger window"));
    QCOMPARE(tip.Body(), QStringLiteral("a much longer message\nthat would need a larger window"));
    // The geometry is unchanged, even though the rectangle moved and the text grew.
    QCOMPARE(tip.geometry(), placed);
    const int remaining = tip.HideTimer().remainingTime();
    // A timer that kept running has about 5000 - 300 = 4700 ms left, under the 4800 bound. A
    // restarted one would have nearly 5000.
    QVERIFY2(remaining <= CXTTipWindow::kHideAfterMs - 200,
             qPrintable(QStringLiteral("hide time restarted: %1 ms left").arg(remaining)));
}

QTEST_MAIN(TipWindowTest)
#include "tip_window_test.moc"
