// The time from starting the converter to the first paint of its main window, against a minimal
// Qt program that shows an empty dialog, measured the same way in the same run: each is started
// as a process, alternately, and timed until it reports its first paint. Medians of several runs.
#include "bench_support.h"
#include "model/task_list_file.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace brelox::bench;

constexpr int kRuns = 9;
constexpr int kKeptTasks = 10000;

// Starts the probe in `mode` and returns the seconds until it printed "painted"; negative when it
// did not.
double TimeToFirstPaint(const std::string& probe, const char* mode) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        close(fds[0]);
        close(fds[1]);
        execl(probe.c_str(), probe.c_str(), mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[64];
    ssize_t n = 0;
    while (output.find("painted") == std::string::npos &&
           (n = read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    const double seconds = Seconds(Clock::now() - start);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output.find("painted") != std::string::npos ? seconds : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The converter writes its settings; keep them out of the user's home.
    char home[] = "/tmp/brelox-bench-startup-XXXXXX";
    if (mkdtemp(home) == nullptr) {
        return 1;
    }
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/.local/share").c_str(), 1);
    // Its own runtime folder: a converter the user runs would otherwise take the started ones.
    const std::string runtime = std::string(home) + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // No session bus: where dbus-x11 is installed libdbus would launch one that outlives the run.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    const std::string probe = BRELOX_STARTUP_PROBE;
    std::vector<double> program, empty;
    TimeToFirstPaint(probe, "program"); // the first start fills the file caches
    for (int i = 0; i < kRuns; ++i) {
        program.push_back(TimeToFirstPaint(probe, "program"));
        empty.push_back(TimeToFirstPaint(probe, "empty"));
    }
    // The same start with a long list kept from the last run, restored before the window shows.
    brelox::TaskList saved;
    for (int i = 0; i < kKeptTasks; ++i) {
        brelox::Task task;
        task.sourcePath = std::string(home) + "/videos/clip " + std::to_string(i) + ".avi";
        task.outputPath = std::string(home) + "/videos/clip " + std::to_string(i) + ".mp4";
        task.targetFormat = "MP4";
        task.commandLine =
            "-i \"" + task.sourcePath + "\" -vcodec mpeg4 \"" + task.outputPath + "\"";
        task.status = i % 3 == 0 ? brelox::TaskStatus::kDone : brelox::TaskStatus::kQueued;
        saved.Add(std::move(task));
    }
    // The probe keeps its list under its own program name.
    const brelox::CTaskListFile keptFile(QString::fromStdString(
        std::string(home) + "/.local/share/" + BRELOX_STARTUP_PROBE_NAME + "/tasks.json"));
    std::vector<double> kept;
    if (keptFile.Save(saved)) {
        TimeToFirstPaint(probe, "program");
        for (int i = 0; i < kRuns; ++i) {
            kept.push_back(TimeToFirstPaint(probe, "program"));
        }
    }
    std::vector<std::string> remove = {"/bin/rm", "-rf", home};
    RunDirect(remove);
    if (std::min(*std::min_element(program.begin(), program.end()),
                 *std::min_element(empty.begin(), empty.end())) < 0) {
        std::puts("a start did not reach its first paint");
        return 1;
    }
    std::printf("converter to first paint of its main window: %.1f ms (median of %d)\n",
                Median(program) * 1e3, kRuns);
    std::printf("empty dialog to first paint: %.1f ms (median of %d)\n", Median(empty) * 1e3,
                kRuns);
    if (kept.empty() || *std::min_element(kept.begin(), kept.end()) < 0) {
        std::puts("the start with kept tasks did not reach its first paint");
        return 1;
    }
    std::printf("converter with %d kept tasks to first paint: %.1f ms (median of %d)\n", kKeptTasks,
                Median(kept) * 1e3, kRuns);
    std::printf("ratio with %d kept tasks: %.3f\n", kKeptTasks, Median(kept) / Median(empty));
    std::printf("ratio: %.3f\n", Median(program) / Median(empty));
    return 0;
}
