/*
 * Tests for the themed toolkit controls. The button must draw a 32-pixel icon beside its caption.
 * The list must select whole rows, never edit, keep its selection visible when inactive, and keep
 * fixed column widths with compact rows. The flat theme must paint one-pixel frames around a
 * single fill colour. Going back to the default theme must restore the application style. The
 * helpers grab widgets as opaque images, find the bounding box of the pixels a predicate picks,
 * and check frame and fill colours pixel by pixel. RowsModel supplies a text table that can be
 * rebuilt with a model reset.
 */
#include "ui/image_loader.h"
#include "ui/toolkit/flat_combo_box.h"
#include "ui/toolkit/flat_edit.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/widget_resources.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

using namespace brelox;

namespace {

// Column count of both test models and of every loop over columns.
constexpr int kColumns = 4;
// Four columns of 115 make 460, which is between the 300 and 700 view widths used below.
constexpr int kColumnWidth = 115;

// RGB32 makes every pixel opaque, so pixels compare equal to QColor::rgb() values.
QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString Name(QRgb colour) {
    return QColor(colour).name();
}

QString Describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The smallest rectangle holding every pixel of `area` for which `differs` holds.
QRect Bounds(const QRect& area, const std::function<bool(QPoint)>& differs) {
    // Starts as a null rectangle, which the first hit replaces; if nothing matches, the result
    // stays empty.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (differs(QPoint(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

QRect InkBounds(const QImage& icon) {
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    // Ink is any pixel that is not fully transparent, so a clear margin inside the icon is left
    // out.
    return Bounds(argb.rect(), [&](QPoint p) { return qAlpha(argb.pixel(p)) != 0; });
}

// Every pixel of the one-pixel frame in `border`, every pixel inside it in `fill`. An open area
// ends on the right without a frame.
enum class RightEdge { Framed, Open };
// The left, top and bottom sides are always frame; the right side only when Framed. A failed
// QVERIFY2 returns from this helper only, and the failure is still recorded.
void VerifyFlat(const QImage& image, const QRect& area, const QColor& border, const QColor& fill,
                RightEdge right = RightEdge::Framed) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool onFrame = x == area.left() || y == area.top() || y == area.bottom() ||
                                 (x == area.right() && right == RightEdge::Framed);
            const QColor expected = onFrame ? border : fill;
            QVERIFY2(image.pixel(x, y) == expected.rgb(),
                     qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(Name(image.pixel(x, y)), expected.name())));
        }
    }
}

// A table that the main window would show: rows of texts under four column titles, rebuilt by a
// model reset as the task list changes.
class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(int rows) : rows_(rows) {}

    // A reset rather than row inserts, so the width test checks that the view survives a full
    // reset.
    void Rebuild(int rows) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: no index has children.
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        // Cell texts such as "r1c2".
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        return QStringLiteral("Column %1").arg(section);
    }

private:
    int rows_;
};

QList<int> SelectedRows(const QTableView& view) {
    QList<int> rows;
    // selectedRows lists only rows whose every column is selected, so partly selected rows are
    // left out.
    for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// visualRect is in viewport coordinates, so the click goes to the viewport at the cell's centre.
void ClickCell(QTableView& view, int row, int column, Qt::KeyboardModifiers modifiers = {}) {
    const QRect cell = view.visualRect(view.model()->index(row, column));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, cell.center());
}

} // namespace

class ToolkitControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Registers the resources before any test loads an icon.
    void initTestCase() { InitWidgetResources(); }

    void ButtonShowsIconAt32BesideCaption();
    void ListSelectsWholeRowsSeveralAtOnceAndNeverEdits();
    void ListSelectionStaysVisibleInAnInactiveWindow();
    void ListKeepsColumnWidthsAndCompactRows();
    void FlatThemeDrawsOneColourInsideOnePixelFrames();
    void DefaultThemeHandsBackTheApplicationStyle();
};

// The icon is found as what changes when it is replaced by a clear icon of the same size; the
// caption as what differs from the face around it.
void ToolkitControlsTest::ButtonShowsIconAt32BesideCaption() {
    CXTButton button;
    button.SetTheme(xtThemeFlat);
    button.setText(QStringLiteral("Add &File"));
    button.SetIconResource(kAddFileIcon);
    button.resize(160, 44);
    QCOMPARE(button.iconSize(), QSize(32, 32));
    const QImage withIcon = Grab(button);

    const qint64 loaded = button.icon().cacheKey();
    // An unknown resource id leaves the current icon in place, with the same cache key.
    button.SetIconResource(9999);
    QCOMPARE(button.icon().cacheKey(), loaded);

    QPixmap clear(32, 32);
    clear.fill(Qt::transparent);
    // A clear icon of the same size keeps the layout identical, so only the icon's own pixels
    // differ between the two grabs.
    button.setIcon(QIcon(clear));
    const QImage withoutIcon = Grab(button);

    const auto resource = LoadImageFromResource(kAddFileIcon, QString::fromLatin1(kIconType));
    QVERIFY(resource.has_value());
    const QRect iconBox = Bounds(
        withIcon.rect(), [&](QPoint p) { return withIcon.pixel(p) != withoutIcon.pixel(p); });
    QVERIFY2(iconBox.size() == InkBounds(*resource).size(),
             qPrintable(QStringLiteral("icon drawn over %1, its ink is %2")
                            .arg(Describe(iconBox), Describe(InkBounds(*resource)))));

    const QRgb face = withoutIcon.pixel(2, 2);
    // Inset by 2 pixels to skip the frame; any pixel unlike the face is caption.
    const QRect textBox = Bounds(withoutIcon.rect().adjusted(2, 2, -2, -2),
                                 [&](QPoint p) { return withoutIcon.pixel(p) != face; });
    QVERIFY2(!textBox.isEmpty(), "no caption drawn");
    const QString where =
        QStringLiteral("icon at %1, caption at %2").arg(Describe(iconBox), Describe(textBox));
    QVERIFY2(iconBox.right() < textBox.left(), qPrintable(where));
    // The icon is left of the caption, and their vertical centres are at most 3 pixels apart.
    QVERIFY2(qAbs(iconBox.center().y() - textBox.center().y()) <= 3, qPrintable(where));
    // The "&" marks the mnemonic and is not shown.
    const QFontMetrics metrics(button.font());
    // The caption's width fits "Add File" with 2 pixels of slack, so the "&" was not drawn.
    QVERIFY2(textBox.width() <= metrics.horizontalAdvance(QStringLiteral("Add File")) + 2,
             qPrintable(where));
}

void ToolkitControlsTest::ListSelectsWholeRowsSeveralAtOnceAndNeverEdits() {
    // Standard items are editable, so the view itself must refuse to edit.
    QStandardItemModel model(6, kColumns);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < kColumns; ++column) {
            model.setItem(row, column, new QStandardItem(QStringLiteral("editable")));
        }
    }
    CXTListCtrl view;
    view.setModel(&model);
    view.resize(500, 220);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A click in column 2 selects all 4 cells of row 1.
    ClickCell(view, 1, 2);
    QCOMPARE(SelectedRows(view), QList<int>({1}));
    QCOMPARE(view.selectionModel()->selectedIndexes().size(), kColumns);
    // Ctrl adds row 3, giving {1, 3}. Shift then extends from row 3 to row 5, giving {1, 3, 4, 5}.
    ClickCell(view, 3, 0, Qt::ControlModifier);
    QCOMPARE(SelectedRows(view), QList<int>({1, 3}));
    ClickCell(view, 5, 3, Qt::ShiftModifier);
    QCOMPARE(SelectedRows(view), QList<int>({1, 3, 4, 5}));

    const QRect cell = view.visualRect(model.index(0, 1));
    // A double-click and F2 both try to edit; no line-edit editor may appear.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(view.viewport(), Qt::Key_F2);
    QVERIFY(view.findChild<QLineEdit*>() == nullptr);
}

// A desktop whose inactive selection is the colour of the rows would hide it otherwise.
void ToolkitControlsTest::ListSelectionStaysVisibleInAnInactiveWindow() {
    const QPalette saved = QApplication::palette();
    QPalette pale = saved;
    // Makes the inactive highlight the same colour as the row background.
    pale.setColor(QPalette::Inactive, QPalette::Highlight, pale.color(QPalette::Base));
    QApplication::setPalette(pale);
    // Restores the palette on every exit, a failed check included.
    auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });

    RowsModel model(4);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new CXTListCtrl(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(view);
    layout->addWidget(other);
    view->setModel(&model);
    window.resize(500, 260);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->selectionModel()->select(model.index(2, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    other->setFocus();

    // Activating another window leaves `window` inactive and the view without focus.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!window.isActiveWindow());
    QVERIFY(!view->hasFocus());

    const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Samples just inside the right end of column 1, away from the cell text.
    const auto rightEdgeOf = [&](int row) {
        const QRect cell = view->visualRect(model.index(row, 1));
        return QPoint(cell.right() - 2, cell.center().y());
    };
    const QColor highlight = saved.color(QPalette::Active, QPalette::Highlight);
    // The selected row must use the active highlight colour; an unselected row shows the
    // background colour.
    QCOMPARE(Name(shown.pixel(rightEdgeOf(2))), highlight.name());
    QCOMPARE(Name(shown.pixel(rightEdgeOf(1))), pale.color(QPalette::Base).name());
}

void ToolkitControlsTest::ListKeepsColumnWidthsAndCompactRows() {
    RowsModel model(3);
    CXTListCtrl view;
    view.SetTheme(xtThemeFlat);
    view.setModel(&model);
    for (int column = 0; column < kColumns; ++column) {
        view.setColumnWidth(column, kColumnWidth);
    }
    const auto verifyWidths = [&](const char* when) {
        for (int column = 0; column < kColumns; ++column) {
            QVERIFY2(view.columnWidth(column) == kColumnWidth,
                     qPrintable(QStringLiteral("%1: column %2 is %3 wide")
                                    .arg(QString::fromLatin1(when))
                                    .arg(column)
                                    .arg(view.columnWidth(column))));
        }
    };
    view.resize(700, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // At 700 wide the columns must not stretch to fill the view.
    verifyWidths("wider than the columns");
    view.resize(300, 200);
    QCoreApplication::processEvents();
    // At 300 wide, less than the 460 the columns need, they must not shrink.
    verifyWidths("narrower than the columns");
    // The model reset must not bring back default widths.
    model.Rebuild(5);
    verifyWidths("after the rows were rebuilt");

    // No row-number header is shown.
    QVERIFY(!view.verticalHeader()->isVisible());
    const int height = view.RowHeight();
    // Every row uses RowHeight, which must be less than two text lines tall.
    QVERIFY2(height < 2 * view.fontMetrics().height(), qPrintable(QString::number(height)));
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(view.rowHeight(row), height);
    }
}

void ToolkitControlsTest::FlatThemeDrawsOneColourInsideOnePixelFrames() {
    CXTButton button;
    CXTFlatEdit edit;
    CXTFlatComboBox combo;
    CXTListCtrl list;
    button.SetTheme(xtThemeFlat);
    edit.SetTheme(xtThemeFlat);
    combo.SetTheme(xtThemeFlat);
    list.SetTheme(xtThemeFlat);
    // The header and the combo's popup list must carry the flat style as well as the four
    // controls.
    for (QWidget* themed : std::initializer_list<QWidget*>{&button, &edit, &combo, &list,
                                                           list.horizontalHeader(), combo.view()}) {
        const auto* style = qobject_cast<const CXTThemeStyle*>(themed->style());
        QVERIFY2(style != nullptr && style->Theme() == xtThemeFlat,
                 themed->metaObject()->className());
    }
    QVERIFY(!combo.isEditable());

    // Expected colours come from ThemeColours for the flat theme and the button's palette.
    const XTThemeColours colours = ThemeColours(xtThemeFlat, button.palette());
    button.resize(90, 28);
    VerifyFlat(Grab(button), button.rect(), colours.border, colours.face);
    edit.resize(200, 22);
    VerifyFlat(Grab(edit), edit.rect(), colours.border, colours.field);
    // The field of the drop-down list, left of its arrow button.
    combo.resize(200, 20);
    const QImage comboShown = Grab(combo);
    // The checked area stops 50 pixels short of the combo's right end, so its right column is
    // fill, not frame.
    VerifyFlat(comboShown, QRect(0, 0, 150, 20), colours.border, colours.field, RightEdge::Open);
}

void ToolkitControlsTest::DefaultThemeHandsBackTheApplicationStyle() {
    CXTListCtrl list;
    list.SetTheme(xtThemeOfficeXP);
    // A QPointer becomes null once the style it points to is deleted.
    QPointer<QStyle> officeXP = list.style();
    QCOMPARE(list.Theme(), xtThemeOfficeXP);
    // Setting the same theme again keeps the same style object.
    list.SetTheme(xtThemeOfficeXP);
    QCOMPARE(list.style(), officeXP.data());

    list.SetTheme(xtThemeDefault);
    QCOMPARE(list.Theme(), xtThemeDefault);
    // The default theme hands the list and its header back to the application style, and the
    // replaced style is deleted.
    QCOMPARE(list.style(), QApplication::style());
    QCOMPARE(list.horizontalHeader()->style(), QApplication::style());
    QVERIFY2(officeXP.isNull(), "the replaced style was not deleted");
}

QTEST_MAIN(ToolkitControlsTest)
#include "toolkit_controls_test.moc"
