#pragma once

#include "model/task_list.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <cstddef>
#include <set>
#include <vector>

namespace brelox {

// The task list as the list view shows it: row i is task i. The model owns no data of its own,
// so the worker's status writes are seen at the next paint; StatusChanged says which cell to
// repaint. A task that failed shows why in its row's tooltip, and its status cell carries a mark
// that invites the pointer there.
class CTaskListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int { FileName = 0, Status, Type, TargetFormat, ColumnCount };
    static constexpr int kColumnWidth = 115;

    explicit CTaskListModel(TaskList& tasks, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The window thread's changes, made while no run is active.
    void AppendTask(Task task);
    // Many tasks at once: the view hears of them in one step, not one row at a time.
    void AppendTasks(std::vector<Task> tasks);
    // Removes the tasks at these rows; rows past the end are ignored.
    void RemoveRows(const std::set<std::size_t>& rows);

    // The task at `row` has a new status, or its engine was suspended or resumed: repaints that
    // one cell.
    void StatusChanged(std::size_t row);

private:
    TaskList& tasks_;
    QIcon reasonMark_;
};

} // namespace brelox
