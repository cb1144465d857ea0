#include "ui/toolkit/list_ctrl.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

namespace brelox {

CXTListCtrl::CXTListCtrl(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(ScrollPerPixel);

    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(RowHeight());

    KeepSelectionVisible();
}

// The header and the scroll bars are painted by widgets of their own.
void CXTListCtrl::SetTheme(XTTheme theme) {
    ApplyTheme(*this, theme,
               {horizontalHeader(), verticalHeader(), horizontalScrollBar(), verticalScrollBar()});
}

int CXTListCtrl::RowHeight() const {
    return fontMetrics().height() + kRowPadding;
}

void CXTListCtrl::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        verticalHeader()->setDefaultSectionSize(RowHeight());
    }
}

// Whole rows are selected, so the table's own Home and End, which move along the row, would only
// scroll the view sideways.
QModelIndex CXTListCtrl::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() != nullptr) {
        const int rows = model()->rowCount(rootIndex());
        if (rows == 0) {
            return {};
        }
        const int column = std::max(currentIndex().column(), 0);
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

// Qt draws the selection of an inactive window in the inactive colours, which some desktops make
// as pale as the rows themselves; the list shows its selection whatever has the focus.
void CXTListCtrl::KeepSelectionVisible() {
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setBrush(QPalette::Inactive, role, colours.brush(QPalette::Active, role));
    }
    setPalette(colours);
}

} // namespace brelox
