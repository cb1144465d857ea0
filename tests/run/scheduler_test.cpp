/*
 * Tests of the scheduler running one task at a time (the fixture gives it no encoder factory) over
 * Local and Network tasks. The engines are fake ones picked by transcript, or the real FFmpeg on
 * generated clips, and downloads come from a local HTTP server, at times through a proxy. A test
 * adds rows, calls Start or the RunToEnd helper, acts through RequestStop or RequestPause when a
 * host event shows the run has reached a point, and waits for "ended" and then Wait before reading
 * statuses, reasons, stop answers and the files left on disk. The same task list is run again in
 * several tests to check what a later Start takes up, skips or fetches once more.
 */
#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "encoding/ffmpeg_encoder.h"
#include "net/local_file.h"
#include "run/scheduler.h"
#include "support/fake_engine.h"
#include "support/frozen_clock.h"
#include "support/http_test_server.h"
#include "support/recording_host.h"
#include "support/test_support.h"
#include "support/tinyproxy.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <thread>

namespace brelox {
namespace {

using testing::RecordingHost;

// "does-not-exist" gives the quoted path of a missing engine, so starting it fails. Any other name
// goes to FakeEngineLine with the optional marker argument.
std::string EngineLine(const std::string& transcript, const std::string& argument = {}) {
    return transcript == "does-not-exist" ? QuoteArgument(testing::MissingEnginePath())
                                          : testing::FakeEngineLine(transcript, argument);
}

// The status lets a test seed rows that are finished, failed or stopped by an earlier run. Local
// tasks start Queued by default.
Task LocalTask(const std::string& outputName, const std::string& commandLine,
               TaskStatus status = status::kQueued) {
    Task task;
    task.sourcePath = "/nonexistent/in.mp4";
    task.outputPath = "/nonexistent/" + outputName;
    task.targetFormat = "MP4-PSP";
    task.commandLine = commandLine;
    task.status = status;
    return task;
}

// Row texts in list order, so a whole run is compared in one assertion.
std::vector<std::string> Statuses(const TaskList& tasks) {
    std::vector<std::string> statuses;
    for (std::size_t i = 0; i < tasks.Count(); ++i) {
        statuses.push_back(StatusText(tasks.At(i).status.Get()));
    }
    return statuses;
}

class SchedulerTest : public ::testing::Test {
protected:
    bool RunToEnd() { return testing::RunToEnd(scheduler, host); }

    testing::TempDir dir;
    TaskList tasks;
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    Settings settings;
    RecordingHost host;
    // Declared last because it holds references to the members above it, so it is also destroyed
    // first.
    CScheduler scheduler{tasks, *encoder, settings, host};
};

// Done and Error rows are passed over, and a type that is neither Local nor Network is left
// Queued. The whole run reports only "percent on" and "ended".
TEST_F(SchedulerTest, FinishedTasksArePassedOver) {
    tasks.Add(LocalTask("a.mp4", EngineLine("whole-run-at-once"), status::kDone));
    tasks.Add(LocalTask("b.mp4", EngineLine("whole-run-at-once"), status::kError));
    Task unknownType = LocalTask("c.mp4", EngineLine("whole-run-at-once"));
    unknownType.type = static_cast<TaskType>(2); // neither Local nor Network
    tasks.Add(unknownType);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(host.Events(), (std::vector<std::string>{"percent on", "ended"}));
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Error", "Queued"}));
}

TEST_F(SchedulerTest, EngineExitStatusMakesDoneOrErrorWithItsReason) {
    tasks.Add(LocalTask("fast.mp4", EngineLine("whole-run-at-once")));
    tasks.Add(LocalTask("none.mp4", EngineLine("no-duration")));
    tasks.Add(LocalTask("failed.mp4", EngineLine("fails-after-progress")));
    // Seeded as Encoding with an old reason, which the failed start must replace with its own.
    tasks.Add(LocalTask("missing.mp4", EngineLine("does-not-exist"), status::kEncoding));
    tasks.At(3).reason = "an old reason";
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Done", "Error", "Error"}));
    // The failed task's reason is the engine's last lines followed by its exit status. The missing
    // engine's reason names its path. Done rows have an empty reason, and the host must have been
    // told the same text for each row.
    const std::vector<std::string> reasons = {
        "", "",
        "Error while filtering: Cannot allocate memory\nConversion failed!\n"
        "the engine ended with exit status 1",
        "the engine could not be started: " + testing::MissingEnginePath()};
    for (std::size_t row = 0; row < reasons.size(); ++row) {
        EXPECT_EQ(tasks.GetReason(row), reasons[row]) << "row " << row;
        EXPECT_EQ(host.Reason(row), reasons[row]) << "row " << row;
    }
    const auto events = host.Events();
    // A task with a duration switches the bar to a percentage, goes from position 0 to 100, and
    // reports its status both on the row and in the text.
    const std::vector<std::string> firstTask = {
        "percent on",   "row 0 Encoding", "text fast.mp4:Encoding:", "position 0",
        "position 100", "row 0 Done",     "text fast.mp4:Done:",     "position 100"};
    ASSERT_GE(events.size(), firstTask.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + firstTask.size()),
              firstTask);
    // Without a duration the bar counts the time converted instead of a percentage.
    EXPECT_TRUE(host.Has("percent off"));
    // Without a duration the text carries the time converted so far (00:00:03) instead of a
    // percentage.
    EXPECT_TRUE(host.Has("text none.mp4:Encoding:00:00:03:"));
    EXPECT_TRUE(host.Has("text none.mp4:Done:"));
    EXPECT_TRUE(host.Has("text failed.mp4:Error:"));
    EXPECT_EQ(events.back(), "ended");
    const auto off = std::find(events.begin(), events.end(), "percent off");
    EXPECT_NE(std::find(off, events.end(), "percent on"), events.end())
        << "the next task shows its percentage again";
}

TEST_F(SchedulerTest, StopDuringSecondTaskAndStartAgain) {
    const std::string marker = dir / "marker";
    tasks.Add(LocalTask("one.mp4", EngineLine("whole-run-at-once")));
    tasks.Add(LocalTask("two.mp4", EngineLine("slow-first-time", marker)));
    tasks.Add(LocalTask("three.mp4", EngineLine("whole-run-at-once")));

    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("position 10")) << "the second task should show its progress";
    // Start is refused while a run is active.
    EXPECT_FALSE(scheduler.Start()) << "a second run while one is active";
    // An accepted stop yields an id other than kNoStopRequest, and exactly that id is answered.
    const StopRequestId request = scheduler.RequestStop();
    ASSERT_NE(request, kNoStopRequest);
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    EXPECT_EQ(host.StopAnswers(), std::vector<StopRequestId>{request});
    EXPECT_TRUE(host.Has("text two.mp4:Encoding(stoped):"));
    // The running task is marked stopped and the one after it stays Queued. The earlier Done row
    // is untouched.
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Encoding(stoped)", "Queued"}));
    const std::int64_t slowEngine = std::stoll(testing::ReadFile(marker));
    EXPECT_TRUE(testing::ProcessHasEnded(slowEngine))
        << "the stopped engine must be ended and reaped";

    // The second run converts only the stopped and Queued rows. Row 0 stays Done without a new
    // engine.
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Done", "Done"}));
    EXPECT_FALSE(host.Has("row 0 Encoding")) << "a finished task is not converted again";
    EXPECT_FALSE(host.Has("stop done"));
}

TEST_F(SchedulerTest, StopRequestWithoutRunDoesNothing) {
    // With no run there is nothing to stop. The request is refused and the host hears nothing.
    EXPECT_FALSE(scheduler.RequestStop());
    EXPECT_TRUE(host.Events().empty());
}

TEST_F(SchedulerTest, StopRequestAfterLastTaskIsStillAnswered) {
    tasks.Add(LocalTask("a.mp4", EngineLine("whole-run-at-once")));
    StopRequestId accepted = kNoStopRequest;
    // The stop is requested from the run-ended hook, when no task is left to end. It must still be
    // accepted and answered once.
    host.onRunEnded = [&] { accepted = scheduler.RequestStop(); };
    ASSERT_TRUE(RunToEnd());
    EXPECT_NE(accepted, kNoStopRequest);
    EXPECT_EQ(host.StopAnswers(), std::vector<StopRequestId>{accepted})
        << "a waiting dialog would otherwise wait for ever";
    EXPECT_FALSE(scheduler.IsRunning());
}

// A stop that comes after the last task's final poll, while the run is ending, is answered once:
// the waiting dialog would otherwise wait for ever.
TEST_F(SchedulerTest, StopArrivingWhileTheRunEndsIsAnsweredOnce) {
    // Each pass replaces the single row with a fresh Queued one and requests the stop at a later
    // point of the run's end. The lambda captures arrival by value so that each pass tests its own
    // event.
    for (const std::string arrival : {"row 0 Done", "text a.mp4:Done:", "ended"}) {
        tasks.RemoveSelected({0});
        tasks.Add(LocalTask("a.mp4", EngineLine("whole-run-at-once")));
        bool accepted = false;
        host.onEvent = [&, arrival](const std::string& event) {
            if (event == arrival) {
                accepted = scheduler.RequestStop() != kNoStopRequest;
            }
        };
        ASSERT_TRUE(RunToEnd()) << arrival;
        host.onEvent = nullptr;
        EXPECT_TRUE(accepted) << arrival;
        const auto events = host.Events();
        // Exactly one answer, and the finished task stays Done: a late stop does not undo it.
        EXPECT_EQ(std::count(events.begin(), events.end(), "stop done"), 1) << arrival;
        EXPECT_EQ(tasks.GetStatus(0), status::kDone) << arrival;
        EXPECT_FALSE(scheduler.IsRunning());
    }
}

// The engine prints nothing and its poll waits on the silence, with a clock that stands still:
// only the wake-up of the request ends that wait, long before the poll's own limit.
TEST_F(SchedulerTest, PauseResumeAndStopArePromptWhileTheEngineIsSilent) {
    // This run uses its own scheduler, whose encoder reads the frozen clock. It shares the
    // fixture's tasks, settings and host.
    testing::FrozenClock clock;
    const auto silentEncoder = CreateEncoder(ENCODER_FFMPEG, &clock);
    CScheduler silentRun(tasks, *silentEncoder, settings, host);
    tasks.Add(LocalTask("silent.mp4", EngineLine("silent")));
    ASSERT_TRUE(silentRun.Start());
    // Accepted once the engine is followed, that is inside or right before its first poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The pause is refused until the engine is followed, so the request is retried every 10 ms for
    // up to 60 s of real time.
    while (!silentRun.RequestPause(true)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the engine was never followed";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Rearmed before each request, so Escaped speaks for that request alone.
    clock.Rearm();
    EXPECT_TRUE(host.WaitFor("row 0 paused"));
    EXPECT_FALSE(clock.Escaped()) << "the pause waited for the poll's own limit";

    clock.Rearm();
    ASSERT_TRUE(silentRun.RequestPause(false));
    EXPECT_TRUE(host.WaitFor("row 0 resumed"));
    EXPECT_FALSE(clock.Escaped()) << "the resume waited for the poll's own limit";

    clock.Rearm();
    ASSERT_NE(silentRun.RequestStop(), kNoStopRequest);
    EXPECT_TRUE(host.WaitFor("stop done"));
    EXPECT_FALSE(clock.Escaped()) << "the stop waited for the poll's own limit";
    silentRun.Wait();
    EXPECT_EQ(tasks.GetStatus(0), status::kEncodingStopped);
}

// A second Stop before the worker has seen the first is answered too, and answered last; the
// ids go on counting from one run to the next, so no answer can pass for a later request's.
TEST_F(SchedulerTest, EveryStopAnswerNamesTheRequestItAnswers) {
    tasks.Add(LocalTask("slow.mp4", EngineLine("slow-first-time", dir / "marker")));
    tasks.Add(LocalTask("later.mp4", EngineLine("slow-first-time", dir / "later-marker")));
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("position 10"));
    const StopRequestId first = scheduler.RequestStop();
    // Requested right after the first, most likely before the worker has acted on it.
    const StopRequestId second = scheduler.RequestStop();
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    EXPECT_NE(first, second);
    const std::vector<StopRequestId> answers = host.StopAnswers();
    // When the second request comes after the run has ended, it is refused, and only the first is
    // answered.
    if (second == kNoStopRequest) {
        // A busy machine let the whole run end between the two requests.
        EXPECT_EQ(answers, std::vector<StopRequestId>{first});
    } else {
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), second) << "the newest request must be answered";
        // At most one answer per request, the newest last.
        EXPECT_LE(answers.size(), 2u);
    }

    host.Clear();
    ASSERT_TRUE(scheduler.Start());
    // Waits for the second task to begin, so the stop below finds its engine showing progress.
    ASSERT_TRUE(host.WaitFor("text later.mp4:Encoding:"));
    ASSERT_TRUE(host.WaitFor("position 10"));
    const StopRequestId third = scheduler.RequestStop();
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    // Ids keep growing across runs, so this run's answer cannot be taken for the earlier requests.
    EXPECT_GT(third, second);
    EXPECT_EQ(host.StopAnswers(), std::vector<StopRequestId>{third});
}

TEST_F(SchedulerTest, DestroyingTheSchedulerStopsTheRunAndItsEngine) {
    const std::string marker = dir / "marker";
    tasks.Add(LocalTask("slow.mp4", EngineLine("slow-first-time", marker)));
    auto owned = std::make_unique<CScheduler>(tasks, *encoder, settings, host);
    ASSERT_TRUE(owned->Start());
    ASSERT_TRUE(host.WaitFor("position 10"));
    // Destroying the scheduler mid-encode ends the run: "ended" is reported, the row is stopped
    // and its engine has ended.
    owned.reset();
    EXPECT_TRUE(host.Has("ended"));
    EXPECT_EQ(tasks.GetStatus(0), status::kEncodingStopped);
    const std::int64_t slowEngine = std::stoll(testing::ReadFile(marker));
    EXPECT_TRUE(testing::ProcessHasEnded(slowEngine));
}

TEST_F(SchedulerTest, NetworkTaskStoppedInEncodingIsEncodedWithoutDownload) {
    const std::string input = dir / "downloaded.mp4";
    Task task = LocalTask("net.mp4", EngineLine("whole-run-at-once"), status::kEncodingStopped);
    {
        // Created and closed inside the block, so its identity is recorded in the task before the
        // run opens the file.
        CLocalFile download; // as the download of an earlier run left it
        ASSERT_TRUE(download.Create(input) && download.Write("data", 4));
        task.downloadedFile = download.Identity();
    }
    task.type = task_type::kNetwork;
    // A free port that nobody listens on, so any attempt to download would fail.
    task.sourceUrl =
        "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/never-asked";
    task.sourcePath = input;
    tasks.Add(task);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone);
    EXPECT_FALSE(host.Has("row 0 Downloading"));
    // Done without a download shows that the file is encoded straight away. The file is then
    // removed under the default setting.
    EXPECT_FALSE(std::filesystem::exists(input)) << "deleted after conversion by default";
}

Task NetworkTask(const std::string& url, const std::string& downloadPath,
                 const std::string& commandLine) {
    Task task = LocalTask("net.mp4", commandLine);
    task.type = task_type::kNetwork;
    task.sourceUrl = url;
    task.sourcePath = downloadPath;
    return task;
}

// Stopping the engine of a Network task ends the run and keeps the downloaded file for the next
// Start, whatever the setting says: deleting it is for finished tasks.
TEST_F(SchedulerTest, StopWhileANetworkTaskIsEncodingKeepsItsDownload) {
    testing::HttpTestServer server;
    server.ServeFile("/video.mp4", "downloaded video");
    // Set to delete, to show that a stop keeps the download anyway.
    settings.DelDownloadedFile = 1;
    const std::string download = dir / "download.mp4";
    const std::string marker = dir / "marker";
    tasks.Add(
        NetworkTask(server.Url("/video.mp4"), download, EngineLine("slow-first-time", marker)));
    tasks.Add(LocalTask("later.mp4", EngineLine("whole-run-at-once")));

    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("position 10")) << "the engine should show its progress";
    ASSERT_TRUE(scheduler.RequestStop());
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    EXPECT_TRUE(host.Has("stop done"));
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Encoding(stoped)", "Queued"}));
    EXPECT_EQ(testing::ReadFile(download), "downloaded video") << "the download is kept";

    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Done"}));
    EXPECT_FALSE(host.Has("row 0 Downloading")) << "the kept file is encoded, not fetched again";
    // One request in all: the second run encodes the kept file.
    EXPECT_EQ(server.RequestCount("/video.mp4"), 1);
    EXPECT_FALSE(std::filesystem::exists(download)) << "deleted once the task is done";
}

// A reply without a length: its percentage passes 100 at once, the bar stays within 0 to 100.
TEST_F(SchedulerTest, DownloadOfUnknownLengthKeepsTheBarWithinItsRange) {
    testing::HttpTestServer server;
    // 3,000,000 bytes sent in chunks with no length announced.
    server.ServeChunked("/video.mp4", testing::PatternBytes(3'000'000));
    settings.DelDownloadedFile = 0;
    tasks.Add(
        NetworkTask(server.Url("/video.mp4"), dir / "dl.mp4", EngineLine("whole-run-at-once")));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone);
    int positions = 0;
    for (const auto& event : host.Events()) {
        if (event.starts_with("position ")) {
            ++positions;
            // Skips the 9 characters of "position ".
            const int position = std::stoi(event.substr(9));
            EXPECT_GE(position, 0) << event;
            EXPECT_LE(position, 100) << event;
        }
    }
    EXPECT_GT(positions, 2);
    EXPECT_TRUE(host.Has("position 100"));
}

TEST_F(SchedulerTest, DownloadedTaskThatFailsToEncodeIsErrorAndItsDownloadFollowsTheSetting) {
    testing::HttpTestServer server;
    server.ServeFile("/video.mp4", "not a video");
    // Once with deletion on, once off. Each pass adds its own row and download name, so row is the
    // last one added.
    for (const int deleteDownloads : {1, 0}) {
        settings.DelDownloadedFile = deleteDownloads;
        const std::string download = dir / ("download" + std::to_string(deleteDownloads));
        tasks.Add(
            NetworkTask(server.Url("/video.mp4"), download, EngineLine("fails-after-progress")));
        ASSERT_TRUE(RunToEnd());
        const std::size_t row = tasks.Count() - 1;
        EXPECT_EQ(tasks.GetStatus(row), status::kError);
        EXPECT_TRUE(host.Has("row " + std::to_string(row) + " Downloading"));
        // Shown when the download starts, before any byte has arrived.
        EXPECT_TRUE(host.Has("text net.mp4:Downloading::0KB:0k/s:"));
        EXPECT_EQ(std::filesystem::exists(download), deleteDownloads == 0)
            << "DelDownloadedFile " << deleteDownloads;
    }
}

TEST_F(SchedulerTest, StopDuringDownloadAndStartAgainFetchesFromTheFirstByte) {
    if (testing::UnderWine()) {
        GTEST_SKIP() << testing::kWineStopGap;
    }
    testing::HttpTestServer server;
    // The announced length of 1 << 20 bytes shows as 1024KB. Judging by the checks below, the
    // reply stops after 1000 bytes.
    server.ServeStalled("/video.mp4", 1 << 20, 1000);
    settings.DelDownloadedFile = 0;
    const std::string download = dir / "download.mp4";
    tasks.Add(NetworkTask(server.Url("/video.mp4"), download, EngineLine("whole-run-at-once")));
    tasks.Add(LocalTask("later.mp4", EngineLine("whole-run-at-once")));

    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("text net.mp4:Downloading::1024KB:0k/s:"));
    ASSERT_TRUE(scheduler.RequestStop());
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();
    EXPECT_TRUE(host.Has("stop done"));
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Downloading(stoped)", "Queued"}));
    // The stop leaves the 1000 bytes already written, and the row becomes "Downloading(stoped)".
    EXPECT_EQ(std::filesystem::file_size(download), 1000u) << "the partial file stays";

    const std::string body = testing::PatternBytes(3000);
    server.ServeFile("/video.mp4", body);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Done", "Done"}));
    // The file is exactly the new 3000-byte body, so the second attempt wrote from the first byte
    // and did not append.
    EXPECT_EQ(testing::ReadFile(download), body);
    EXPECT_EQ(server.RequestCount("/video.mp4"), 2);
}

TEST_F(SchedulerTest, ProxyRefusingCredentialsEndsTheRunWithError) {
    testing::HttpTestServer server;
    server.ServeFile("/video.mp4", "video");
    testing::Tinyproxy proxy("alice", "s3cret");
    if (!proxy.Available()) {
        GTEST_SKIP() << proxy.Missing();
    }
    settings.proxy.useProxy = true;
    settings.proxy.proxyAddress = proxy.Address();
    settings.proxy.needPassword = true;
    settings.proxy.proxyUser = "alice";
    // A password other than the one the proxy was set up with.
    settings.proxy.proxyPassword = "wrong";
    tasks.Add(
        NetworkTask(server.Url("/video.mp4"), dir / "dl.mp4", EngineLine("whole-run-at-once")));
    tasks.Add(LocalTask("later.mp4", EngineLine("whole-run-at-once")));
    ASSERT_TRUE(RunToEnd());
    // The refusal ends the whole run: the next task stays Queued and the server is never asked.
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Error", "Queued"})) << proxy.Log();
    EXPECT_TRUE(tasks.GetReason(0).starts_with("the proxy refused the user name and password"))
        << tasks.GetReason(0);
    EXPECT_TRUE(host.Has("text net.mp4:Error:"));
    EXPECT_EQ(server.RequestCount("/video.mp4"), 0);
}

TEST_F(SchedulerTest, NetworkFailureLeavesDownloadingAndTheRunGoesOn) {
    // A free loopback port with nothing listening, so the connection is refused.
    const int closedPort = testing::FreeLoopbackPort();
    tasks.Add(NetworkTask("http://127.0.0.1:" + std::to_string(closedPort) + "/v.mp4",
                          dir / "dl.mp4", EngineLine("whole-run-at-once")));
    tasks.Add(
        NetworkTask("ftp://127.0.0.1/v.mp4", dir / "dl2.mp4", EngineLine("whole-run-at-once")));
    tasks.Add(NetworkTask("http://127.0.0.1/v.mp4", dir / "missing folder/dl.mp4",
                          EngineLine("whole-run-at-once")));
    tasks.Add(LocalTask("later.mp4", EngineLine("whole-run-at-once")));
    ASSERT_TRUE(RunToEnd());
    // A refused connection and a non-HTTP scheme leave the rows Downloading for the next Start. A
    // download folder that does not exist makes an Error. Either way the run goes on to the Local
    // task.
    EXPECT_EQ(Statuses(tasks),
              (std::vector<std::string>{"Downloading", "Downloading", "Error", "Done"}));
#ifdef _WIN32
    // The connection and missing-folder texts differ by platform.
    constexpr const char* kRefused = "connect to the server failed";
    constexpr const char* kNoFolder = "Path not found";
#else
    constexpr const char* kRefused = "Failed to connect";
    constexpr const char* kNoFolder = "No such file or directory";
#endif
    EXPECT_NE(tasks.GetReason(0).find(kRefused), std::string::npos) << tasks.GetReason(0);
    EXPECT_NE(tasks.GetReason(1).find("cannot be fetched over HTTP"), std::string::npos)
        << tasks.GetReason(1);
    EXPECT_NE(tasks.GetReason(2).find(kNoFolder), std::string::npos) << tasks.GetReason(2);
    EXPECT_EQ(tasks.GetReason(3), "");
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(host.Reason(row), tasks.GetReason(row)) << "row " << row;
    }
}

// One server reply: its status code, the reason the task should get, and the status it should be
// left in.
struct ReplyCase {
    int status;
    const char* reason;
    TaskStatus statusAfter;
};

class SchedulerReplyTest : public SchedulerTest, public ::testing::WithParamInterface<ReplyCase> {};

// An error page is no video and is never encoded. A reply that asking again would bring back
// ends the task "Error"; one that may pass keeps it "Downloading" for the next Start, which
// tries again and clears the reason.
TEST_P(SchedulerReplyTest, ReplyOtherThanSuccessSettlesTheTaskByItsStatus) {
    const ReplyCase& c = GetParam();
    testing::HttpTestServer server;
    // Every request gets an HTML page with the case's status code.
    server.Route("/video.mp4", [&c](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content("<html>not here</html>", "text/html");
    });
    settings.DelDownloadedFile = 0;
    const std::string download = dir / "download.mp4";
    tasks.Add(NetworkTask(server.Url("/video.mp4"), download, EngineLine("whole-run-at-once")));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), c.statusAfter);
    EXPECT_EQ(tasks.GetReason(0), c.reason);
    EXPECT_EQ(host.Reason(0), c.reason);
    EXPECT_FALSE(host.Has("row 0 Encoding")) << "an error page is never handed to the encoder";
    // The download file is left empty, so the page's body was never written to it.
    EXPECT_EQ(testing::ReadFile(download), "");

    server.ServeFile("/video.mp4", "video");
    ASSERT_TRUE(RunToEnd());
    // Only a row left Downloading is fetched again. Its reason is then cleared and it ends Done
    // after a second request. An Error row is passed over and keeps its reason.
    const bool triedAgain = c.statusAfter == status::kDownloading;
    EXPECT_EQ(tasks.GetStatus(0), triedAgain ? status::kDone : status::kError);
    EXPECT_EQ(tasks.GetReason(0), triedAgain ? "" : c.reason);
    EXPECT_EQ(server.RequestCount("/video.mp4"), triedAgain ? 2 : 1);
}

// Each case is named by its status code. 404, 403 and 302 end the task in Error; 408, 429 and 500
// leave it Downloading.
INSTANTIATE_TEST_SUITE_P(
    Replies, SchedulerReplyTest,
    ::testing::Values(
        ReplyCase{404, "the server answered HTTP 404 Not Found", status::kError},
        ReplyCase{403, "the server answered HTTP 403 Forbidden", status::kError},
        ReplyCase{302, "the server answered HTTP 302 Found", status::kError},
        ReplyCase{408, "the server answered HTTP 408 Request Timeout", status::kDownloading},
        ReplyCase{429, "the server answered HTTP 429 Too Many Requests", status::kDownloading},
        ReplyCase{500, "the server answered HTTP 500 Internal Server Error", status::kDownloading}),
    [](const auto& info) { return std::to_string(info.param.status); });

// The MP4-PSP profile's command line is built against the real engine's folder. The caller must
// create the clip at sourcePath.
Task RealFfmpegTask(const testing::TempDir& dir, const std::string& outputName) {
    ProfileList profiles;
    BuildProfileList(profiles);
    Task task;
    task.sourcePath = dir / "clip.mp4";
    task.outputPath = dir / outputName;
    task.targetFormat = "MP4-PSP";
    task.advanced = FindProfile(profiles, "MP4-PSP")->current;
    BuildCommandLine(task, std::filesystem::path(testing::kEnginePath).parent_path().string());
    return task;
}

TEST_F(SchedulerTest, RealFfmpegConvertsALocalTask) {
#ifdef _WIN32
    GTEST_SKIP() << "there is no Windows build of FFmpeg here";
#endif
    // The space in the output name makes the command line quote it.
    const Task task = RealFfmpegTask(dir, "clip out.mp4");
    testing::MakeClip(task.sourcePath, 2);
    tasks.Add(task);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone);
    EXPECT_TRUE(host.Has("text clip out.mp4:Done:"));
    EXPECT_TRUE(testing::FfmpegCanRead(task.outputPath));
}

// A Network task whose download is converted by the real FFmpeg.
Task RealNetworkTask(const testing::TempDir& dir, const std::string& url) {
    Task task = RealFfmpegTask(dir, "net.mp4");
    task.type = task_type::kNetwork;
    task.sourceUrl = url;
    task.sourcePath = dir / "clip.flv";
    // Built again because the source path changed to the download's name.
    BuildCommandLine(task, std::filesystem::path(testing::kEnginePath).parent_path().string());
    return task;
}

// What appeared at the download's name after the task was added is the user's: the download
// takes a fresh name beside it, the conversion reads that, and only that is deleted afterwards.
TEST_F(SchedulerTest, FileAtTheDownloadNameIsNeitherOverwrittenNorDeleted) {
#ifdef _WIN32
    GTEST_SKIP() << "there is no Windows build of FFmpeg here";
#endif
    testing::MakeClip(dir / "served.mp4", 1);
    testing::HttpTestServer server;
    server.ServeFile("/clip.flv", testing::ReadFile(dir / "served.mp4"));
    const std::string usersFile = dir / "letter.txt";
    // Once with a copy of the user's file at the download's name, once with a link to it.
    for (const bool asLink : {false, true}) {
        testing::WriteFile(usersFile, "the user's letter");
        tasks = TaskList();
        tasks.Add(RealNetworkTask(dir, server.Url("/clip.flv")));
        const std::string name = tasks.At(0).sourcePath;
        // Clears whatever is at the name before the user's file is put there.
        std::filesystem::remove(name);
        if (asLink) {
            std::filesystem::create_symlink(usersFile, name);
        } else {
            std::filesystem::copy_file(usersFile, name);
        }
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
        // Taken from the name the checks expect: the download went to a fresh name beside the
        // taken one.
        EXPECT_EQ(tasks.At(0).sourcePath, dir / "clip (2).flv");
        EXPECT_TRUE(testing::FfmpegCanRead(tasks.At(0).outputPath));
        EXPECT_FALSE(std::filesystem::exists(tasks.At(0).sourcePath)) << "the download stays";
        EXPECT_EQ(std::filesystem::symlink_status(name).type(),
                  asLink ? std::filesystem::file_type::symlink
                         : std::filesystem::file_type::regular);
        // Through the link or in the copy, the user's text is unchanged.
        EXPECT_EQ(testing::ReadFile(name), "the user's letter");
        EXPECT_EQ(testing::ReadFile(usersFile), "the user's letter");
        // Removed so the second pass starts without this pass's output.
        std::filesystem::remove(tasks.At(0).outputPath);
    }
}

// A later attempt writes the file again only while it is the one the task created.
TEST_F(SchedulerTest, LaterAttemptReusesOnlyTheTasksOwnFile) {
#ifdef _WIN32
    GTEST_SKIP() << "there is no Windows build of FFmpeg here";
#endif
    testing::MakeClip(dir / "served.mp4", 1);
    const std::string clip = testing::ReadFile(dir / "served.mp4");
    testing::HttpTestServer server;
    server.Route("/clip.flv", [](const httplib::Request&, httplib::Response& response) {
        // 503 answers every request, leaving the task Downloading with the file it created.
        response.status = 503;
    });
    settings.DelDownloadedFile = 0;
    tasks.Add(RealNetworkTask(dir, server.Url("/clip.flv")));
    const std::string name = tasks.At(0).sourcePath;
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(tasks.GetStatus(0), status::kDownloading);
    ASSERT_TRUE(tasks.At(0).downloadedFile.has_value());

    server.ServeFile("/clip.flv", clip);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    EXPECT_EQ(tasks.At(0).sourcePath, name) << "its own file is used again";
    EXPECT_EQ(testing::ReadFile(name), clip);

    // The user puts a file of their own where the task's was (made before the task's is gone,
    // so that it cannot take over its inode).
    testing::WriteFile(dir / "mine.tmp", "the user's");
    // The rename puts a file of the user's over the task's own name.
    std::filesystem::rename(dir / "mine.tmp", name);
    tasks.SetStatus(0, status::kDownloading);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    // The task no longer finds its own file at the name, so it takes a fresh one and leaves the
    // user's file alone.
    EXPECT_EQ(tasks.At(0).sourcePath, dir / "clip (2).flv");
    EXPECT_EQ(testing::ReadFile(tasks.At(0).sourcePath), clip);
    EXPECT_EQ(testing::ReadFile(name), "the user's");
}

#ifndef _WIN32
// The largest file this process and the programs it starts may write, while it lives: a disk
// that fills up on the way.
class FileSizeLimit {
public:
    // Lowers only the soft limit on the size of files written, keeping the hard limit. The engines
    // started during its life inherit it.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit that was in force before.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    // Copies are deleted so that the saved limit is restored only once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

// A partial output is of no use and keeps a full disk full; a file that was there before the run
// is the user's, whatever the engine did to it.
TEST_F(SchedulerTest, EncodingThatFailsOnAFullDiskRemovesOnlyTheOutputItMade) {
    const Task fresh = RealFfmpegTask(dir, "fresh.mp4");
    const Task earlier = RealFfmpegTask(dir, "earlier.mp4");
    testing::MakeClip(fresh.sourcePath, 4);
    // An output present before the run, which must survive whatever the failed engine did to it.
    testing::WriteFile(earlier.outputPath, "the user's file");
    tasks.Add(fresh);
    tasks.Add(earlier);
    {
        // 64 KiB, so the engine's writes fail partway and both tasks end Error. The block ends the
        // limit before the checks below.
        const FileSizeLimit fullDisk(64 * 1024);
        ASSERT_TRUE(RunToEnd());
    }
    EXPECT_EQ(Statuses(tasks), (std::vector<std::string>{"Error", "Error"}));
    // The output this run created is removed after the failure.
    EXPECT_FALSE(std::filesystem::exists(fresh.outputPath)) << "the partial output stays";
    EXPECT_TRUE(std::filesystem::exists(earlier.outputPath)) << "a file from before is gone";
}
#endif

} // namespace
} // namespace brelox
