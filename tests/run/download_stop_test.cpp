// Stop and close while a download's host name is being resolved by a name server that never
// answers: the outer test runs the inner ones in network and mount namespaces of their own, where
// the only name server is a silent one.
#include "encoding/ffmpeg_encoder.h"
#include "run/scheduler.h"
#include "support/fake_engine.h"
#include "support/recording_host.h"
#include "support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace brelox {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kInsideVariable = "BRELOX_INSIDE_SILENT_RESOLVER";
constexpr const char* kInnerTests = "SilentNameServerTest.*";
constexpr int kCannotSetUp = 77;
constexpr auto kAnswerBound = std::chrono::seconds(1);
// Far below the resolver's own 30 s, far above the moment a lookup takes to start.
constexpr auto kLookupStillRunning = std::chrono::seconds(2);
// Any name: every query goes to the silent name server.
constexpr const char* kUnresolvableVideo = "http://videos.example.com/clip.flv";

class SilentNameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kInsideVariable) == nullptr) {
            GTEST_SKIP()
                << "runs inside the namespaces that "
                   "DownloadStopTest.StopAndCloseArePromptWhileTheNameServerIsSilent makes";
        }
        Task task;
        task.type = task_type::kNetwork;
        task.sourceUrl = kUnresolvableVideo;
        task.sourcePath = dir / "clip.flv";
        task.outputPath = dir / "clip.mp4";
        task.commandLine = testing::FakeEngineLine("whole-run-at-once");
        tasks.Add(task);
        ASSERT_TRUE(scheduler->Start());
        ASSERT_TRUE(host.WaitFor("row 0 Downloading"));
        ASSERT_FALSE(host.WaitFor("ended", kLookupStillRunning)) << "the name lookup ended";
    }

    testing::TempDir dir;
    TaskList tasks;
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    testing::RecordingHost host;
    std::unique_ptr<CScheduler> scheduler =
        std::make_unique<CScheduler>(tasks, *encoder, settings, host);
};

TEST_F(SilentNameServerTest, StopIsAnsweredWithinASecond) {
    const auto asked = Clock::now();
    ASSERT_TRUE(scheduler->RequestStop());
    ASSERT_TRUE(host.WaitFor("stop done", kAnswerBound));
    scheduler->Wait();
    EXPECT_LT(Clock::now() - asked, kAnswerBound);
    EXPECT_EQ(tasks.GetStatus(0), status::kDownloadingStopped);
}

// The window's end destroys the scheduler, which stops the run and joins its worker.
TEST_F(SilentNameServerTest, DestroyingTheSchedulerTakesUnderASecond) {
    const auto asked = Clock::now();
    scheduler.reset();
    EXPECT_LT(Clock::now() - asked, kAnswerBound);
}

std::vector<std::string> NamespaceCommand() {
    const char* unshare = "/usr/bin/unshare";
    if (!std::filesystem::exists(unshare)) {
        return {};
    }
    if (geteuid() == 0) {
        return {unshare, "--net", "--mount", "--"};
    }
    return {unshare, "--map-root-user", "--net", "--mount", "--"};
}

TEST(DownloadStopTest, StopAndCloseArePromptWhileTheNameServerIsSilent) {
    std::vector<std::string> command = NamespaceCommand();
    if (command.empty()) {
        GTEST_SKIP() << "no /usr/bin/unshare: cannot make the namespaces for a silent name server";
    }
    std::vector<std::string> trial = command;
    trial.push_back("/bin/true");
    if (testing::RunProgram(trial) != 0) {
        GTEST_SKIP() << "this machine does not let the test make network and mount namespaces";
    }
    const testing::ScopedEnvironmentVariable inside(kInsideVariable, "1");
    command.insert(command.end(), {BRELOX_SILENT_RESOLVER_PATH,
                                   std::filesystem::read_symlink("/proc/self/exe").string(),
                                   std::string("--gtest_filter=") + kInnerTests});
    std::string output;
    const int status = testing::RunProgram(command, &output);
    if (status == kCannotSetUp) {
        GTEST_SKIP() << "no silent name server could be set up: " << output;
    }
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

} // namespace
} // namespace brelox
