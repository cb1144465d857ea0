#pragma once

#include "run/scheduler_host.h"

#include <QObject>
#include <QString>

namespace brelox {

// The window's side of a run: every report becomes a signal that the window connects with a
// queued connection, so the worker never waits for the window, and a report made on the window
// thread itself (a stop answered at once) still arrives later, not inside its caller.
class CWindowSchedulerHost : public QObject, public ISchedulerHost {
    Q_OBJECT

public:
    using QObject::QObject;

    // The reason is left out: the window reads it from the record.
    void SetRowStatus(std::size_t row, TaskStatus status, const std::string& reason) override;
    void SetRowPaused(std::size_t row, bool paused) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void ShowPercent(bool show) override;
    void SetRowProgress(std::size_t row, int percent) override;
    void AllTasksHandled(const RunSummary& summary) override;
    void RunEnded() override;
    void StopDone(StopRequestId request) override;

signals:
    void RowStatusChanged(qulonglong row, TaskStatus status);
    void RowPausedChanged(qulonglong row, bool paused);
    void ProgressTextChanged(const QString& text);
    void ProgressPositionChanged(int position);
    void PercentShown(bool show);
    void RowProgressChanged(qulonglong row, int percent);
    void TasksHandled(qulonglong converted, qulonglong failed, bool parallel);
    void RunFinished();
    void StopAnswered(quint64 request);
};

} // namespace brelox
