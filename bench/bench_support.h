#pragma once

#include "model/task.h"
#include "run/scheduler_host.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace brelox::bench {

using Clock = std::chrono::steady_clock;

// Runs a program with its output discarded and waits for it; true when it exited with 0.
bool RunDirect(const std::vector<std::string>& args);

// Makes `count` one-second clips in `dir` with the engine and returns one task per clip in the
// format `profileName` (startup options), its command line built for that engine.
std::vector<Task> MakeClipTasks(const std::filesystem::path& engine,
                                const std::filesystem::path& dir, int count,
                                const std::string& profileName = "MP4-PSP");

double Seconds(Clock::duration d);

// Takes a run's reports and drops them: the benchmarks measure the work, not a window.
class DiscardingHost : public ISchedulerHost {
public:
    void SetRowStatus(std::size_t, TaskStatus, const std::string&) override {}
    void SetRowPaused(std::size_t, bool) override {}
    void SetProgressText(const std::string&) override {}
    void SetProgressPosition(int) override {}
    void ShowPercent(bool) override {}
    void RunEnded() override {}
    void StopDone(StopRequestId) override {}
};

} // namespace brelox::bench
