// Converts 20 one-second clips through the encoder (Prepare, Start, Poll until negative, Finish)
// and runs the same 20 command lines directly, alternating the two, and compares the totals.
#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "encoding/ffmpeg_encoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClips = 20;

// Runs a program with its output discarded and waits for it; true when it exited with 0.
bool RunDirect(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main() {
    using namespace brelox;
    const std::filesystem::path engine = BRELOX_ENGINE_PATH;
    const auto dir = std::filesystem::temp_directory_path() / "brelox-bench-encode";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    ProfileList profiles;
    BuildProfileList(profiles);
    const Profile& profile = *FindProfile(profiles, "MP4-PSP");
    std::vector<std::string> lines;
    for (int i = 0; i < kClips; ++i) {
        const std::string clip = (dir / ("clip" + std::to_string(i) + ".mp4")).string();
        const std::string frequency = "sine=duration=1:frequency=" + std::to_string(300 + 20 * i);
        if (!RunDirect({engine.string(), "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i", frequency,
                        "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip})) {
            std::fprintf(stderr, "could not make %s\n", clip.c_str());
            return 1;
        }
        Task task;
        task.sourcePath = clip;
        task.outputPath = (dir / ("out" + std::to_string(i) + ".mp4")).string();
        task.targetFormat = profile.name;
        task.advanced = profile.current;
        BuildCommandLine(task, engine.parent_path().string());
        lines.push_back(task.commandLine);
    }

    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    Clock::duration encoderTime{}, directTime{};
    int converted = 0;
    for (const auto& line : lines) {
        auto start = Clock::now();
        encoder->Prepare(false);
        encoder->Start(line);
        int highest = 0;
        for (int p = 0; p >= 0;) {
            p = encoder->Poll();
            highest = std::max(highest, p);
        }
        encoder->Finish();
        encoderTime += Clock::now() - start;
        converted += highest > 0;

        start = Clock::now();
        RunDirect(SplitCommandLine(line));
        directTime += Clock::now() - start;
    }
    std::filesystem::remove_all(dir);

    std::printf("clips: %d (converted with progress through the encoder: %d)\n", kClips, converted);
    std::printf("encoder total: %.3f s\n", Seconds(encoderTime));
    std::printf("direct total: %.3f s\n", Seconds(directTime));
    std::printf("ratio: %.3f\n", Seconds(encoderTime) / Seconds(directTime));
    return converted == kClips ? 0 : 1;
}
