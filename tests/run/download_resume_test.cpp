/*
 * Checks that a Network task's download, broken off partway, is taken up again only when it is
 * surely the same file. The parameterised fixture serves a route that drops its body at half the
 * file, then serves a second route and runs a second attempt through DownloadTaskInput. The
 * server's request log, its byte count and the host's recorded events show which validator named
 * the file, whether only the rest was fetched, and whether the result matches the served bytes.
 * Further tests cover a foreign file at the task's path and an error reply. A last one covers a
 * stop and restart through CScheduler and a proxy, with the task list serialized and parsed in
 * between.
 */
#include "encoding/ffmpeg_encoder.h"
#include "run/download_step.h"
#include "run/scheduler.h"
#include "support/fake_engine.h"
#include "support/http_test_server.h"
#include "support/recording_host.h"
#include "support/test_support.h"
#include "support/tinyproxy.h"
#ifndef _WIN32
#include "model/task_list_file.h"
#endif

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace brelox {
namespace {

using testing::HttpTestServer;
using testing::MediaRoute;

// The odd 17 bytes make the half uneven: kHalf is 3145745 / 2 = 1572872 after integer division.
constexpr std::uint64_t kLength = 3 * 1024 * 1024 + 17;
constexpr std::uint64_t kHalf = kLength / 2;
constexpr const char* kTag = "\"v1\"";
constexpr const char* kDate = "Sun, 13 Dec 2026 07:00:00 GMT";

// A route of kLength pattern bytes carrying the given ETag and Last-Modified values; the "no range
// support" row passes false.
MediaRoute File(std::string tag, std::string date, bool ranges = true) {
    MediaRoute route;
    route.length = kLength;
    route.entityTag = std::move(tag);
    route.lastModified = std::move(date);
    route.ranges = ranges;
    return route;
}

// A patternStart of 7 shifts the served bytes, so the content differs from the kept half even when
// its validators match; an optional length also changes the size.
MediaRoute Changed(MediaRoute route, std::uint64_t length = kLength) {
    route.patternStart = 7;
    route.length = length;
    return route;
}

// The server then answers a Range request regardless of If-Range, so only the download's own check
// can spot the change.
MediaRoute IgnoringIfRange(MediaRoute route) {
    route.ignoresIfRange = true;
    return route;
}

struct ResumeCase {
    const char* what;
    MediaRoute first;    // its body breaks off at kHalf
    MediaRoute second;   // what the server serves at the next attempt
    std::string ifRange; // what the next attempt names the file by; empty: it asks for all of it
    bool appended;       // the next attempt fetched the rest only
};

void PrintTo(const ResumeCase& c, std::ostream* out) {
    *out << c.what;
}

// A Network task whose first attempt broke off at half the file, taken up again.
class DownloadResumeTest : public ::testing::TestWithParam<ResumeCase> {
protected:
    // The source path is fixed, so both attempts write to the same file unless the download picks
    // a fresh name.
    void SetUp() override {
        Task task;
        task.type = task_type::kNetwork;
        task.sourceUrl = server.Url("/video.mp4");
        task.sourcePath = dir / "video.mp4";
        task.outputPath = dir / "out.mp4";
        task.commandLine = "engine -y -i \"" + task.sourcePath + "\" \"" + task.outputPath + "\"";
        tasks.Add(task);
    }

    // Clearing the host first leaves only this attempt's events for Positions. The callback passed
    // last answers false every time.
    DownloadResult Attempt() {
        host.Clear();
        return DownloadTaskInput(tasks, 0, settings, host, [] { return false; });
    }

    // The positions of the bar this attempt showed.
    std::vector<int> Positions() const {
        std::vector<int> positions;
        for (const std::string& event : host.Events()) {
            if (event.starts_with("position ")) {
                // substr(9) skips the 9 characters of "position ".
                positions.push_back(std::stoi(event.substr(9)));
            }
        }
        return positions;
    }

    HttpTestServer server;
    testing::TempDir dir;
    TaskList tasks;
    Settings settings;
    testing::RecordingHost host;
};

TEST_P(DownloadResumeTest, ContinuesOnlyTheSameFileAndEndsByteForByte) {
    const ResumeCase& c = GetParam();
    MediaRoute first = c.first;
    // Every row's first attempt breaks off at the same point, whatever the row's second route
    // does.
    first.dropAt = kHalf;
    server.ServeMedia("/video.mp4", first);
    ASSERT_EQ(Attempt().outcome, DownloadOutcome::NetworkFailure);
    const std::string path = tasks.At(0).sourcePath;
    ASSERT_EQ(std::filesystem::file_size(path), kHalf);
    // Taken before the second route is served, so the difference below counts only the second
    // attempt's bytes.
    const std::uint64_t sentBefore = server.MediaBytesSent("/video.mp4");

    server.ServeMedia("/video.mp4", c.second);
    const DownloadResult result = Attempt();

    ASSERT_EQ(result.outcome, DownloadOutcome::Completed) << result.reason;
    EXPECT_EQ(tasks.At(0).sourcePath, path);
    // The expectation is built from the second route, so a changed file must be fetched whole to
    // match.
    const std::string expected = testing::PatternBytes(c.second.patternStart, c.second.length);
    EXPECT_TRUE(testing::ReadFile(path) == expected) << "the file differs from the served one";
    const auto log = server.MediaLog("/video.mp4");
    ASSERT_GE(log.size(), 2u);
    const testing::MediaRequest& next = log[1];
    EXPECT_EQ(next.ifRange, c.ifRange);
    // A Range of "bytes=kHalf-" goes with If-Range. A row with no usable validator sends neither
    // and asks for the whole file.
    EXPECT_EQ(next.range, c.ifRange.empty() ? "" : "bytes=" + std::to_string(kHalf) + "-");
    EXPECT_EQ(result.resumedFrom, c.appended ? kHalf : 0);
    const std::uint64_t sent = server.MediaBytesSent("/video.mp4") - sentBefore;
    if (c.appended) {
        EXPECT_EQ(log.size(), 2u);
        EXPECT_EQ(sent, kLength - kHalf);
        // The figures go on from the kept half, and the size is the whole file's.
        const std::vector<int> positions = Positions();
        ASSERT_GE(positions.size(), 2u);
        // The kept half is about 50% of the file, so the first position after the start must
        // already be near the middle.
        EXPECT_GE(positions[1], 49) << "the first position after the start";
        // (3145745 + 1) / 1024 gives 3072, the whole file's size in KB, not the size of the
        // fetched half.
        const std::string size = ":Downloading::" + std::to_string((kLength + 1) / 1024) + "KB:";
        const auto events = host.Events();
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const std::string& event) {
            return event.starts_with("text ") && event.find(size) != std::string::npos;
        })) << size;
    } else {
        // The count covers every request of the second attempt, so a refused partial reply
        // followed by a whole fetch still adds up to at least the file's length.
        EXPECT_GE(sent, c.second.length) << "the whole file is fetched again";
    }
    // Once the download completes, no validator is left to offer for a later resume.
    EXPECT_TRUE(tasks.At(0).downloadValidator.Empty()) << "a complete file is not continued";
}

// The rows cover the validators in turn. A strong ETag names the file. A weak one cannot, so
// Last-Modified is used when present, and with neither the whole file is asked for. A server
// without range support, a changed ETag or date, a change hidden by ignoring If-Range, and a file
// shorter than the kept half each force a full fetch.
INSTANTIATE_TEST_SUITE_P(
    Servers, DownloadResumeTest,
    ::testing::Values(
        ResumeCase{"ETag", File(kTag, kDate), File(kTag, kDate), kTag, true},
        ResumeCase{"Last-Modified only", File("", kDate), File("", kDate), kDate, true},
        ResumeCase{"weak ETag and Last-Modified", File("W/\"w\"", kDate), File("W/\"w\"", kDate),
                   kDate, true},
        ResumeCase{"neither", File("", ""), File("", ""), "", false},
        ResumeCase{"weak ETag only", File("W/\"w\"", ""), File("W/\"w\"", ""), "", false},
        ResumeCase{"no range support", File(kTag, "", false), File(kTag, "", false), kTag, false},
        ResumeCase{"changed ETag", File(kTag, ""), Changed(File("\"v2\"", "")), kTag, false},
        ResumeCase{"changed date", File("", kDate),
                   Changed(File("", "Mon, 14 Dec 2026 07:00:00 GMT")), kDate, false},
        ResumeCase{"changed ETag, If-Range ignored", File(kTag, ""),
                   IgnoringIfRange(Changed(File("\"v2\"", ""))), kTag, false},
        ResumeCase{"shorter file, same ETag", File(kTag, ""), Changed(File(kTag, ""), kHalf / 2),
                   kTag, false}));

// What stands at the task's name is no longer the task's own file: it is left as it is, and the
// download asks for the whole file under a fresh name.
TEST_F(DownloadResumeTest, NeverAppendsToAFileThatIsNotTheTasksOwn) {
    MediaRoute route = File(kTag, kDate);
    route.dropAt = kHalf;
    server.ServeMedia("/video.mp4", route);
    ASSERT_EQ(Attempt().outcome, DownloadOutcome::NetworkFailure);
    const std::string path = tasks.At(0).sourcePath;
    // The stranger's file has exactly the kept half's size, so size alone cannot tell it from the
    // partial download.
    const std::string mine = std::string(kHalf, 'u');
    testing::WriteFile(dir / "mine.tmp", mine);
    std::filesystem::rename(dir / "mine.tmp", path);

    server.ServeMedia("/video.mp4", File(kTag, kDate));
    ASSERT_EQ(Attempt().outcome, DownloadOutcome::Completed);
    EXPECT_TRUE(testing::ReadFile(path) == mine);
    // The task moves to a fresh name rather than overwriting the stranger's file.
    EXPECT_NE(tasks.At(0).sourcePath, path);
    EXPECT_TRUE(testing::ReadFile(tasks.At(0).sourcePath) == testing::PatternBytes(kLength));
    // The request for the new file asks for all of it, with no Range.
    EXPECT_EQ(server.MediaLog("/video.mp4").back().range, "");
}

// An error reply to the request for the rest leaves the partial file for a later attempt.
TEST_F(DownloadResumeTest, ErrorReplyKeepsThePartialFileForLater) {
    MediaRoute route = File(kTag, "");
    route.dropAt = kHalf;
    server.ServeMedia("/video.mp4", route);
    ASSERT_EQ(Attempt().outcome, DownloadOutcome::NetworkFailure);
    // A bare 503 reply, with no body and no validators.
    server.Route("/video.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
    });
    ASSERT_EQ(Attempt().outcome, DownloadOutcome::HttpError);
    EXPECT_EQ(std::filesystem::file_size(tasks.At(0).sourcePath), kHalf);
    // After the 503 both the partial file and the stored ETag are still there, which the third
    // attempt needs to continue from kHalf.
    EXPECT_EQ(tasks.At(0).downloadValidator.entityTag, kTag);

    server.ServeMedia("/video.mp4", File(kTag, ""));
    const DownloadResult result = Attempt();
    ASSERT_EQ(result.outcome, DownloadOutcome::Completed);
    EXPECT_EQ(result.resumedFrom, kHalf);
    EXPECT_TRUE(testing::ReadFile(tasks.At(0).sourcePath) == testing::PatternBytes(kLength));
}

#ifndef _WIN32
// A run stopped at about half of a large download, the program closed and started again: Start
// fetches the rest only, through the proxy.
TEST(DownloadResumeRun, StopAtHalfThenStartAfterARestartFetchesTheRestOnly) {
    // 50 MiB, held at its half, so the run is certainly still downloading when the stop arrives.
    constexpr std::uint64_t kLarge = 50ull * 1024 * 1024;
    testing::Tinyproxy proxy("alice", "s3cret");
    if (!proxy.Available()) {
        GTEST_SKIP() << proxy.Missing();
    }
    HttpTestServer server;
    MediaRoute route;
    route.length = kLarge;
    route.entityTag = kTag;
    route.holdAt = kLarge / 2;
    server.ServeMedia("/large.mp4", route);
    testing::TempDir dir;
    Settings settings;
    // The proxy requires a user name and password, so the download must send them to get through
    // at all.
    settings.proxy = {true, proxy.Address(), true, "alice", "s3cret"};
    settings.DelDownloadedFile = 0;
    Task task;
    task.type = task_type::kNetwork;
    task.sourceUrl = server.Url("/large.mp4");
    task.sourcePath = dir / "large.mp4";
    task.outputPath = dir / "large-out.mp4";
    task.commandLine = testing::FakeEngineLine("whole-run-at-once");
    QByteArray kept;
    {
        TaskList tasks;
        tasks.Add(task);
        std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
        testing::RecordingHost host;
        CScheduler scheduler(tasks, *encoder, settings, host);
        ASSERT_TRUE(scheduler.Start());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Reports 0 while the file does not exist yet, instead of throwing.
        const auto size = [&task] {
            std::error_code missing;
            const auto bytes = std::filesystem::file_size(task.sourcePath, missing);
            return missing ? 0 : bytes;
        };
        // Polls every 10 ms until half is written or 60 s pass.
        while (size() < kLarge / 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(scheduler.RequestStop());
        ASSERT_TRUE(host.WaitFor("ended"));
        scheduler.Wait();
        ASSERT_EQ(tasks.GetStatus(0), status::kDownloadingStopped);
        // The serialized list is what survives the "restart"; the scope's end destroys the
        // scheduler and every other object of the first run.
        kept = SerializeTaskList(tasks);
    }
    // Released only after the first run is gone, so the held connection cannot add bytes to the
    // kept half.
    server.ReleaseHolds();
    ASSERT_EQ(std::filesystem::file_size(task.sourcePath), kLarge / 2);

    route.holdAt = 0;
    server.ServeMedia("/large.mp4", route);
    std::optional<std::vector<Task>> restored = ParseTaskList(kept);
    ASSERT_TRUE(restored);
    TaskList tasks;
    tasks.Add(restored->front());
    // The ETag has to survive serialization, or the restarted run could not send If-Range.
    EXPECT_EQ(tasks.At(0).downloadValidator.entityTag, kTag);
    std::unique_ptr<CEncoder> encoder = CreateEncoder(ENCODER_FFMPEG);
    testing::RecordingHost host;
    CScheduler scheduler(tasks, *encoder, settings, host);
    ASSERT_TRUE(scheduler.Start());
    ASSERT_TRUE(host.WaitFor("ended"));
    scheduler.Wait();

    EXPECT_EQ(tasks.GetStatus(0), status::kDone) << tasks.GetReason(0);
    EXPECT_TRUE(testing::ReadFile(task.sourcePath) == testing::PatternBytes(kLarge))
        << "the file differs from the served one";
    const auto log = server.MediaLog("/large.mp4");
    // Exactly two requests: the held one and one for the rest. Together with the total sent equal
    // to kLarge, this shows no byte was fetched twice.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].range, "bytes=" + std::to_string(kLarge / 2) + "-");
    EXPECT_EQ(log[1].status, 206);
    EXPECT_EQ(server.MediaBytesSent("/large.mp4"), kLarge) << "fetched in all";
    // The proxy's log naming the file shows the resumed request went through it.
    EXPECT_NE(proxy.Log().find("/large.mp4"), std::string::npos);
}
#endif

} // namespace
} // namespace brelox
