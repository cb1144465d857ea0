/*
 * Checks CheckDirectVideo against a local test server: whether a reply marks an address as a media
 * file, which requests reach the file to find out, the name taken from Content-Disposition,
 * redirects, proxy credentials and cancellation. The parameterized test serves one MediaRoute per
 * case. It then compares the server's log of methods and Range headers with the case, and outside
 * Windows it checks that far less than the whole body was sent.
 */
#include "net/direct_video.h"
#include "support/http_test_server.h"
#include "support/tinyproxy.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

using testing::HttpTestServer;
using testing::MediaRoute;

// More than the connection's buffers hold: a check that fetched the whole file would show.
constexpr std::uint64_t kLength = 64 * 1024 * 1024;

// Every route has the same length, so each case shares the same bytes-sent bound, kLength.
MediaRoute Media(std::string contentType) {
    MediaRoute route;
    route.length = kLength;
    route.contentType = std::move(contentType);
    return route;
}

// methods lists the requests the server logged for the file; fileName stays empty for cases whose
// reply names no file.
struct DirectCase {
    const char* what;
    std::string path; // served at "/d" + path
    MediaRoute route;
    bool found;
    std::vector<std::string> methods; // what reached the file, in order
    std::string fileName = {};
};

// Lets the test framework print a case by its description instead of its raw bytes.
void PrintTo(const DirectCase& c, std::ostream* out) {
    *out << c.what;
}

MediaRoute RefusingHead(MediaRoute route, bool ranges = true) {
    route.refusesHead = true;
    route.ranges = ranges;
    return route;
}

MediaRoute Named(MediaRoute route, std::string disposition) {
    route.contentDisposition = std::move(disposition);
    return route;
}

class DirectVideoTest : public ::testing::TestWithParam<DirectCase> {
protected:
    HttpTestServer server;
};

// The query "?x=1" is added so the found address must keep it unchanged. Every GET must ask for
// the first byte only, "bytes=0-0", and a HEAD must carry no Range at all.
TEST_P(DirectVideoTest, AnswersFromTheAddressItself) {
    const DirectCase& c = GetParam();
    const std::string path = "/d" + c.path;
    server.ServeMedia(path, c.route);
    const auto video = CheckDirectVideo({}, server.Url(path + "?x=1"));
    ASSERT_EQ(video.has_value(), c.found);
    if (video) {
        EXPECT_EQ(video->address, server.Url(path + "?x=1"));
        EXPECT_EQ(video->fileName, c.fileName);
    }
    std::vector<std::string> methods;
    for (const testing::MediaRequest& request : server.MediaLog(path)) {
        methods.push_back(request.method);
        EXPECT_EQ(request.range, request.method == "GET" ? "bytes=0-0" : "");
    }
    EXPECT_EQ(methods, c.methods);
#ifndef _WIN32
    // Wine's WinINet may go on reading a reply whose handle was closed, so under wine the server
    // can count the whole body as sent: the check holds for our own sessions only.
    EXPECT_LT(server.MediaBytesSent(path), kLength) << "the whole file was fetched";
#endif
}

// The type is matched without regard to case or parameters, and ogg and mp4 application types
// count. application/octet-stream counts only with a video extension in any case (".FLV" yes,
// ".exe" no), while text/html never counts, even at a ".mp4" path. A refused HEAD is followed by
// one GET, and the filename* form is percent-decoded from UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Replies, DirectVideoTest,
    ::testing::Values(
        DirectCase{"video", "/clip", Media("video/mp4"), true, {"HEAD"}},
        DirectCase{
            "audio with parameters", "/song", Media("Audio/MPEG; bitrate=128"), true, {"HEAD"}},
        DirectCase{"ogg", "/clip", Media("application/ogg"), true, {"HEAD"}},
        DirectCase{"mp4 application", "/clip", Media("application/mp4"), true, {"HEAD"}},
        DirectCase{"bytes named as a video",
                   "/clip.FLV",
                   Media("application/octet-stream"),
                   true,
                   {"HEAD"}},
        DirectCase{"bytes with another extension",
                   "/setup.exe",
                   Media("application/octet-stream"),
                   false,
                   {"HEAD"}},
        DirectCase{"web page", "/watch.mp4", Media("text/html; charset=utf-8"), false, {"HEAD"}},
        DirectCase{"no type", "/clip.mp4", Media(""), false, {"HEAD"}},
        DirectCase{
            "head refused", "/clip", RefusingHead(Media("video/x-flv")), true, {"HEAD", "GET"}},
        DirectCase{"head refused, no ranges",
                   "/clip",
                   RefusingHead(Media("video/mp4"), false),
                   true,
                   {"HEAD", "GET"}},
        DirectCase{"head refused, web page",
                   "/page",
                   RefusingHead(Media("text/html")),
                   false,
                   {"HEAD", "GET"}},
        DirectCase{"server's own name",
                   "/get",
                   Named(Media("video/mp4"), "attachment; filename=\"Holiday 2026.mp4\""),
                   true,
                   {"HEAD"},
                   "Holiday 2026.mp4"},
        DirectCase{
            "server's own name on a refused head",
            "/get",
            Named(RefusingHead(Media("video/mp4")), "attachment; filename*=UTF-8''a%20b.avi"),
            true,
            {"HEAD", "GET"},
            "a b.avi"}));

// The server has no route for the path, and the single logged request shows that a failing HEAD is
// not repeated as a GET. A free port with nothing listening also yields no video.
TEST(DirectVideo, MissingAddressAsksOnceAndFindsNothing) {
    HttpTestServer server;
    EXPECT_FALSE(CheckDirectVideo({}, server.Url("/missing.mp4")));
    EXPECT_EQ(server.RequestCount("/missing.mp4"), 1);
    EXPECT_FALSE(CheckDirectVideo(
        {}, "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/v.mp4"));
}

// Each /hopN redirects to /hopN-1 and /hop1 to the file, mixing 302 and 301 and relative and
// absolute targets. Starting at /hop10 takes ten redirects and succeeds with the final address.
// /hop11 takes eleven and finds nothing, as does a redirect to an ftp address.
TEST(DirectVideo, RedirectsAreFollowedUpToTen) {
    HttpTestServer server;
    server.ServeMedia("/file", Media("video/mp4"));
    for (int hop = 1; hop <= 11; ++hop) {
        server.ServeRedirect("/hop" + std::to_string(hop),
                             hop == 1 ? server.Url("/file") : "/hop" + std::to_string(hop - 1),
                             hop % 2 ? 302 : 301);
    }
    const auto video = CheckDirectVideo({}, server.Url("/hop10"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->address, server.Url("/file"));
    EXPECT_FALSE(CheckDirectVideo({}, server.Url("/hop11"))) << "eleven redirects";
    server.ServeRedirect("/elsewhere", "ftp://127.0.0.1/clip.mp4");
    EXPECT_FALSE(CheckDirectVideo({}, server.Url("/elsewhere")));
}

// HEAD is refused so the GET goes through the proxy too. The proxy log must name the path. With a
// wrong password the file's log does not grow, so the refusal ended the check before the server.
TEST(DirectVideo, AsksThroughTheProxyWithItsCredentials) {
    testing::Tinyproxy proxy("alice", "s3cret");
    if (!proxy.Available()) {
        GTEST_SKIP() << proxy.Missing();
    }
    HttpTestServer server;
    server.ServeMedia("/clip", RefusingHead(Media("video/mp4")));
    HttpSessionOptions options;
    options.proxy.useProxy = true;
    options.proxy.proxyAddress = proxy.Address();
    options.proxy.needPassword = true;
    options.proxy.proxyUser = "alice";
    options.proxy.proxyPassword = "s3cret";
    EXPECT_TRUE(CheckDirectVideo(options, server.Url("/clip"))) << proxy.Log();
    EXPECT_NE(proxy.Log().find("/clip"), std::string::npos) << proxy.Log();
    options.proxy.proxyPassword = "wrong";
    const auto before = server.MediaLog("/clip").size();
    EXPECT_FALSE(CheckDirectVideo(options, server.Url("/clip")));
    EXPECT_EQ(server.MediaLog("/clip").size(), before);
}

TEST(DirectVideo, CancelledCheckAsksNothing) {
    HttpTestServer server;
    server.ServeMedia("/clip", Media("video/mp4"));
    // Already set before the call, so the check ends with no result even though the server would
    // answer with a video.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(CheckDirectVideo({}, server.Url("/clip"), &cancelled));
}

} // namespace
} // namespace brelox
