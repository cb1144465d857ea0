// Converts 20 one-second clips as Local tasks with the scheduler, then runs the same 20 command
// lines directly one after another, and compares the totals. The two take turns over a few
// rounds and the best round of each counts, so that a busy moment of the machine does not decide.
#include "bench_support.h"
#include "encoding/argument_quoting.h"
#include "encoding/ffmpeg_encoder.h"
#include "run/scheduler.h"

#include <cstdio>

int main() {
    using namespace brelox;
    using namespace brelox::bench;
    constexpr int kClips = 20;
    constexpr int kRounds = 5;
    const auto dir = std::filesystem::temp_directory_path() / "brelox-bench-batch";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<Task> clipTasks = MakeClipTasks(BRELOX_ENGINE_PATH, dir, kClips);

    TaskList tasks;
    for (const auto& task : clipTasks) {
        tasks.Add(task);
    }
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    DiscardingHost host;
    CScheduler scheduler(tasks, *encoder, settings, host);

    auto schedulerTime = Clock::duration::max();
    auto directTime = Clock::duration::max();
    int done = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < tasks.Count(); ++i) {
            tasks.SetStatus(i, status::kQueued);
        }
        auto start = Clock::now();
        scheduler.Start();
        scheduler.Wait();
        schedulerTime = std::min(schedulerTime, Clock::now() - start);

        start = Clock::now();
        for (const auto& task : clipTasks) {
            RunDirect(SplitCommandLine(task.commandLine));
        }
        directTime = std::min(directTime, Clock::now() - start);

        done = 0;
        for (std::size_t i = 0; i < tasks.Count(); ++i) {
            done += tasks.GetStatus(i) == status::kDone;
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("clips: %d (Done through the scheduler: %d), best of %d rounds each\n", kClips,
                done, kRounds);
    std::printf("scheduler total: %.3f s\n", Seconds(schedulerTime));
    std::printf("direct total: %.3f s\n", Seconds(directTime));
    std::printf("ratio: %.3f\n", Seconds(schedulerTime) / Seconds(directTime));
    return done == kClips ? 0 : 1;
}
