#include "model/task_list.h"

#include <utility>

namespace brelox {

void TaskList::Add(Task task) {
    tasks_.push_back(std::move(task));
}

void TaskList::RemoveSelected(const std::set<std::size_t>& selectedRows) {
    // Rebuilding keeps every index an original row number, however many rows go before it.
    std::vector<Task> kept;
    kept.reserve(tasks_.size());
    for (std::size_t row = 0; row < tasks_.size(); ++row) {
        if (!selectedRows.contains(row)) {
            kept.push_back(std::move(tasks_[row]));
        }
    }
    tasks_ = std::move(kept);
}

bool TaskList::SetStatus(std::size_t row, TaskStatus status, const std::string& reason) {
    if (row >= tasks_.size()) {
        return false;
    }
    // The reason first: whoever sees the new status finds its reason already there.
    tasks_[row].reason.Set(reason);
    tasks_[row].status.Set(status);
    return true;
}

std::optional<TaskStatus> TaskList::GetStatus(std::size_t row) const {
    if (row >= tasks_.size()) {
        return std::nullopt;
    }
    return tasks_[row].status.Get();
}

bool TaskList::SetPaused(std::size_t row, bool paused) {
    if (row >= tasks_.size()) {
        return false;
    }
    tasks_[row].status.SetPaused(paused);
    return true;
}

std::string TaskList::GetReason(std::size_t row) const {
    return row < tasks_.size() ? tasks_[row].reason.Get() : std::string();
}

} // namespace brelox
