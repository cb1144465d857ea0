#pragma once

#include "ui/toolkit/xt_theme.h"

#include <QTableView>

namespace brelox {

// A report-style list: one row per item, the columns under a header of left-aligned titles. Whole
// rows are selected, several at once with Ctrl and Shift, and the selection stays visible when the
// list has no focus. It neither sorts nor edits, and its rows have one compact height. Columns
// keep the widths they are given: the last one does not stretch over the rest of the view. Home and
// End go to the first and the last row, as in a list, not to the first and last column.
class CXTListCtrl : public QTableView {
    Q_OBJECT

public:
    // Added to the font's line height.
    static constexpr int kRowPadding = 4;

    explicit CXTListCtrl(QWidget* parent = nullptr);

    void SetTheme(XTTheme theme);
    XTTheme Theme() const { return ThemeOf(*this); }

    int RowHeight() const;

protected:
    void changeEvent(QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void KeepSelectionVisible();
};

} // namespace brelox
