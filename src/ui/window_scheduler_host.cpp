/*
 * Turns each scheduler report into a signal with Qt types: text becomes a QString, row numbers
 * become the signals' unsigned long long, and a run summary becomes its three values. It holds no
 * state of its own; every method only emits.
 */
#include "ui/window_scheduler_host.h"

namespace brelox {

void CWindowSchedulerHost::SetRowStatus(std::size_t row, TaskStatus status, const std::string&) {
    emit RowStatusChanged(row, status);
}

void CWindowSchedulerHost::SetRowPaused(std::size_t row, bool paused) {
    emit RowPausedChanged(row, paused);
}

void CWindowSchedulerHost::SetProgressText(const std::string& text) {
    emit ProgressTextChanged(QString::fromStdString(text));
}

void CWindowSchedulerHost::SetProgressPosition(int position) {
    emit ProgressPositionChanged(position);
}

void CWindowSchedulerHost::ShowPercent(bool show) {
    emit PercentShown(show);
}

void CWindowSchedulerHost::SetRowProgress(std::size_t row, int percent) {
    emit RowProgressChanged(row, percent);
}

void CWindowSchedulerHost::AllTasksHandled(const RunSummary& summary) {
    emit TasksHandled(summary.converted, summary.failed, summary.parallel);
}

void CWindowSchedulerHost::RunEnded() {
    emit RunFinished();
}

void CWindowSchedulerHost::StopDone(StopRequestId request) {
    emit StopAnswered(request);
}

} // namespace brelox
