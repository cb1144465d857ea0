#pragma once

#include "model/task.h"

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace brelox {

// The ordered list of tasks; row i of the list view shows task i. Adding and removing happen on
// the window thread while no run is active; statuses may be set from the worker thread.
class TaskList {
public:
    void Add(Task task);
    // Room for `count` tasks in all, so that adding many copies none of those already there.
    void Reserve(std::size_t count) { tasks_.reserve(count); }
    // Removes the tasks at the given row indexes; indexes past the end are ignored.
    void RemoveSelected(const std::set<std::size_t>& selectedRows);
    // Sets the status and the reason of the last failure together. Returns false when there is
    // no task at that row.
    bool SetStatus(std::size_t row, TaskStatus status, const std::string& reason = {});
    // Nothing when there is no task at that row.
    std::optional<TaskStatus> GetStatus(std::size_t row) const;
    // The engine of the task at `row` was suspended or resumed; its status stays. False when
    // there is no task at that row.
    bool SetPaused(std::size_t row, bool paused);
    std::string GetReason(std::size_t row) const;

    std::size_t Count() const { return tasks_.size(); }
    bool Empty() const { return tasks_.empty(); }
    const Task& At(std::size_t row) const { return tasks_.at(row); }
    Task& At(std::size_t row) { return tasks_.at(row); }

private:
    std::vector<Task> tasks_;
};

} // namespace brelox
