// Serves a 1 GiB file on 127.0.0.1 and downloads it through the scheduler's download step and with
// the curl tool, taking turns in the same run, and compares the rates.
#include "bench_support.h"
#include "run/download_step.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <httplib.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace brelox;
using bench::Clock;

// 1 GiB is 1,073,741,824 bytes. Because kBytesPerMB is 1e6, the reported size comes to about
// 1073.7 MB.
constexpr std::uint64_t kFileSize = std::uint64_t{1} << 30;
// 1 GiB is exactly 4096 blocks of 262,144 bytes, so every write of the file is a full block.
constexpr std::size_t kBlock = 256 * 1024;
constexpr double kBytesPerMB = 1e6;
constexpr int kRounds = 3;

// The file is made while it is sent, one repeated block at a time, so it never sits in memory.
class GeneratedFileServer {
public:
    // Byte i of the block is i % 251, so byte 251 starts the cycle again at 0.
    explicit GeneratedFileServer(std::uint64_t size) : block_(kBlock, '\0') {
        for (std::size_t i = 0; i < block_.size(); ++i) {
            block_[i] = static_cast<char>(i % 251);
        }
        // The handlers capture this, so the server object must outlive any request.
        server_.Get("/video.flv", [this, size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                size, "application/octet-stream",
                [this, size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // httplib passes the offset already sent. The provider writes min(remaining,
                    // kBlock) bytes from the block's start, e.g. 100 bytes at offset size - 100,
                    // and returns write's result.
                    const auto n =
                        static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kBlock));
                    return sink.write(block_.data(), n);
                });
        });
        // Takes any free port on loopback. When binding fails, no thread is started, Listening is
        // false and the destructor has nothing to join.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            return;
        }
        // listen_after_bind blocks, so it runs on its own thread. The constructor waits until the
        // server reports running before returning.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~GeneratedFileServer() {
        // stop makes listen_after_bind return, so the join below cannot hang.
        server_.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/video.flv"; }
    bool Listening() const { return port_ > 0; }

private:
    std::string block_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

// Tries each PATH entry in order and skips empty entries. An unset PATH falls back to /usr/bin,
// and an empty result means not found, which DownloadWithCurl counts as a failure.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::uint64_t SizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file gives 0, so the size checks against kFileSize fail.
    return error ? 0 : size;
}

// Seconds taken, or a negative value when the download failed.
double DownloadWithProject(const std::string& url, const std::filesystem::path& file) {
    TaskList tasks;
    Task task;
    // A network task whose source path is the local file the download writes and SizeOf later
    // checks.
    task.type = task_type::kNetwork;
    task.sourceUrl = url;
    task.sourcePath = file.string();
    task.outputPath = "video.mp4";
    tasks.Add(task);
    bench::DiscardingHost host;
    const Settings settings;
    // Never asks the download to stop, so it runs to its end.
    const std::function<bool()> neverStop = [] { return false; };

    const auto start = Clock::now();
    // Only the download step itself is timed; building the task list stays outside.
    const DownloadOutcome outcome = DownloadTaskInput(tasks, 0, settings, host, neverStop).outcome;
    const double seconds = bench::Seconds(Clock::now() - start);
    // Success needs both a Completed outcome and the full 1 GiB on disk.
    return outcome == DownloadOutcome::Completed && SizeOf(file) == kFileSize ? seconds : -1;
}

double DownloadWithCurl(const std::string& url, const std::filesystem::path& file) {
    const std::string curl = FindProgram("curl");
    if (curl.empty()) {
        return -1;
    }
    const auto start = Clock::now();
    // RunDirect does no PATH search, hence the full path from FindProgram. -s only silences curl's
    // progress meter.
    const bool ran = bench::RunDirect({curl, "-s", "-o", file.string(), url});
    const double seconds = bench::Seconds(Clock::now() - start);
    return ran && SizeOf(file) == kFileSize ? seconds : -1;
}

double MBPerSecond(double seconds) {
    // For example, 2 seconds gives 1073741824 / 1e6 / 2, about 536.9 MB/s.
    return static_cast<double>(kFileSize) / kBytesPerMB / seconds;
}

struct Best {
    // -1 until a round has run, and again after any failed round.
    double project = -1;
    double curl = -1;
};

// Keeps the shorter time; a failed download (negative) spoils the whole measurement.
void Keep(double& best, double seconds, int round) {
    // Round 0 always sets the value. A later round keeps -1 once it is set, so times 3.1, 2.8, 2.9
    // keep 2.8, while a failure in round 1 leaves -1 whatever follows.
    if (seconds < 0 || (round > 0 && best < 0)) {
        best = -1;
    } else if (round == 0 || seconds < best) {
        best = seconds;
    }
}

// Either download of a single gigabyte on loopback swings by half between runs on a small
// machine, so both take turns going first and the fastest round of each counts.
Best MeasureBoth(const std::string& url, const std::filesystem::path& dir) {
    Best best;
    const auto project = [&](int round) {
        Keep(best.project, DownloadWithProject(url, dir / "project.flv"), round);
        // Deleting after each round keeps at most one 1 GiB file on disk and lets each size check
        // see only that round's download.
        std::filesystem::remove(dir / "project.flv");
    };
    const auto curl = [&](int round) {
        Keep(best.curl, DownloadWithCurl(url, dir / "curl.flv"), round);
        std::filesystem::remove(dir / "curl.flv");
    };
    for (int round = 0; round < kRounds; ++round) {
        // With three rounds, the project step goes first in rounds 0 and 2 and curl goes first in
        // round 1.
        if (round % 2 == 0) {
            project(round);
            curl(round);
        } else {
            curl(round);
            project(round);
        }
    }
    return best;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "brelox-bench-download";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The server lives until main returns, after all downloads have finished.
    GeneratedFileServer server(kFileSize);
    if (!server.Listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }

    const Best best = MeasureBoth(server.Url(), dir);
    std::filesystem::remove_all(dir);
    // A failure in either tool ends the run with exit status 1 and prints no rates.
    if (best.project < 0 || best.curl < 0) {
        std::fprintf(stderr, "a download failed (project: %s, curl: %s)\n",
                     best.project < 0 ? "failed" : "ok", best.curl < 0 ? "failed" : "ok");
        return 1;
    }

    std::printf("file: %llu bytes from 127.0.0.1, best of %d rounds each\n",
                static_cast<unsigned long long>(kFileSize), kRounds);
    std::printf("project download step: %.1f MB/s (%.2f s)\n", MBPerSecond(best.project),
                best.project);
    std::printf("curl tool: %.1f MB/s (%.2f s)\n", MBPerSecond(best.curl), best.curl);
    // Above 1 means the project's download step was faster than curl.
    std::printf("ratio: %.3f\n", MBPerSecond(best.project) / MBPerSecond(best.curl));
    return 0;
}
