/*
 * Tests HttpFetch against a local test server. It covers a GET whose reply is longer than one read
 * and a POST whose body, content type and agent header are checked on the server side. It also
 * covers the failures that make HttpFetch return an empty result, and cancellation through an
 * atomic flag shared with another thread. Every request is built by the Request helper.
 */
#include "net/http_fetch.h"
#include "support/http_test_server.h"
#include "support/tinyproxy.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace brelox {
namespace {

// An empty postBody makes a GET, and any non-empty body turns the request into a POST carrying
// that body.
HttpRequest Request(const std::string& url, const std::string& postBody = {}) {
    HttpRequest request;
    request.url = url;
    request.post = !postBody.empty();
    request.postBody = postBody;
    return request;
}

TEST(HttpFetch, GetAndPostReturnStatusAndWholeBody) {
    testing::HttpTestServer server;
    const std::string large = testing::PatternBytes(300 * 1000);
    server.ServeFile("/large", large);
    std::string receivedBody, receivedType, receivedAgent;
    // The handler copies what arrived into captured locals for checks after the fetch. It answers
    // 404, so the test shows that a non-200 status still yields a result with its body.
    server.Route("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        receivedBody = request.body;
        receivedType = request.get_header_value("Content-Type");
        receivedAgent = request.get_header_value("User-Agent");
        response.status = 404;
        response.set_content("no such page", "text/plain");
    });

    const auto got = HttpFetch({}, Request(server.Url("/large")));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, large) << "a reply longer than one read arrives whole";

    const auto posted = HttpFetch({}, Request(server.Url("/echo"), "video_url=aGk"));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 404);
    EXPECT_EQ(posted->body, "no such page");
    EXPECT_EQ(receivedBody, "video_url=aGk");
    EXPECT_EQ(receivedType, "application/x-www-form-urlencoded");
    EXPECT_EQ(receivedAgent, "Mozilla/4.0");
}

TEST(HttpFetch, FailuresGiveNothing) {
    testing::HttpTestServer server;
    server.ServeFile("/big", std::string(2000, 'x'));
    HttpRequest tooLong = Request(server.Url("/big"));
    // The limits bracket the 2000-byte reply: 1999 fails and 2000 succeeds, so a reply of exactly
    // maxReplyBytes is accepted.
    tooLong.maxReplyBytes = 1999;
    EXPECT_FALSE(HttpFetch({}, tooLong)) << "a reply over the limit";
    tooLong.maxReplyBytes = 2000;
    EXPECT_TRUE(HttpFetch({}, tooLong)) << "a reply of exactly the limit";
    // FreeLoopbackPort supplies a port with no server, so the connection attempt fails.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    EXPECT_FALSE(HttpFetch({}, Request(closed + "/x")));
    // A URL that is not http also gives nothing.
    EXPECT_FALSE(HttpFetch({}, Request("file:///etc/hostname")));
    server.ServeDropped("/cut", 5000, 1000);
    EXPECT_FALSE(HttpFetch({}, Request(server.Url("/cut")))) << "a reply cut short";
}

TEST(HttpFetch, CancelledRequestGivesUpWhileTheServerIsSilent) {
    if (testing::UnderWine()) {
        GTEST_SKIP() << testing::kWineStopGap;
    }
    testing::HttpTestServer server;
    server.ServeStalled("/silent", 1000, 10);
    std::atomic<bool> cancelled{false};
    HttpRequest request = Request(server.Url("/silent"));
    request.cancelled = &cancelled;
    const auto started = std::chrono::steady_clock::now();
    // This thread sets the flag after 200 ms, while the server is still sending nothing, so
    // HttpFetch must watch the flag during the wait.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled = true;
    });
    EXPECT_FALSE(HttpFetch({}, request));
    // Join before measuring. The 10-second bound is far above the 200 ms delay but well below the
    // stall limit.
    canceller.join();
    // Without the cancel it would wait out the stall limit of a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

} // namespace
} // namespace brelox
