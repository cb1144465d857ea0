#pragma once

#include <QStyledItemDelegate>

namespace brelox {

// Draws a status cell's percentage, when the model gives one (CTaskListModel::ProgressRole), as
// a bar behind the cell's text; the text itself is drawn as in any other cell.
class CTaskProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CTaskProgressDelegate(QColor barColour, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QColor barColour_;
};

} // namespace brelox
