#pragma once

#include "model/task.h"
#include "model/task_list.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace brelox {

// The task list as kept between runs: a versioned JSON document with every field of every task
// but its engine log, which belongs to one run.
QByteArray SerializeTaskList(const TaskList& tasks);
// Nothing when `data` is not a list this program wrote; `error` then says why. A task that was
// downloading or encoding when it was saved comes back stopped, so that Start takes it up again.
std::optional<std::vector<Task>> ParseTaskList(const QByteArray& data,
                                               std::string* error = nullptr);

// The file of the kept list: "tasks.json" in the folder of the program's own data (the generic
// data location, e.g. ~/.local/share/<program>/).
QString DefaultTaskListPath(const QString& applicationName);

class CTaskListFile {
public:
    explicit CTaskListFile(QString path) : path_(std::move(path)) {}

    // Writes the whole list to a new file readable by the user alone and renames it over the old
    // one, so a crash leaves one list or the other, never part of one. False when it failed.
    bool Save(const TaskList& tasks) const;

    struct LoadResult {
        std::vector<Task> tasks;
        // Set when the file could not be read or parsed: where it was moved aside to.
        QString movedAsideTo;
        std::string error;
    };
    // No file: an empty list. A file that cannot be read or parsed is moved aside, so that the
    // next save does not overwrite what the user may still want, and the list starts empty.
    LoadResult Load() const;

    const QString& Path() const { return path_; }

private:
    QString path_;
};

} // namespace brelox
