/*
 * Tests how CXTResizeDialog moves and stretches child controls by fractions of the window's
 * growth. AnchoredDialog places the nine main-window buttons from kMainWindowAnchors and registers
 * their sizings in OnInitDialog. Each test opens a dialog with Open, resizes it with ResizeTo,
 * then compares geometries or layout items. Other cases cover merged anchors, fractional carry,
 * size limits chosen by flags, anchors added late, deleted controls and the size grip.
 */
#include "ui/resize_dialog.h"

#include <QPushButton>
#include <QSizeGrip>
#include <QtTest>
#include <memory>
#include <vector>

namespace brelox {
namespace {

constexpr QSize kOpeningSize(420, 260);
// Left and right edges both move by the full horizontal growth, so the control shifts right and
// keeps its width: 320 wide 90 becomes 420 wide 90 after 100 pixels.
constexpr CXTResizeRect kMoveRight{1, 0, 1, 0};

// One control's starting geometry, its sizing fractions in the order left, top, right, bottom, and
// its expected geometry once the window is 100 x 40 larger. For example, the progress bar's {0, 1,
// 1, 1} moves its top and bottom down by 40 (y 220 to 260) and its right edge by 100 (width 300 to
// 400).
struct Anchor {
    const char* name;
    QRect geometry;
    CXTResizeRect sizing;
    QRect grownBy100x40;
};

// The main window's controls and anchors, in the order it adds them.
const Anchor kMainWindowAnchors[] = {
    {"task list", {10, 10, 300, 200}, {0, 0, 1, 1}, {10, 10, 400, 240}},
    {"progress bar", {10, 220, 300, 20}, {0, 1, 1, 1}, {10, 260, 400, 20}},
    {"add file", {320, 10, 90, 24}, kMoveRight, {420, 10, 90, 24}},
    {"add URL", {320, 40, 90, 24}, kMoveRight, {420, 40, 90, 24}},
    {"settings", {320, 70, 90, 24}, kMoveRight, {420, 70, 90, 24}},
    {"delete", {320, 100, 90, 24}, kMoveRight, {420, 100, 90, 24}},
    {"start", {320, 130, 90, 24}, kMoveRight, {420, 130, 90, 24}},
    {"stop", {320, 160, 90, 24}, kMoveRight, {420, 160, 90, 24}},
    {"about", {320, 190, 90, 24}, kMoveRight, {420, 190, 90, 24}},
};

// Anchors its controls at every opening, as the program's dialogs do.
class AnchoredDialog : public CXTResizeDialog {
public:
    explicit AnchoredDialog(unsigned flags = 0, Border border = Border::Fixed)
        : CXTResizeDialog(nullptr, flags, border) {
        // Sized before showing, so the opening size is 420 x 260; the size-limit tests treat this
        // as the minimum.
        resize(kOpeningSize);
        for (const Anchor& anchor : kMainWindowAnchors) {
            auto* control = new QPushButton(QString::fromLatin1(anchor.name), this);
            control->setGeometry(anchor.geometry);
            // The index into controls matches the index into kMainWindowAnchors, and OnInitDialog
            // relies on that to pair each button with its sizing.
            controls.push_back(control);
        }
    }

    // The dialog owns the buttons as their parent. An entry is not cleared when its button is
    // deleted, so tests must not read it afterwards.
    std::vector<QWidget*> controls;

protected:
    void OnInitDialog() override {
        CXTResizeDialog::OnInitDialog();
        // reopeningRebuildsTheAnchors expects exactly nine layout items after a second opening, so
        // these calls must not pile up across openings.
        for (std::size_t i = 0; i < controls.size(); ++i) {
            SetResize(controls[i], kMainWindowAnchors[i].sizing);
        }
    }
};

// QVERIFY on failure returns only from this helper, not from the calling test.
void Open(QDialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
}

void ResizeTo(QWidget& window, QSize size) {
    window.resize(size);
    // Lets the resize event be handled, so the anchored controls are moved before the caller reads
    // their geometry.
    QCoreApplication::processEvents();
}

// Formats a rectangle for failure messages.
QString Describe(const QRect& rect) {
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

QString Describe(const CXTResizeRect& rect) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rect.left)
        .arg(rect.top)
        .arg(rect.right)
        .arg(rect.bottom);
}

} // namespace

class ResizeDialogTest : public QObject {
    Q_OBJECT

private slots:
    void sameControlAnchoredTwiceAddsTheSizings_data();
    void sameControlAnchoredTwiceAddsTheSizings();
    void growingMovesAndStretchesAsAnchored();
    void fractionalMovesAddUp();
    void sizeLimitsFollowTheFlags_data();
    void sizeLimitsFollowTheFlags();
    void anchorAddedLateCatchesUp();
    void reopeningRebuildsTheAnchors();
    void deletedControlIsSkipped();
    void sizeGripOnlyWithASizingBorder_data();
    void sizeGripOnlyWithASizingBorder();
};

void ResizeDialogTest::sameControlAnchoredTwiceAddsTheSizings_data() {
    QTest::addColumn<bool>("secondById");
    QTest::newRow("found by its widget") << false;
    QTest::newRow("found by its id") << true;
}

void ResizeDialogTest::sameControlAnchoredTwiceAddsTheSizings() {
    QFETCH(bool, secondById);
    CXTResizeDialog dialog;
    dialog.resize(kOpeningSize);
    auto* button = new QPushButton(QStringLiteral("Start"), &dialog);
    button->setGeometry(20, 20, 80, 24);
    Open(dialog);

    const CXTResizeRect half{0, 0, 0.5f, 0};
    dialog.SetResize(button, half, 1043);
    // Both calls name the same control, the second by id 1043 with no widget or by the widget
    // itself. The two right fractions of 0.5 add up to 1 in a single item.
    dialog.SetResize(secondById ? nullptr : button, half, secondById ? 1043 : 0);
    QCOMPARE(dialog.Layout().Items().size(), std::size_t{1});
    const CXTResizeRect sizing = dialog.Layout().Items().front().sizing;
    QVERIFY2(sizing == (CXTResizeRect{0, 0, 1, 0}), qPrintable(Describe(sizing)));

    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    // With a right fraction of 1, the right edge follows all 100 pixels: width 80 becomes 180 and
    // x stays 20.
    QCOMPARE(button->geometry(), QRect(20, 20, 180, 24));
}

void ResizeDialogTest::growingMovesAndStretchesAsAnchored() {
    AnchoredDialog dialog;
    Open(dialog);
    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    QCOMPARE(dialog.size(), kOpeningSize + QSize(100, 40));
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const Anchor& anchor = kMainWindowAnchors[i];
        const QRect actual = dialog.controls[i]->geometry();
        QVERIFY2(actual == anchor.grownBy100x40,
                 qPrintable(QStringLiteral("%1: expected %2, got %3")
                                .arg(QString::fromLatin1(anchor.name),
                                     Describe(anchor.grownBy100x40), Describe(actual))));
    }
}

// Half of each one-pixel growth: 10.5, 11, 11.5 stand at 10, 11, 11; rounding every step on its
// own would lose or gain the halves.
void ResizeDialogTest::fractionalMovesAddUp() {
    CXTResizeDialog dialog;
    dialog.resize(kOpeningSize);
    auto* button = new QPushButton(QStringLiteral("Half"), &dialog);
    button->setGeometry(10, 10, 80, 24);
    Open(dialog);
    dialog.SetResize(button, CXTResizeRect{0.5f, 0, 0.5f, 0});
    // At the fourth step 10 + 2 is exact, so the accumulated halves reach a whole pixel.
    const int expectedX[] = {10, 11, 11, 12};
    for (int step = 1; step <= 4; ++step) {
        ResizeTo(dialog, kOpeningSize + QSize(step, 0));
        QVERIFY2(button->x() == expectedX[step - 1],
                 qPrintable(QStringLiteral("after %1 pixels: expected x %2, got %3")
                                .arg(step)
                                .arg(expectedX[step - 1])
                                .arg(button->x())));
        // Equal left and right fractions keep the width fixed while x moves.
        QCOMPARE(button->width(), 80);
    }
}

void ResizeDialogTest::sizeLimitsFollowTheFlags_data() {
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    const QSize smaller = kOpeningSize - QSize(100, 40);
    const QSize larger = kOpeningSize + QSize(100, 40);
    // Asking for 320 x 220 is refused and the dialog stays at its opening size.
    QTest::newRow("no shrinking below the opening size") << 0u << smaller << kOpeningSize;
    QTest::newRow("growing") << 0u << larger << larger;
    QTest::newRow("shrinking without minimum")
        << unsigned{CXTResize::noMinimumSize} << smaller << smaller;
    // Only the height follows the request: 260 + 40 = 300, while the width stays 420.
    QTest::newRow("width pinned") << unsigned{CXTResize::noHorizontalResize} << larger
                                  << QSize(420, 300);
    // Only the width follows the request: 420 + 100 = 520, while the height stays 260.
    QTest::newRow("height pinned")
        << unsigned{CXTResize::noVerticalResize} << larger << QSize(520, 260);
}

void ResizeDialogTest::sizeLimitsFollowTheFlags() {
    QFETCH(unsigned, flags);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    AnchoredDialog dialog(flags);
    Open(dialog);
    ResizeTo(dialog, requested);
    QCOMPARE(dialog.size(), expected);
}

// The second button is anchored only after the window has grown by 100: its first move makes up
// for that growth as well as the next one.
void ResizeDialogTest::anchorAddedLateCatchesUp() {
    CXTResizeDialog dialog;
    dialog.resize(kOpeningSize);
    auto* early = new QPushButton(QStringLiteral("Early"), &dialog);
    early->setGeometry(300, 10, 90, 24);
    auto* late = new QPushButton(QStringLiteral("Late"), &dialog);
    late->setGeometry(300, 40, 90, 24);
    Open(dialog);
    dialog.SetResize(early, kMoveRight);
    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    QCOMPARE(early->x(), 400);
    QCOMPARE(late->x(), 300);

    // The late button's first move covers the whole 110-pixel growth since opening, 300 + 110 =
    // 410, so it lines up with the early one.
    dialog.SetResize(late, kMoveRight);
    ResizeTo(dialog, kOpeningSize + QSize(110, 40));
    QCOMPARE(early->x(), 410);
    QCOMPARE(late->x(), 410);
}

void ResizeDialogTest::reopeningRebuildsTheAnchors() {
    AnchoredDialog dialog;
    Open(dialog);
    dialog.hide();
    Open(dialog);
    QCOMPARE(dialog.Layout().Items().size(), std::size(kMainWindowAnchors));
    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    // Index 2 is the add-file button, which is expected to move from x 320 to 420.
    QCOMPARE(dialog.controls[2]->geometry(), kMainWindowAnchors[2].grownBy100x40);
}

void ResizeDialogTest::deletedControlIsSkipped() {
    AnchoredDialog dialog;
    Open(dialog);
    // The task list's layout entry stays behind. The resize must still move the progress bar as
    // anchored.
    delete dialog.controls[0];
    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    QCOMPARE(dialog.controls[1]->geometry(), kMainWindowAnchors[1].grownBy100x40);
}

void ResizeDialogTest::sizeGripOnlyWithASizingBorder_data() {
    QTest::addColumn<bool>("sizingBorder");
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<bool>("expectGrip");
    QTest::newRow("no sizing border") << false << 0u << false;
    QTest::newRow("sizing border") << true << 0u << true;
    QTest::newRow("sizing border, grip refused")
        << true << unsigned{CXTResize::noSizeGrip} << false;
}

// The grip sits in the bottom-right corner, one pixel in, and stays there as the window grows.
void ResizeDialogTest::sizeGripOnlyWithASizingBorder() {
    QFETCH(bool, sizingBorder);
    QFETCH(unsigned, flags);
    QFETCH(bool, expectGrip);
    using Border = CXTResizeDialog::Border;
    AnchoredDialog dialog(flags, sizingBorder ? Border::Sizing : Border::Fixed);
    Open(dialog);
    // No row sets noMinimumSize, so in every case the minimum is the opening size, whatever the
    // border.
    QCOMPARE(dialog.minimumSize(), kOpeningSize);
    QSizeGrip* grip = dialog.findChild<QSizeGrip*>();
    QCOMPARE(grip != nullptr, expectGrip);
    // The layout reports the same grip found among the children, or null in both places when there
    // is none.
    QCOMPARE(dialog.Layout().SizeGrip(), grip);
    if (!expectGrip) {
        return;
    }
    QVERIFY(grip->isVisible());
    ResizeTo(dialog, kOpeningSize + QSize(100, 40));
    // QRect::bottomRight is x + width - 1, so at 520 x 300 the grip's corner lands on (518, 298),
    // one pixel inside the window's last pixel.
    QCOMPARE(grip->geometry().bottomRight(), QPoint(dialog.width() - 2, dialog.height() - 2));
}

} // namespace brelox

// The moc include is needed because the Q_OBJECT test class is declared in this source file.
QTEST_MAIN(brelox::ResizeDialogTest)
#include "resize_dialog_test.moc"
