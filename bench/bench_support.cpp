/*
 * Helpers shared by the benchmarks. RunDirect spawns a program with its standard streams tied to
 * /dev/null and waits for its exit. MakeClipTasks calls RunDirect to have the engine render each
 * test clip, then builds a converter task for that clip with its command line. Seconds turns the
 * steady-clock differences the benchmarks take into floating-point seconds.
 */
#include "bench_support.h"

#include "encoding/command_line.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

namespace brelox::bench {

// The argv entries point into the caller's strings. The const_cast only fits posix_spawn's char*
// array type; the strings are not changed. The trailing nullptr ends the list, as posix_spawn
// requires.
bool RunDirect(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads /dev/null and standard output writes to it. The dup2 then copies fd 1
    // onto fd 2, so it must come after the open of fd 1 for standard error to be discarded too.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so args[0] must already be a path to the executable.
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid is reached only when the spawn succeeded. A child killed by a signal or exiting
    // nonzero also gives false.
    return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::vector<Task> MakeClipTasks(const std::filesystem::path& engine,
                                const std::filesystem::path& dir, int count,
                                const std::string& profileName) {
    ProfileList profiles;
    BuildProfileList(profiles);
    // profileName must name a profile in the list BuildProfileList fills, since the result is
    // dereferenced directly.
    const Profile& profile = *FindProfile(profiles, profileName);
    std::vector<Task> tasks;
    for (int i = 0; i < count; ++i) {
        const std::string clip = (dir / ("clip" + std::to_string(i) + ".mp4")).string();
        // Each clip gets its own tone: clip 0 is 300 Hz, clip 19 is 680 Hz.
        const std::string tone = "sine=duration=1:frequency=" + std::to_string(300 + 20 * i);
        // The video is 25 frames of 320x240 and -shortest ends at the shorter stream. -y
        // overwrites clips left by an earlier run.
        if (!RunDirect({engine.string(), "-y", "-f", "lavfi", "-i",
                        "testsrc=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i", tone,
                        "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip})) {
            // One failed clip aborts the whole set, including the clips already made.
            throw std::runtime_error("could not make " + clip);
        }
        Task task;
        task.sourcePath = clip;
        task.outputPath = (dir / ("out" + std::to_string(i) + ".mp4")).string();
        task.targetFormat = profile.name;
        task.advanced = profile.current;
        // Called once the paths and profile options are set on the task. It is given the engine's
        // folder, not the engine itself.
        BuildCommandLine(task, engine.parent_path().string());
        tasks.push_back(task);
    }
    return tasks;
}

double Seconds(Clock::duration d) {
    // duration<double> with its default ratio counts seconds, so 1500 ms becomes 1.5.
    return std::chrono::duration<double>(d).count();
}

} // namespace brelox::bench
