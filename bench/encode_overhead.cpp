// Converts 20 one-second clips through the encoder (Prepare, Start, Poll until negative, Finish)
// and runs the same 20 command lines directly, alternating the two, and compares the totals.
#include "bench_support.h"
#include "encoding/argument_quoting.h"
#include "encoding/ffmpeg_encoder.h"

#include <cstdio>

int main() {
    using namespace brelox;
    using namespace brelox::bench;
    constexpr int kClips = 20;
    const auto dir = std::filesystem::temp_directory_path() / "brelox-bench-encode";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The clips are made before any timing starts, so their creation is not counted.
    const std::vector<Task> tasks = MakeClipTasks(BRELOX_ENGINE_PATH, dir, kClips);

    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    Clock::duration encoderTime{}, directTime{};
    int converted = 0;
    // For each clip the encoder run comes first, then the direct run of the same command line.
    // Times are summed over all clips, not taken as the best.
    for (const auto& task : tasks) {
        auto start = Clock::now();
        encoder->Prepare(false);
        encoder->Start(task.commandLine);
        int highest = 0;
        // Poll is called until it returns a negative value. The highest value seen counts the clip
        // as converted only if some positive progress was reported.
        for (int p = 0; p >= 0;) {
            p = encoder->Poll();
            highest = std::max(highest, p);
        }
        encoder->Finish();
        encoderTime += Clock::now() - start;
        converted += highest > 0;

        start = Clock::now();
        // RunDirect's result is ignored; only the elapsed time enters the direct total.
        RunDirect(SplitCommandLine(task.commandLine));
        directTime += Clock::now() - start;
    }
    std::filesystem::remove_all(dir);

    std::printf("clips: %d (converted with progress through the encoder: %d)\n", kClips, converted);
    std::printf("encoder total: %.3f s\n", Seconds(encoderTime));
    std::printf("direct total: %.3f s\n", Seconds(directTime));
    std::printf("ratio: %.3f\n", Seconds(encoderTime) / Seconds(directTime));
    // Exits with 1 unless all 20 clips reported progress.
    return converted == kClips ? 0 : 1;
}
