// The 20-clip batch of batch_convert through the scheduler with two conversions at once against
// one at a time, in the same run: the two take turns over several rounds and the median of each
// counts. For the record first MP4-iPod (x264, which keeps several cores busy by itself) and
// MP4-PSP (batch_convert's format: FFmpeg's MPEG-4 encoder, which cuts frames in slices on
// several threads); last AVI-Xvid, whose encoder keeps one core busy, the case the setting is for.
#include "bench_support.h"
#include "encoding/ffmpeg_encoder.h"
#include "run/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

using namespace brelox;
using namespace brelox::bench;

constexpr int kClips = 20;
constexpr int kRounds = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Measure {
    double oneAtATime = 0;
    double twoAtOnce = 0;
    int done = 0;
};

Measure MeasureFormat(const std::string& profile, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    TaskList tasks;
    for (const auto& task : MakeClipTasks(BRELOX_ENGINE_PATH, dir, kClips, profile)) {
        tasks.Add(task);
    }
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    DiscardingHost host;
    CScheduler scheduler(tasks, *encoder, settings, host,
                         [] { return CreateEncoder(ENCODER_FFMPEG); });
    std::vector<double> times[2];
    Measure measure;
    for (int round = 0; round < kRounds; ++round) {
        for (const int atOnce : {1, 2}) {
            for (std::size_t i = 0; i < tasks.Count(); ++i) {
                tasks.SetStatus(i, status::kQueued);
            }
            scheduler.SetConversionsAtOnce(atOnce);
            const auto start = Clock::now();
            scheduler.Start();
            scheduler.Wait();
            times[atOnce - 1].push_back(Seconds(Clock::now() - start));
            for (std::size_t i = 0; i < tasks.Count(); ++i) {
                measure.done += tasks.GetStatus(i) == status::kDone;
            }
        }
    }
    measure.oneAtATime = Median(times[0]);
    measure.twoAtOnce = Median(times[1]);
    return measure;
}

} // namespace

int main() {
    if (std::thread::hardware_concurrency() < 2) {
        std::printf("one core: two conversions at once are not offered here\n");
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() / "brelox-bench-parallel";
    std::filesystem::remove_all(dir);
    const Measure x264 = MeasureFormat("MP4-iPod", dir / "ipod");
    const Measure psp = MeasureFormat("MP4-PSP", dir / "psp");
    const Measure single = MeasureFormat("AVI-Xvid", dir / "xvid");
    std::filesystem::remove_all(dir);

    const int expected = kClips * kRounds * 2;
    std::printf("clips: %d, median of %d rounds, cores: %u\n", kClips, kRounds,
                std::thread::hardware_concurrency());
    std::printf("MP4-iPod (x264): one at a time %.3f s, two at once %.3f s, ratio %.3f "
                "(Done %d of %d)\n",
                x264.oneAtATime, x264.twoAtOnce, x264.twoAtOnce / x264.oneAtATime, x264.done,
                expected);
    std::printf("MP4-PSP (mpeg4): one at a time %.3f s, two at once %.3f s, ratio %.3f "
                "(Done %d of %d)\n",
                psp.oneAtATime, psp.twoAtOnce, psp.twoAtOnce / psp.oneAtATime, psp.done, expected);
    std::printf("AVI-Xvid (libxvid): one at a time %.3f s, two at once %.3f s (Done %d of %d)\n",
                single.oneAtATime, single.twoAtOnce, single.done, expected);
    std::printf("ratio: %.3f\n", single.twoAtOnce / single.oneAtATime);
    return x264.done == expected && psp.done == expected && single.done == expected ? 0 : 1;
}
