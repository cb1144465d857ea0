#pragma once

#include "model/task.h"

#include <cstddef>
#include <mutex>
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

    // Held while a download looks for a free name among the tasks' paths and moves its task
    // there: downloads that run at the same time must not read a path while it changes, nor
    // take the same name.
    std::unique_lock<std::mutex> LockNames() const { return std::unique_lock(names_.mutex); }

private:
    // A list that is copied or moved gets a lock of its own.
    struct NamesLock {
        NamesLock() = default;
        NamesLock(const NamesLock&) {}
        NamesLock& operator=(const NamesLock&) { return *this; }
        std::mutex mutex;
    };

    std::vector<Task> tasks_;
    mutable NamesLock names_;
};

} // namespace brelox
