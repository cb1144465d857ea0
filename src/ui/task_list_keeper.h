#pragma once

#include "model/task_list_file.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace brelox {

class CTaskListModel;

// Keeps the task list between runs: puts the kept tasks in the list at start and saves the list
// after it changes, at most once per `kSaveDelay` while changes keep coming, so that a run of
// thousands of tasks does not rewrite the file thousands of times.
class CTaskListKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    // `canRead` says whether the tasks may be read now: a run's worker writes a task's input and
    // download while it runs, so the save waits for the run's end. Saves what is pending when it
    // ends.
    CTaskListKeeper(CTaskListModel& model, const TaskList& tasks, CTaskListFile file,
                    std::function<bool()> canRead, QObject* parent = nullptr);
    ~CTaskListKeeper() override;

    // Appends the kept tasks to the list. When the file could not be read, returns the message
    // for the user saying where it was moved to; else the empty text.
    QString Restore();
    // Saves at once if a change is pending, whatever `canRead` says: at the program's end, after
    // its run has ended.
    void SaveNow();
    bool Pending() const { return pending_; }
    // How often the list was written, for the tests.
    int SaveCount() const { return saves_; }
    const CTaskListFile& File() const { return file_; }

private:
    void Changed();
    void OnTimer();
    void Save();

    const TaskList& tasks_;
    CTaskListFile file_;
    std::function<bool()> canRead_;
    QTimer timer_;
    bool pending_ = false;
    bool restoring_ = false;
    int saves_ = 0;
    CTaskListModel& model_;
};

// The message of a kept list that could not be read.
QString UnreadableTaskListMessage(const QString& movedTo, const std::string& error);

} // namespace brelox
