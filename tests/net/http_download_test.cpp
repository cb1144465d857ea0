/*
 * Exercises DownloadFile and the helpers around it against a local HTTP test server and, where the
 * Tinyproxy helper can run, a real proxy. HttpDownloadTest owns a temporary folder, the target
 * path inside it, the server and a RecordingListener. Fetch and FetchUrl delete the target, run
 * DownloadFile, keep the failure reason and return the outcome, so one test may fetch several
 * times. The tests cover whole and partial bodies, progress cadence and figures, redirects, stalls
 * and stops, the local file rules, proxy settings and credentials, status-to-outcome mapping, and
 * the pure address helpers.
 */
#include "net/http_address.h"
#include "net/http_download.h"
#include "net/local_file.h"
#include "run/download_step.h"
#include "support/http_test_server.h"
#include "support/test_support.h"
#include "support/tinyproxy.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace brelox {

// Prints an outcome by name in test messages. The index is the enum's value, so the list must
// follow the order in which DownloadOutcome declares its values.
static void PrintTo(DownloadOutcome outcome, std::ostream* out) {
    static const char* const names[] = {"Completed", "NetworkFailure", "NotHttp",   "ProxyRefused",
                                        "Stopped",   "LocalFileError", "HttpError", "HttpRefused"};
    *out << names[static_cast<int>(outcome)];
}

namespace {

using Clock = std::chrono::steady_clock;
using testing::HttpTestServer;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::Tinyproxy;

constexpr std::uint64_t kMiB = 1024 * 1024;
// 4096 MiB is 2^32 bytes. Both constants are 64-bit, so products such as 5 * kFourGiB do not wrap.
constexpr std::uint64_t kFourGiB = 4096 * kMiB;

// Keeps every progress report it receives and answers StopRequested from stopWhen, which tests set
// to end a download at a chosen point.
class RecordingListener : public IDownloadListener {
public:
    // Asked with the progress reported so far; the default never stops.
    std::function<bool(const RecordingListener&)> stopWhen;
    std::vector<DownloadProgress> progress;

    bool StopRequested() override { return stopWhen && stopWhen(*this); }
    void OnProgress(const DownloadProgress& p) override { progress.push_back(p); }

    // Returns a default DownloadProgress when nothing was reported, so tests may read the last
    // figures without first checking for reports.
    DownloadProgress Last() const {
        return progress.empty() ? DownloadProgress{} : progress.back();
    }
};

// A missing file reads as 0, like an empty one; tests that must tell them apart also check that
// the file exists.
std::uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Uses the steady clock, so changes to the wall clock cannot shorten or stretch the timing bounds.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class HttpDownloadTest : public ::testing::Test {
protected:
    DownloadOutcome Fetch(const std::string& route, const HttpSessionOptions& options = {}) {
        return FetchUrl(server.Url(route), options);
    }
    // Each fetch makes its file anew: a download never writes into a file that is there already.
    DownloadOutcome FetchUrl(const std::string& url, const HttpSessionOptions& options = {}) {
        // DownloadFile refuses a name that is already taken, so without this a second fetch in the
        // same test would end as LocalFileError.
        std::filesystem::remove(local);
        DownloadResult result = DownloadFile(options, url, local, listener);
        reason = result.reason;
        return result.outcome;
    }

    TempDir dir;
    // local must stay declared after dir, the folder it is built from, because members are
    // constructed in declaration order.
    std::string local = dir / "download.bin";
    HttpTestServer server;
    RecordingListener listener;
    std::string reason; // of the last Fetch
};

// lengthPlusOne is the announced length plus one, or 1 when the reply announces none, as with a
// chunked body.
struct BodyCase {
    const char* name;
    bool chunked;
    std::size_t size;
    std::uint64_t lengthPlusOne;
};

static void PrintTo(const BodyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpDownloadBodyTest : public HttpDownloadTest,
                             public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpDownloadBodyTest, ArrivesWholeAndReportsTheAnnouncedLength) {
    const BodyCase& c = GetParam();
    const std::string body = PatternBytes(c.size);
    if (c.chunked) {
        server.ServeChunked("/clip.flv", body);
    } else {
        server.ServeFile("/clip.flv", body);
    }

    ASSERT_EQ(Fetch("/clip.flv"), DownloadOutcome::Completed);

    EXPECT_EQ(SizeOf(local), c.size);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of body.
    EXPECT_TRUE(ReadFile(local) == body) << "the local file differs from the served body";
    ASSERT_FALSE(listener.progress.empty()) << "a completed download reports at least once";
    const DownloadProgress last = listener.Last();
    EXPECT_EQ(last.received, c.size);
    EXPECT_EQ(last.lengthPlusOne, c.lengthPlusOne);
    // Percent is received * 100 / lengthPlusOne: 3,000,000 of 3,000,001 gives 99, 1023 of 1024
    // gives 99, an empty file gives 0, and a chunked body gives 300,000,000.
    EXPECT_EQ(last.percent, c.size * 100 / c.lengthPlusOne);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpDownloadBodyTest,
    ::testing::Values(BodyCase{"WithLength", false, 3'000'000, 3'000'001},
                      // Without a length the percentage passes 100 at once; the bar clamps it.
                      BodyCase{"WithoutLength", true, 3'000'000, 1},
                      BodyCase{"Of1023Bytes", false, 1023, 1024}, BodyCase{"Empty", false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Going by the cases, the text shows the length plus one in whole kilobytes, rounded down,
// followed by the speed. 1024 gives 1KB, 2 MiB + 1 gives 2048KB, 1 gives 0KB, and 5 * 2^32 + 1
// gives 20971520KB, which needs 64-bit arithmetic. Received and percent do not show.
TEST(TransferFiguresTest, ShowKilobytesOfTheLengthPlusOneAndTheSpeed) {
    const struct {
        DownloadProgress progress;
        const char* figures;
    } cases[] = {
        {{1023, 1024, 99, 0}, ":1KB:0k/s"},
        {{0, 2 * kMiB + 1, 0, 150}, ":2048KB:150k/s"},
        {{10, 1, 1000, 0}, ":0KB:0k/s"},
        {{kMiB, 5 * kFourGiB + 1, 0, 99999}, ":20971520KB:99999k/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferFigures(c.progress), c.figures)
            << "lengthPlusOne " << c.progress.lengthPlusOne;
    }
}

// The first hop answers with a 15-byte body of its own and the final reply is chunked. A length of
// 1 therefore shows the figures come from the final reply, not a redirect. The file holds only the
// final body, fetched once.
TEST_F(HttpDownloadTest, LengthIsTakenFromTheReplyAfterTheRedirects) {
    server.Route("/moved", [this](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", server.Url("/moved-again"));
        response.set_content("moved elsewhere", "text/plain");
    });
    server.ServeRedirect("/moved-again", server.Url("/clip.flv"), 301);
    server.ServeChunked("/clip.flv", PatternBytes(5000));

    ASSERT_EQ(Fetch("/moved"), DownloadOutcome::Completed);

    EXPECT_TRUE(ReadFile(local) == PatternBytes(5000)) << "got " << SizeOf(local) << " bytes";
    EXPECT_EQ(listener.Last().lengthPlusOne, 1u) << "the final reply announced no length";
    EXPECT_EQ(server.RequestCount("/clip.flv"), 1);
}

// The server announces 1 MiB and drops the connection after 256 KiB. The partial file stays,
// unlike after a failed local write, which removes it.
TEST_F(HttpDownloadTest, DroppedConnectionIsANetworkFailureAndLeavesThePartialFile) {
    server.ServeDropped("/clip.flv", kMiB, 256 * 1024);

    EXPECT_EQ(Fetch("/clip.flv"), DownloadOutcome::NetworkFailure);

    EXPECT_EQ(SizeOf(local), 256 * 1024u);
    EXPECT_TRUE(ReadFile(local) == PatternBytes(256 * 1024)) << "the partial file differs";
}

// Nothing listens on the free port, yet the empty file exists: it is made before any connection is
// tried.
TEST_F(HttpDownloadTest, NothingListeningIsANetworkFailureWithAnEmptyFile) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/clip.flv";

    EXPECT_EQ(FetchUrl(url), DownloadOutcome::NetworkFailure);

    EXPECT_TRUE(std::filesystem::exists(local)) << "the file is created before the request";
    EXPECT_EQ(SizeOf(local), 0u);
}

// A route that redirects to itself: the first request plus ten followed redirects make eleven, and
// the eleventh Location is not followed.
TEST_F(HttpDownloadTest, RedirectsAreFollowedAtMostTenTimes) {
    server.ServeRedirect("/loop", server.Url("/loop"));

    EXPECT_EQ(Fetch("/loop"), DownloadOutcome::NetworkFailure);

    EXPECT_EQ(server.RequestCount("/loop"), 11) << "the first request and ten redirects";
    EXPECT_EQ(SizeOf(local), 0u);
}

// Where the server goes silent: before any header, or after the first 1000 bytes of a 1 MiB body.
enum class Silence { BeforeTheHeaders, InTheBody };

struct StallCase {
    const char* name;
    Silence silence;
    bool stopRequested;
    DownloadOutcome outcome;
};

static void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpStallTest : public HttpDownloadTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(HttpStallTest, EndsWithinAboutASecondOfTheStopOrTheStallTime) {
    const StallCase& c = GetParam();
    if (c.stopRequested && testing::UnderWine()) {
        GTEST_SKIP() << testing::kWineStopGap;
    }
    // In the body case the server sends 1000 bytes and stops. In the header case its handler holds
    // the reply back until the server stops, for at most five minutes.
    if (c.silence == Silence::InTheBody) {
        server.ServeStalled("/clip.flv", kMiB, 1000);
    } else {
        server.Route("/clip.flv", [this](const httplib::Request&, httplib::Response&) {
            server.WaitForStop(std::chrono::minutes(5));
        });
    }
    HttpSessionOptions options;
    // With a stop, the stall time is 60 s, so only the stop can end the download early. Without
    // one, 2 s of silence must end it as a NetworkFailure.
    options.stallTimeout = std::chrono::seconds(c.stopRequested ? 60 : 2);
    const auto start = Clock::now();
    if (c.stopRequested) {
        listener.stopWhen = [start](const RecordingListener&) {
            return Clock::now() - start >= std::chrono::milliseconds(300);
        };
    }

    EXPECT_EQ(Fetch("/clip.flv", options), c.outcome);

    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, c.stopRequested ? 0.3 : 2.0);
    // libcurl averages the speed over about five seconds, so bytes just before a stall delay it.
    EXPECT_LT(seconds, c.stopRequested ? 5.0 : 20.0) << "the silence was not cut short";
    // Either way the file keeps what arrived: the 1000 bytes, or nothing.
    EXPECT_EQ(SizeOf(local), c.silence == Silence::InTheBody ? 1000u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Silences, HttpStallTest,
    ::testing::Values(
        StallCase{"StopBeforeTheHeaders", Silence::BeforeTheHeaders, true,
                  DownloadOutcome::Stopped},
        StallCase{"StopInTheBody", Silence::InTheBody, true, DownloadOutcome::Stopped},
        StallCase{"StallBeforeTheHeaders", Silence::BeforeTheHeaders, false,
                  DownloadOutcome::NetworkFailure},
        StallCase{"StallInTheBody", Silence::InTheBody, false, DownloadOutcome::NetworkFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// The server announces 4 GiB + 1000 bytes, sends 64 MiB and then stays silent. The listener stops
// once all 64 MiB are reported, or after 20 s so the test cannot hang.
TEST_F(HttpDownloadTest, LengthAboveFourGibibytesKeepsSizeAndPercentRight) {
    const std::uint64_t announced = kFourGiB + 1000;
    const std::uint64_t sent = 64 * kMiB;
    server.ServeStalled("/huge.flv", announced, sent);
    const auto start = Clock::now();
    listener.stopWhen = [&](const RecordingListener& l) {
        return l.Last().received == sent || Clock::now() - start > std::chrono::seconds(20);
    };
    // Under wine the stop is seen only when the silence after the last byte has lasted this long.
    HttpSessionOptions options;
    options.stallTimeout = std::chrono::seconds(5);

    EXPECT_EQ(Fetch("/huge.flv", options), DownloadOutcome::Stopped);

    const DownloadProgress last = listener.Last();
    EXPECT_EQ(last.received, sent) << "every byte sent is reported before the stop";
    // 4 GiB + 1001 lies above 2^32, so a length kept in 32 bits would fail here.
    EXPECT_EQ(last.lengthPlusOne, announced + 1);
    EXPECT_GT(last.lengthPlusOne, std::uint64_t{1} << 32);
    // 64 MiB of a little over 4 GiB: 1.56 %, where a 32-bit product would give nonsense.
    EXPECT_EQ(last.percent, 1u);
    EXPECT_EQ(SizeOf(local), sent);
}

// 20 MiB of generated bytes must arrive with at most ten reports per elapsed second, plus three,
// and received may never go down. The last percent is 99 because size * 100 / (size + 1) stays
// below 100.
TEST_F(HttpDownloadTest, ProgressIsReportedAFewTimesASecondNotPerBlock) {
    const std::uint64_t size = 20 * kMiB;
    server.ServeGenerated("/big.flv", size);
    const auto start = Clock::now();

    ASSERT_EQ(Fetch("/big.flv"), DownloadOutcome::Completed);

    const double seconds = SecondsSince(start);
    const auto calls = listener.progress.size();
    EXPECT_LE(calls, 10 * seconds + 3) << calls << " progress calls in " << seconds << " s";
    for (std::size_t i = 1; i < calls; ++i) {
        EXPECT_LE(listener.progress[i - 1].received, listener.progress[i].received);
    }
    EXPECT_EQ(listener.Last().received, size);
    EXPECT_EQ(listener.Last().percent, 99u) << "received * 100 / (length + 1)";
    EXPECT_EQ(SizeOf(local), size);
}

// An ftp address, a file address and an HTTP address that redirects to a file address all end as
// NotHttp, with the target left empty or absent.
TEST_F(HttpDownloadTest, OtherSchemesAreNotHttpAndFetchNothing) {
    server.ServeRedirect("/to-file", "file:///etc/passwd");
    const std::string urls[] = {"ftp://127.0.0.1:1/clip.flv", "file:///etc/passwd",
                                server.Url("/to-file")};
    for (const auto& url : urls) {
        EXPECT_EQ(FetchUrl(url), DownloadOutcome::NotHttp) << url;
        EXPECT_EQ(SizeOf(local), 0u) << url;
    }
}

// Only the file itself goes, and only while it is still the one that was created.
TEST_F(HttpDownloadTest, OwnFileIsRemovedOnlyWhileItIsStillTheOneCreated) {
    // The identity of a file made by CLocalFile, taken before the object closes it at the end of
    // the block.
    FileIdentity own;
    {
        CLocalFile file;
        ASSERT_TRUE(file.Create(local));
        own = file.Identity();
    }
    const std::string replaced = dir / "replaced.flv";
    testing::WriteFile(replaced, "the user's");
    // A different file at another name does not match the identity and is left alone.
    EXPECT_FALSE(RemoveOwnFile(replaced, own));
#ifndef _WIN32
    const std::string link = dir / "link.flv";
    // A symbolic link to the file is refused and left in place; only the path of the file itself
    // removes it.
    std::filesystem::create_symlink(local, link);
    EXPECT_FALSE(RemoveOwnFile(link, own)) << "a link to the file is not the file";
    EXPECT_TRUE(std::filesystem::exists(link));
#endif
    EXPECT_TRUE(RemoveOwnFile(local, own));
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_EQ(ReadFile(replaced), "the user's");
}

// The name is UTF-8 inside and must reach the system unchanged (UTF-16 on Windows).
TEST_F(HttpDownloadTest, LocalFileNameMayHoldAnyCharacter) {
    server.ServeFile("/clip.flv", "video");
    // The name holds two-, three- and four-byte UTF-8 sequences. The existence check goes through
    // Utf8Path because the name is UTF-8.
    const std::string path = dir / "vid\xC3\xA9o \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC.flv";

    EXPECT_EQ(DownloadFile({}, server.Url("/clip.flv"), path, listener).outcome,
              DownloadOutcome::Completed);

    EXPECT_EQ(ReadFile(path), "video");
    EXPECT_TRUE(std::filesystem::exists(Utf8Path(path)));
}

// The local file is made before any request, so a folder that does not exist fails with
// LocalFileError and the server counts no request.
TEST_F(HttpDownloadTest, LocalFileInAMissingFolderFailsBeforeAnyRequest) {
    server.ServeFile("/clip.flv", "video");

    EXPECT_EQ(
        DownloadFile({}, server.Url("/clip.flv"), dir / "missing/download.bin", listener).outcome,
        DownloadOutcome::LocalFileError);

    EXPECT_EQ(server.RequestCount("/clip.flv"), 0);
}

// What stands at the download's name since the task was added is not the download's: a user's
// file, a link to one, a device. Nothing is fetched and nothing there changes.
TEST_F(HttpDownloadTest, AnythingAtTheNameIsLeftAloneAndNothingIsFetched) {
    server.ServeFile("/clip.flv", "video");
    const std::string usersFile = dir / "letter.txt";
    testing::WriteFile(usersFile, "the user's letter");
    std::vector<std::string> places = {usersFile};
#ifndef _WIN32
    const std::string link = dir / "link.flv";
    std::filesystem::create_symlink(usersFile, link);
    const std::string dangling = dir / "dangling.flv";
    std::filesystem::create_symlink(dir / "nowhere.txt", dangling);
    // The places are a user's file, a link to it, a link to a file that does not exist, and a
    // device. Each must fail with a reason saying the path exists.
    places.insert(places.end(), {link, dangling, "/dev/full"});
#endif
    for (const auto& path : places) {
        const auto result = DownloadFile({}, server.Url("/clip.flv"), path, listener);
        EXPECT_EQ(result.outcome, DownloadOutcome::LocalFileError) << path;
        EXPECT_NE(result.reason.find("exists"), std::string::npos) << result.reason;
    }
    EXPECT_EQ(ReadFile(usersFile), "the user's letter");
    // A download that opened the dangling link for writing would have created nowhere.txt.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.txt")) << "a link was followed";
    EXPECT_EQ(server.RequestCount("/clip.flv"), 0);
}

// Every common proxy variable, in lower and upper case, points at a port where nothing listens.
// Completing shows that a download with no proxy set ignores them.
TEST_F(HttpDownloadTest, SystemProxyVariablesAreNotUsedForADirectDownload) {
    server.ServeFile("/clip.flv", "video");
    const std::string dead = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    using testing::ScopedEnvironmentVariable;
    ScopedEnvironmentVariable http("http_proxy", dead), https("HTTPS_PROXY", dead),
        all("ALL_PROXY", dead), allLower("all_proxy", dead);

    EXPECT_EQ(Fetch("/clip.flv"), DownloadOutcome::Completed);

    EXPECT_EQ(ReadFile(local), "video");
}

// A bypass list of "*" would send every host direct. The named proxy listens nowhere, so a
// NetworkFailure with no request at the server shows the proxy was still used.
TEST_F(HttpDownloadTest, SystemBypassListDoesNotRouteAroundTheNamedProxy) {
    server.ServeFile("/clip.flv", "video");
    testing::ScopedEnvironmentVariable lower("no_proxy", "*"), upper("NO_PROXY", "*");
    HttpSessionOptions options;
    options.proxy.useProxy = true;
    options.proxy.proxyAddress = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());

    EXPECT_EQ(Fetch("/clip.flv", options), DownloadOutcome::NetworkFailure);

    EXPECT_EQ(server.RequestCount("/clip.flv"), 0);
}

#ifdef _WIN32
// Sets a value of the user's Internet settings, where Windows keeps its own proxy, for the life
// of the object, and then puts the old one back.
class ScopedInternetSetting {
public:
    // Opens or creates the per-user Internet settings key. When a value exists, saves its type and
    // up to 1024 bytes of its data, then writes the new value.
    ScopedInternetSetting(const wchar_t* name, DWORD type, const void* data, DWORD size)
        : name_(name) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key_, nullptr);
        DWORD oldSize = sizeof old_;
        had_ = RegQueryValueExW(key_, name, nullptr, &oldType_, old_, &oldSize) == ERROR_SUCCESS;
        oldSize_ = oldSize;
        RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
    }
    // Puts the saved value back, or deletes the value when there was none, and closes the key.
    ~ScopedInternetSetting() {
        if (had_) {
            RegSetValueExW(key_, name_, 0, oldType_, old_, oldSize_);
        } else {
            RegDeleteValueW(key_, name_);
        }
        RegCloseKey(key_);
    }
    // A copy would restore and close the same key twice.
    ScopedInternetSetting(const ScopedInternetSetting&) = delete;
    ScopedInternetSetting& operator=(const ScopedInternetSetting&) = delete;

private:
    static constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    const wchar_t* name_;
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD oldType_ = 0;
    BYTE old_[1024] = {};
    DWORD oldSize_ = 0;
};

TEST_F(HttpDownloadTest, SystemProxySettingsAreNotUsedForADirectDownload) {
    server.ServeFile("/clip.flv", "video");
    const std::wstring dead = L"127.0.0.1:" + std::to_wstring(testing::FreeLoopbackPort());
    const DWORD enabled = 1;
    ScopedInternetSetting enable(L"ProxyEnable", REG_DWORD, &enabled, sizeof enabled);
    // REG_SZ data is counted in bytes and includes the terminating null, hence (size + 1) *
    // sizeof(wchar_t).
    ScopedInternetSetting proxy(L"ProxyServer", REG_SZ, dead.c_str(),
                                static_cast<DWORD>((dead.size() + 1) * sizeof(wchar_t)));

    // ProxyEnable and ProxyServer turn on a system proxy at a dead port; completing shows the
    // direct download does not go through it.
    EXPECT_EQ(Fetch("/clip.flv"), DownloadOutcome::Completed) << reason;

    EXPECT_EQ(ReadFile(local), "video");
}
#endif

// useProxy and needPassword are integers in Settings. Any nonzero useProxy turns the proxy on, and
// credentials are used only when both are nonzero: 2 and 7 count, 0 and 1 do not. Address, user
// and password are copied in every case.
TEST(HttpSessionOptionsTest, ProxyAndCredentialsFollowTheSettings) {
    const struct {
        int useProxy, needPassword;
        bool proxied, credentials;
    } cases[] = {
        {0, 0, false, false}, {0, 1, false, false}, {1, 0, true, false}, {2, 7, true, true}};
    for (const auto& c : cases) {
        Settings settings;
        settings.proxy.useProxy = c.useProxy;
        settings.proxy.needPassword = c.needPassword;
        settings.proxy.proxyAddress = "proxy:3128";
        settings.proxy.proxyUser = "user";
        settings.proxy.proxyPassword = "secret";
        const auto options = HttpSessionOptions::FromSettings(settings);
        EXPECT_EQ(options.proxy.useProxy, c.proxied) << c.useProxy << "/" << c.needPassword;
        EXPECT_EQ(options.proxy.CredentialsInUse(), c.credentials)
            << c.useProxy << "/" << c.needPassword;
        EXPECT_EQ(options.proxy.proxyAddress, "proxy:3128");
        EXPECT_EQ(options.proxy.proxyUser, "user");
        EXPECT_EQ(options.proxy.proxyPassword, "secret");
    }
}

enum class Saved { TheFile, Nothing };

// originRequests is how many requests reach the server itself; a proxy that refuses keeps it at 0.
struct ProxyCase {
    const char* name;
    int useProxy;
    int needPassword;
    const char* user;
    const char* password;
    DownloadOutcome outcome;
    Saved saved;
    int originRequests;
};

static void PrintTo(const ProxyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpProxyTest : public HttpDownloadTest, public ::testing::WithParamInterface<ProxyCase> {
protected:
    // Skipped rather than failed when the proxy program cannot run here.
    void SetUp() override {
        if (!proxy.Available()) {
            GTEST_SKIP() << proxy.Missing();
        }
    }

    Tinyproxy proxy{"alice", "s3cret"};
};

TEST_P(HttpProxyTest, GoesThroughTheProxyWithTheSettingsCredentials) {
    const ProxyCase& c = GetParam();
    const std::string body = PatternBytes(200'000);
    server.ServeFile("/clip.flv", body);
    Settings settings;
    settings.proxy.useProxy = c.useProxy;
    settings.proxy.proxyAddress = proxy.Address();
    settings.proxy.needPassword = c.needPassword;
    settings.proxy.proxyUser = c.user;
    settings.proxy.proxyPassword = c.password;

    EXPECT_EQ(Fetch("/clip.flv", HttpSessionOptions::FromSettings(settings)), c.outcome)
        << proxy.Log();

    const std::string saved = ReadFile(local);
    switch (c.saved) {
    case Saved::TheFile:
        EXPECT_TRUE(saved == body) << "got " << saved.size() << " bytes";
        break;
    case Saved::Nothing:
        EXPECT_EQ(saved, "") << "no part of the refusal counts as the download";
        break;
    }
    EXPECT_EQ(server.RequestCount("/clip.flv"), c.originRequests);
}

// NotSent sends no credentials to a proxy that wants them, which ends as HttpRefused rather than
// ProxyRefused. ProxyOff downloads directly, so the wrong password never matters and the server
// sees one request.
INSTANTIATE_TEST_SUITE_P(
    Credentials, HttpProxyTest,
    ::testing::Values(ProxyCase{"Right", 1, 1, "alice", "s3cret", DownloadOutcome::Completed,
                                Saved::TheFile, 1},
                      ProxyCase{"WrongPassword", 1, 1, "alice", "guess",
                                DownloadOutcome::ProxyRefused, Saved::Nothing, 0},
                      ProxyCase{"UnknownUser", 1, 1, "mallory", "s3cret",
                                DownloadOutcome::ProxyRefused, Saved::Nothing, 0},
                      // The proxy's refusal is no video, and the same settings get it again.
                      ProxyCase{"NotSent", 1, 0, "alice", "s3cret", DownloadOutcome::HttpRefused,
                                Saved::Nothing, 0},
                      ProxyCase{"ProxyOff", 0, 1, "alice", "wrong", DownloadOutcome::Completed,
                                Saved::TheFile, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// An HTTPS address goes through the proxy's tunnel: a refusal of the credentials shows only in
// the answer to the tunnel's request, and still ends as a refusal, with nothing saved.
TEST_F(HttpProxyTest, HttpsThroughAProxyThatRefusesTheCredentials) {
    server.ServeFile("/clip.flv", "never sent");
    HttpSessionOptions options;
    options.proxy.useProxy = true;
    options.proxy.proxyAddress = proxy.Address();
    options.proxy.needPassword = true;
    options.proxy.proxyUser = "alice";
    options.proxy.proxyPassword = "guess";

    EXPECT_EQ(FetchUrl("https://127.0.0.1:" + std::to_string(server.Port()) + "/clip.flv", options),
              DownloadOutcome::ProxyRefused)
        << reason << "\n"
        << proxy.Log();
    EXPECT_TRUE(reason.starts_with("the proxy refused the user name and password")) << reason;
    EXPECT_EQ(ReadFile(local), "");
    // The origin counts no request, so the refusal came before the tunnel opened.
    EXPECT_EQ(server.RequestCount("/clip.flv"), 0);
}

struct StatusCase {
    const char* name;
    bool sendCredentials;
    int status;
    DownloadOutcome outcome;
    const char* reason;
};

static void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpStatusTest : public HttpDownloadTest, public ::testing::WithParamInterface<StatusCase> {
protected:
    void SetUp() override {
        if (!openProxy.Available()) {
            GTEST_SKIP() << openProxy.Missing();
        }
    }

    // A proxy with no credentials of its own, so the server's status passes through it.
    Tinyproxy openProxy;
};

// Only a 2xx reply's body is the video. A reply that asking again would bring back fails for
// good; a time-out, a request to slow down and a server's trouble may pass. A refusal while
// credentials are sent ends the run besides.
TEST_P(HttpStatusTest, ReplyOtherThanSuccessFailsTheDownloadWithItsStatus) {
    // Only a status below 300 keeps the page as the file: 202 completes with it, and every other
    // case leaves the target empty. With credentials sent, 401 and 407 are read as the proxy
    // refusing them, and 401 adds its status text to the reason. 404 stays the server's refusal.
    const StatusCase& c = GetParam();
    server.Route("/clip.flv", [&c](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content("the server's page", "text/plain");
    });
    HttpSessionOptions options;
    options.proxy.useProxy = true;
    options.proxy.proxyAddress = openProxy.Address();
    options.proxy.needPassword = c.sendCredentials;
    options.proxy.proxyUser = "alice";
    options.proxy.proxyPassword = "s3cret";

    EXPECT_EQ(Fetch("/clip.flv", options), c.outcome) << openProxy.Log();

    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(ReadFile(local), c.status < 300 ? "the server's page" : "");
}

// Without credentials, 401, 403, 404, 410, 300 and a 302 without a target end as HttpRefused,
// while 408, 429, 500 and 503 end as HttpError.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpStatusTest,
    ::testing::Values(
        StatusCase{"UnauthorizedWithCredentials", true, 401, DownloadOutcome::ProxyRefused,
                   "the proxy refused the user name and password (HTTP 401 Unauthorized)"},
        StatusCase{"ProxyAuthWithCredentials", true, 407, DownloadOutcome::ProxyRefused,
                   "the proxy refused the user name and password"},
        StatusCase{"NotFoundWithCredentials", true, 404, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 404 Not Found"},
        StatusCase{"UnauthorizedWithout", false, 401, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 401 Unauthorized"},
        StatusCase{"ForbiddenWithout", false, 403, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 403 Forbidden"},
        StatusCase{"GoneWithout", false, 410, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 410 Gone"},
        StatusCase{"RequestTimeoutWithout", false, 408, DownloadOutcome::HttpError,
                   "the server answered HTTP 408 Request Timeout"},
        StatusCase{"TooManyRequestsWithout", false, 429, DownloadOutcome::HttpError,
                   "the server answered HTTP 429 Too Many Requests"},
        StatusCase{"ServerErrorWithout", false, 500, DownloadOutcome::HttpError,
                   "the server answered HTTP 500 Internal Server Error"},
        StatusCase{"UnavailableWithout", false, 503, DownloadOutcome::HttpError,
                   "the server answered HTTP 503 Service Unavailable"},
        // Redirects without a target are not followed: their page is no video either.
        StatusCase{"MultipleChoicesWithout", false, 300, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 300 Multiple Choice"},
        StatusCase{"FoundWithoutTarget", false, 302, DownloadOutcome::HttpRefused,
                   "the server answered HTTP 302 Found"},
        StatusCase{"AcceptedWithout", false, 202, DownloadOutcome::Completed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that sends at most 1280 KB a second: about ten reports a second while the transfer
// takes its time, never more, and the speed they show is the server's, never above it. A busy
// machine only makes the transfer slower.
TEST_F(HttpDownloadTest, ProgressIsReportedAboutTenTimesASecondWithTheServersSpeed) {
    constexpr std::size_t kPiece = 32 * 1024;
    constexpr std::size_t kPieces = 60;
    // 32 KB per piece and 40 pieces a second give 1280 KB/s; the 60 pieces take at least 1.5 s.
    constexpr std::uint64_t kTopSpeedKBps = kPiece / 1024 * 40; // a piece every 25 ms at best
    server.Route("/slow.flv", [](const httplib::Request&, httplib::Response& response) {
        // Each call sleeps 25 ms and writes one piece of the pattern from offset onward. A false
        // return from write ends the body.
        response.set_content_provider(
            kPiece * kPieces, "application/octet-stream",
            [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
                return sink.write(PatternBytes(offset, kPiece).data(), kPiece);
            });
    });
    std::vector<Clock::time_point> reportedAt;
    // Records the time of each report before passing it on, so the gaps between reports can be
    // measured.
    class TimedListener : public RecordingListener {
    public:
        explicit TimedListener(std::vector<Clock::time_point>& times) : times_(times) {}
        void OnProgress(const DownloadProgress& p) override {
            times_.push_back(Clock::now());
            RecordingListener::OnProgress(p);
        }

    private:
        std::vector<Clock::time_point>& times_;
    } timed(reportedAt);
    const auto start = Clock::now();

    const DownloadResult result = DownloadFile({}, server.Url("/slow.flv"), local, timed);
    ASSERT_EQ(result.outcome, DownloadOutcome::Completed) << result.reason;

    const double seconds = SecondsSince(start);
    const auto& progress = timed.progress;
    EXPECT_GT(seconds, 1.0) << "the transfer should take its time";
    EXPECT_GE(progress.size(), 3u) << "reports while the transfer is under way";
    // The last report comes with the end, however soon after the one before.
    for (std::size_t i = 1; i + 1 < reportedAt.size(); ++i) {
        EXPECT_GE(reportedAt[i] - reportedAt[i - 1], std::chrono::milliseconds(90))
            << "report " << i << " came too soon after the one before";
    }
    for (const DownloadProgress& p : progress) {
        // No report's speed may exceed what the server can send, 1280 KB/s.
        EXPECT_LE(p.speedKBps, kTopSpeedKBps) << "faster than the server sends, at " << p.received;
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().received, kPiece * kPieces);
    // The whole body over the whole seconds begun: 1920 KB in 2 s at best; a slower server
    // lowers it, but not to an eighth of its top speed on any machine this runs on.
    EXPECT_GE(progress.back().speedKBps, kTopSpeedKBps / 8) << seconds << " s";
}

TEST_F(HttpDownloadTest, BrokenTransferReportsItsFiguresOnceMore) {
    server.ServeDropped("/clip.flv", 20 * kMiB, 10 * kMiB);

    EXPECT_EQ(Fetch("/clip.flv"), DownloadOutcome::NetworkFailure);

    // The server announces 20 MiB and drops after 10, and the failure still sends a last report:
    // 10,485,760 * 100 / 20,971,521 gives 49.
    EXPECT_EQ(listener.Last().received, 10 * kMiB);
    EXPECT_EQ(listener.Last().percent, 49u);
    EXPECT_FALSE(reason.empty()) << "a failed transfer says what happened";
}

#ifndef _WIN32
// A file size limit makes the disk full for this one file.
TEST_F(HttpDownloadTest, FailedWriteRemovesThePartialFile) {
    server.ServeGenerated("/clip.flv", 4 * kMiB);
    // Lowers the soft file size limit to 2 MiB and ignores SIGXFSZ, so the write past the limit
    // fails with an error instead of ending the process.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 2 * kMiB;
    setrlimit(RLIMIT_FSIZE, &limited);

    const DownloadOutcome outcome = Fetch("/clip.flv");

    // The old limit and handler come back right after the fetch, so later tests write with them
    // again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome, DownloadOutcome::LocalFileError);
    // Unlike a dropped connection, a failed write removes the partial file; the reason ends with
    // the system's text for the error.
    EXPECT_FALSE(std::filesystem::exists(local)) << "the partial file must go";
    EXPECT_EQ(reason, "cannot write " + local + ": File too large");
}
#endif

// Spaces and each byte of a non-ASCII character become %XX, and surrounding whitespace and line
// ends go. An existing %20 and the ?, &, = and # separators stay, while quotes and {}|^`\<> are
// escaped.
TEST(HttpAddressTest, EscapesWhatMayNotStandInAnAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/with space.bin", "http://h/with%20space.bin"},
        {"http://h/vid\xC3\xA9o \xC3\xBC.bin", "http://h/vid%C3%A9o%20%C3%BC.bin"},
        {"  http://h/a.bin\r\n", "http://h/a.bin"},
        {"http://h/a%20b.bin?x=1&y=\"2\"#top", "http://h/a%20b.bin?x=1&y=%222%22#top"},
        {"http://h/{a}|b^c`d\\e<f>", "http://h/%7Ba%7D%7Cb%5Ec%60d%5Ce%3Cf%3E"},
    };
    for (const auto& [raw, escaped] : cases) {
        EXPECT_EQ(EscapeUrl(raw), escaped) << raw;
    }
}

TEST(HttpAddressTest, ReadsTheProxyAddressAsTheUserMayWriteIt) {
    const struct {
        const char* text;
        const char* url;
    } cases[] = {
        {"proxy:3128", "http://proxy:3128"},
        {"  proxy:3128 \t", "http://proxy:3128"},
        {"proxy", "http://proxy:80"},
        {"http://proxy:8080/", "http://proxy:8080"},
        {"http=proxy:8080", "http://proxy:8080"},
        {"ftp=other:21 http=proxy:8080;https=secure:443", "http://proxy:8080"},
        {"[::1]:3128", "http://[::1]:3128"},
        {"proxy:99999", ""},
        {"proxy:port", ""},
        {"https=secure:443", ""},
        {"socks5://proxy:1080", ""},
        {"", ""},
        {"a b", ""},
    };
    for (const auto& c : cases) {
        const ProxyAddress proxy = ParseProxyAddress(c.text);
        EXPECT_EQ(proxy.url, c.url) << c.text;
        // problem is empty exactly when an address came out.
        EXPECT_EQ(proxy.problem.empty(), *c.url != '\0') << c.text << ": " << proxy.problem;
    }
}

TEST(HttpAddressTest, AbsoluteAddressNeedsASchemeAndAServer) {
    const std::pair<const char*, bool> cases[] = {
        {"http://b.example/v.mp4", true},
        {"https://h:8080/x?y#z", true},
        {"rtmp://host:1935/live", true},
        {"HTTP://H/X", true},
        {"http://user:pw@host/x", true},
        {"http://[::1]:80/x", true},
        {"http://h:/x", true},
        {"none", false},
        {"", false},
        {"/path/only", false},
        {"file:///etc/passwd", false},
        {"http://", false},
        {"http://[::1/x", false},
        {"http://exa mple/x", false},
        {"mailto:a@b", false},
        {"http://h:99999/x", false},
        {"http://h:port/x", false},
        {" http://h/x", false},
        {"http://h/x y", false},
    };
    for (const auto& [text, absolute] : cases) {
        EXPECT_EQ(IsAbsoluteAddress(text), absolute) << text;
    }
}

// The raw paths hold a space and accented letters, and each must reach the server escaped and come
// back whole. An unclosed bracket cannot become a request and ends as NotHttp with its reason.
TEST_F(HttpDownloadTest, AddressesWithSpacesAndAccentsAreEscapedAndFetched) {
    const std::string paths[] = {"/with space.bin", "/vid\xC3\xA9o \xC3\xBC.bin"};
    for (const auto& path : paths) {
        server.ServeFile(path, "video of " + path);
        EXPECT_EQ(FetchUrl(server.Url(path)), DownloadOutcome::Completed) << path << ": " << reason;
        EXPECT_EQ(ReadFile(local), "video of " + path);
    }
    EXPECT_EQ(FetchUrl("http://[::1/clip.flv"), DownloadOutcome::NotHttp);
    EXPECT_NE(reason.find("the address cannot be fetched over HTTP"), std::string::npos) << reason;
}

// Standard base64 with '=' padding, used to build the expected Proxy-Authorization value: each
// three bytes make a 24-bit group cut into four 6-bit digits. For "ab" the group is 0x616200,
// giving digits 24, 22 and 8 and then one '=': "YWI=".
std::string Base64(const std::string& text) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        // The cast keeps bytes above 127, such as accented letters, from sign-extending into the
        // high bits.
        std::uint32_t group = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) {
            group |= static_cast<unsigned char>(text[i + 1]) << 8;
        }
        if (i + 2 < text.size()) {
            group |= static_cast<unsigned char>(text[i + 2]);
        }
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // A missing second or third byte turns the matching digit into '='.
        out += i + 1 < text.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < text.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// The real server stands in as the proxy so that the header it receives can be read: tinyproxy
// (1.11) takes only letters, digits, dots, dashes and underscores in its own credentials, and
// refuses to start with a '%' in them.
TEST_F(HttpDownloadTest, CredentialsReachTheProxyExactlyAsStored) {
    // User names and passwords full of '%' sequences, valid or not, plus a ':' in a user name and
    // raw spaces and accents. The header must carry them as written, never percent-decoded.
    const std::pair<std::string, std::string> credentials[] = {
        {"alice", "pw%41%3A"}, // valid escapes
        {"bob", "p%40ss"},     // an escaped '@'
        {"carol", "a%00b"},    // an escaped NUL
        {"d%2Fve", "p ss@/\xC3\xA9"},
        {"erin", "100%"},        // a trailing '%'
        {"fr%ank", "%zz%g%"},    // invalid escapes
        {"%", "%%"},             // nothing but '%'
        {"g%4", "%4"},           // an escape cut short
        {"h%3A%3a", "x%253A"},   // an escaped ':' in the user name, an escaped '%'
        {"i:%41", "%E9t%C3%A9"}, // a ':' in the user name, escaped accents
        {"j%2500", "%2500"},     // an escaped '%' before "00"
        {"k", "%25%2541"},       // escapes of escapes
    };
    // A made-up host: the request reaches the server only because the server is the proxy. A proxy
    // request names the full address, and the routes below are registered under it.
    const std::string target = "http://video.test/clip.flv";
    std::string received;
    // Stands in as the proxy. Without Proxy-Authorization it answers 407 with a Basic challenge
    // and closes the connection; with it, it records the header and serves the body.
    const auto proxy = [&](const httplib::Request& request, httplib::Response& response) {
        if (!request.has_header("Proxy-Authorization")) {
            response.status = 407;
            response.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
            // As tinyproxy does: the answer then comes on a new connection.
            response.set_header("Connection", "close");
            return;
        }
        received = request.get_header_value("Proxy-Authorization");
        response.set_content("video", "application/octet-stream");
    };
    // Wine's WinINet names the default port in the address it sends to a proxy.
    server.Route(target, proxy);
    server.Route("http://video.test:80/clip.flv", proxy);
    for (const auto& [user, password] : credentials) {
        HttpSessionOptions options;
        options.proxy.useProxy = true;
        // The proxy address is the test server itself.
        options.proxy.proxyAddress = "127.0.0.1:" + std::to_string(server.Port());
        options.proxy.needPassword = true;
        options.proxy.proxyUser = user;
        options.proxy.proxyPassword = password;
        // Cleared for each case, so a request without the header cannot pass with an earlier
        // case's value.
        received.clear();

        EXPECT_EQ(FetchUrl(target, options), DownloadOutcome::Completed) << password << reason;

        EXPECT_EQ(received, "Basic " + Base64(user + ":" + password)) << user << ":" << password;
    }
}

// form is the proxy setting as a user might write it; outcome is what the download must end with.
struct ProxyAddressCase {
    const char* name;
    const char* form; // "%s" stands for 127.0.0.1:<port>
    DownloadOutcome outcome;
};

static void PrintTo(const ProxyAddressCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpProxyAddressTest : public HttpDownloadTest,
                             public ::testing::WithParamInterface<ProxyAddressCase> {
protected:
    void SetUp() override {
        if (!proxy.Available()) {
            GTEST_SKIP() << proxy.Missing();
        }
    }

    Tinyproxy proxy;
};

TEST_P(HttpProxyAddressTest, UsableFormsReachTheProxyAndOthersFailWithTheirReason) {
    const ProxyAddressCase& c = GetParam();
    server.ServeFile("/clip.flv", "video");
    std::string address = c.form;
    // Puts the proxy's address in place of the first "%s". In PortOutOfRange, the digits that
    // follow lengthen the port past 65535.
    address.replace(address.find("%s"), 2, proxy.Address());
    HttpSessionOptions options;
    options.proxy.useProxy = true;
    options.proxy.proxyAddress = address;

    EXPECT_EQ(Fetch("/clip.flv", options), c.outcome) << reason;

    const bool completed = c.outcome == DownloadOutcome::Completed;
    EXPECT_EQ(server.RequestCount("/clip.flv"), completed ? 1 : 0);
    // A reason appears exactly when the download fails, and it then names the proxy setting as
    // written.
    EXPECT_EQ(reason.empty(), completed) << reason;
    if (!completed) {
        EXPECT_NE(reason.find(address), std::string::npos) << reason;
    }
}

// https=%s alone offers no HTTP proxy, so like a bad port it ends as NetworkFailure, with no
// direct request reaching the server.
INSTANTIATE_TEST_SUITE_P(
    Forms, HttpProxyAddressTest,
    ::testing::Values(
        ProxyAddressCase{"Plain", "%s", DownloadOutcome::Completed},
        ProxyAddressCase{"SurroundedBySpaces", "  %s  ", DownloadOutcome::Completed},
        ProxyAddressCase{"ByProtocol", "http=%s", DownloadOutcome::Completed},
        ProxyAddressCase{"ListByProtocol", "https=127.0.0.1:1 http=%s", DownloadOutcome::Completed},
        ProxyAddressCase{"WithScheme", "http://%s/", DownloadOutcome::Completed},
        ProxyAddressCase{"PortOutOfRange", "%s99999", DownloadOutcome::NetworkFailure},
        ProxyAddressCase{"OtherProtocolOnly", "https=%s", DownloadOutcome::NetworkFailure}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace brelox
