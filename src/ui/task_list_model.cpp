/*
 * Table model over a shared TaskList: row n is the task at index n, with four columns. data gives
 * the display text, a tooltip with full paths and the failure reason, and a red mark in the Status
 * column when a reason exists. Appending and removal wrap the TaskList calls in the begin/end
 * insert or remove notices so views stay in step; StatusChanged notifies one cell after a task's
 * status has changed.
 */
#include "ui/task_list_model.h"

#include <QPainter>
#include <QPixmap>
#include <array>
#include <utility>

namespace brelox {
namespace {

// Indexed by section in headerData, so the order must follow the column numbers used in data.
const std::array<const char*, CTaskListModel::ColumnCount> kHeaders = {"File Name", "Status",
                                                                       "Type", "Target Format"};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A small round mark with an exclamation point, in the colour of the field tips.
QIcon MakeReasonMark() {
    constexpr int kSide = 12;
    QPixmap mark(kSide, kSide);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(248, 88, 89));
    // Inset by half a pixel so the antialiased edge stays inside the 12-pixel square.
    painter.drawEllipse(QRectF(0.5, 0.5, kSide - 1, kSide - 1));
    painter.setBrush(Qt::white);
    // The bar and the dot below it, both 2 wide and centred on x 6.
    painter.drawRect(QRectF(kSide / 2.0 - 1, 2.5, 2, 4.5));
    painter.drawRect(QRectF(kSide / 2.0 - 1, 8, 2, 2));
    painter.end();
    return QIcon(mark);
}

// The row shows only the output's name, cut to the column; the tip tells the paths in full, so
// that rows of files with like names can be told apart, and why the task failed.
QString ToolTip(const Task& task) {
    // A network task without a URL falls back to its source path.
    const std::string& input = task.type == TaskType::kNetwork && !task.sourceUrl.empty()
                                   ? task.sourceUrl
                                   : task.sourcePath;
    QString tip = QStringLiteral("Input: %1\nOutput: %2").arg(Text(input), Text(task.outputPath));
    // Taken once; the reason line is added only when non-empty.
    const std::string reason = task.reason.Get();
    if (!reason.empty()) {
        tip += QLatin1Char('\n') + Text(reason);
    }
    return tip;
}

} // namespace

CTaskListModel::CTaskListModel(TaskList& tasks, QObject* parent)
    : QAbstractTableModel(parent), tasks_(tasks), reasonMark_(MakeReasonMark()) {}

int CTaskListModel::rowCount(const QModelIndex& parent) const {
    // Flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(tasks_.Count());
}

int CTaskListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CTaskListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and ones outside the rows and columns.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const Task& task = tasks_.At(static_cast<std::size_t>(index.row()));
    if (role == Qt::ToolTipRole) {
        return ToolTip(task);
    }
    if (role == Qt::DecorationRole) {
        return index.column() == Status && !task.reason.Get().empty() ? QVariant(reasonMark_)
                                                                      : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case FileName:
        return Text(task.outputPath);
    case Status:
        return QString::fromLatin1(task.status.Text());
    case Type:
        return QString::fromLatin1(TypeText(task.type));
    case TargetFormat:
        return Text(task.targetFormat);
    default:
        return {};
    }
}

QVariant CTaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(kHeaders[static_cast<std::size_t>(section)]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

void CTaskListModel::AppendTask(Task task) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    tasks_.Add(std::move(task));
    endInsertRows();
}

void CTaskListModel::AppendTasks(std::vector<Task> tasks) {
    // Returns early because beginInsertRows with last below first is not a valid range.
    if (tasks.empty()) {
        return;
    }
    const int row = rowCount();
    // With 5 rows and 3 tasks the new rows are 5 to 7.
    beginInsertRows({}, row, row + static_cast<int>(tasks.size()) - 1);
    tasks_.Reserve(tasks_.Count() + tasks.size());
    for (Task& task : tasks) {
        tasks_.Add(std::move(task));
    }
    endInsertRows();
}

void CTaskListModel::RemoveRows(const std::set<std::size_t>& rows) {
    // From the bottom up, one run of neighbouring rows at a time, so that every row number the
    // view is told about is still the row it names.
    auto it = rows.lower_bound(tasks_.Count());
    while (it != rows.begin()) {
        const std::size_t last = *--it;
        std::size_t first = last;
        // Rows {1,2,3,7,8} of 10 remove 7 to 8 first, then 1 to 3, whose numbers the first removal
        // left unchanged.
        while (it != rows.begin() && *std::prev(it) == first - 1) {
            first = *--it;
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        std::set<std::size_t> block;
        for (std::size_t row = first; row <= last; ++row) {
            block.insert(row);
        }
        tasks_.RemoveSelected(block);
        endRemoveRows();
    }
}

void CTaskListModel::StatusChanged(std::size_t row) {
    // A row out of range is ignored, with no signal.
    if (row >= tasks_.Count()) {
        return;
    }
    const QModelIndex cell = index(static_cast<int>(row), Status);
    // Decoration and tooltip are included because they show the reason.
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
}

} // namespace brelox
