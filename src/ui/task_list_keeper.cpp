/*
 * Restores the kept tasks into the model at start and saves the shared TaskList after the model
 * reports changes. Changed marks a save pending and starts a single-shot timer only if it is idle;
 * OnTimer saves unless canRead_ refuses, in which case it waits one more delay. SaveNow, also run
 * by the destructor, saves anything pending at once.
 */
#include "ui/task_list_keeper.h"

#include "ui/task_list_model.h"

#include <QDir>

namespace brelox {

CTaskListKeeper::CTaskListKeeper(CTaskListModel& model, const TaskList& tasks, CTaskListFile file,
                                 std::function<bool()> canRead, QObject* parent)
    : QObject(parent), tasks_(tasks), file_(std::move(file)), canRead_(std::move(canRead)),
      model_(model) {
    timer_.setSingleShot(true);
    timer_.setInterval(kSaveDelay);
    connect(&timer_, &QTimer::timeout, this, &CTaskListKeeper::OnTimer);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &CTaskListKeeper::Changed);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &CTaskListKeeper::Changed);
    connect(&model, &QAbstractItemModel::dataChanged, this, &CTaskListKeeper::Changed);
    connect(&model, &QAbstractItemModel::modelReset, this, &CTaskListKeeper::Changed);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &CTaskListKeeper::Changed);
}

CTaskListKeeper::~CTaskListKeeper() {
    // Whoever ends the keeper has ended the run first, so the tasks may be read.
    SaveNow();
}

QString CTaskListKeeper::Restore() {
    CTaskListFile::LoadResult loaded = file_.Load();
    // The rows inserted here would call Changed; the flag stops the just-loaded list from being
    // marked for saving.
    restoring_ = true;
    model_.AppendTasks(std::move(loaded.tasks));
    restoring_ = false;
    // Text is returned only when the file was moved aside or reported an error.
    if (loaded.movedAsideTo.isEmpty() && loaded.error.empty()) {
        return {};
    }
    return UnreadableTaskListMessage(loaded.movedAsideTo, loaded.error);
}

void CTaskListKeeper::SaveNow() {
    timer_.stop();
    if (pending_) {
        Save();
    }
}

void CTaskListKeeper::Changed() {
    if (restoring_) {
        return;
    }
    pending_ = true;
    // Not restarted by further changes: a steady stream of them still saves once per delay.
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void CTaskListKeeper::OnTimer() {
    if (!pending_) {
        return;
    }
    // An empty canRead_ counts as always readable.
    if (canRead_ && !canRead_()) {
        // pending_ stays true, so the next timeout tries again.
        timer_.start();
        return;
    }
    Save();
}

void CTaskListKeeper::Save() {
    // Cleared before writing, so a failed save is not retried by the timer, only after the next
    // change.
    pending_ = false;
    ++saves_;
    if (!file_.Save(tasks_)) {
        // Tried again at the next change; the old list stays whole meanwhile.
        qWarning("brelox: the task list could not be saved to %s",
                 qPrintable(QDir::toNativeSeparators(file_.Path())));
    }
}

QString UnreadableTaskListMessage(const QString& movedTo, const std::string& error) {
    QString text = QStringLiteral("The saved task list could not be read (%1), so the list starts "
                                  "empty.")
                       .arg(QString::fromStdString(error));
    if (!movedTo.isEmpty()) {
        text +=
            QStringLiteral(" The old file was kept as:\n%1").arg(QDir::toNativeSeparators(movedTo));
    }
    return text;
}

} // namespace brelox
