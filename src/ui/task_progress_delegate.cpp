#include "ui/task_progress_delegate.h"

#include "ui/task_list_model.h"

#include <QPainter>
#include <algorithm>

namespace brelox {
namespace {

constexpr int kFullBar = 100;
// The bar stays light enough for the text over it to read as in any other cell.
constexpr int kBarAlpha = 90;

} // namespace

CTaskProgressDelegate::CTaskProgressDelegate(QColor barColour, QObject* parent)
    : QStyledItemDelegate(parent), barColour_(barColour) {
    barColour_.setAlpha(kBarAlpha);
}

void CTaskProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QVariant progress = index.data(CTaskListModel::ProgressRole);
    if (!progress.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int percent = std::clamp(progress.toInt(), 0, kFullBar);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The selection's background first, then the bar over it, then the text over both.
    cell.text.clear();
    cell.icon = {};
    QStyle* style = cell.widget != nullptr ? cell.widget->style() : nullptr;
    if (style != nullptr) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    }
    QRect bar = option.rect.adjusted(1, 1, -1, -1);
    bar.setWidth(bar.width() * percent / kFullBar);
    painter->fillRect(bar, barColour_);
    QStyleOptionViewItem text = option;
    text.backgroundBrush = Qt::NoBrush;
    text.state &= ~QStyle::State_Selected;
    if (option.state & QStyle::State_Selected) {
        text.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    }
    QStyledItemDelegate::paint(painter, text, index);
}

} // namespace brelox
