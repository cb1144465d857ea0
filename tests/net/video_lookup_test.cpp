/*
 * Tests how a page address becomes a video address: DetectVideoAddress runs a CVideoLookup built
 * from Settings, a settings store and LookupEndpoints, and reports its outcome through a callback.
 * The fixture serves the primary service under /getvideo/ and the secondary under /webservice/,
 * and it records the id and url that each secondary request carries. The tests fix the order of
 * steps. A primary answer ends the detection; otherwise the secondary is asked; only when both
 * find nothing is the page address itself asked, with a HEAD request. They also check when the
 * stored client identifier is kept or replaced, and they check Base64Encode.
 */
#include "net/video_lookup.h"
#include "support/http_test_server.h"
#include "support/tinyproxy.h"

#include <gtest/gtest.h>
#include <map>

namespace brelox {
namespace {

// Keeps the client identifier in memory and counts how often it was replaced.
class MemoryStore : public ISettingsStore {
public:
    bool Contains(const std::string& key) const override { return values.contains(key); }
    // Integers are neither stored nor read back: every ReadInt returns its fallback, and WriteInt
    // drops the value.
    int ReadInt(const std::string&, int fallback) const override { return fallback; }
    std::string ReadText(const std::string& key, const std::string& fallback) const override {
        const auto found = values.find(key);
        return found == values.end() ? fallback : found->second;
    }
    void WriteInt(const std::string&, int) override {}
    void WriteText(const std::string& key, const std::string& value) override {
        values[key] = value;
        // Counted on every call, even when the value does not change; tests compare this count
        // with the number of identifiers the lookup stored.
        ++writes;
    }
    std::map<std::string, std::string> values;
    int writes = 0;
};

std::string Xml(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n" + body;
}

// One local server plays both lookup services.
class VideoLookupTest : public ::testing::Test {
protected:
    // Every test starts with the identifier "111" stored under "ID", so the first secondary
    // request can be checked for it.
    void SetUp() override { store.values["ID"] = "111"; }

    void Primary(const std::string& reply) { server.ServeFile("/getvideo/", reply); }
    // Each secondary request appends its id and url parameters before the reply is sent, so the
    // size of either vector counts secondary attempts.
    void Secondary(const std::string& reply) {
        server.Route("/webservice/",
                     [this, reply](const httplib::Request& request, httplib::Response& response) {
                         secondaryIds.push_back(request.get_param_value("id"));
                         secondaryUrls.push_back(request.get_param_value("url"));
                         response.set_content(reply, "text/xml");
                     });
    }
    bool Detect(std::string& video) {
        // A fresh lookup is built on each call, so only the store, settings, endpoints and server
        // carry over between detections within one test.
        CVideoLookup lookup(settings, store, endpoints);
        DetectionRequest request{page, {}, {}};
        // Kept optional so that a callback that never runs is told apart from a reported false;
        // value_or(false) then counts it as nothing found.
        std::optional<bool> reported;
        DetectVideoAddress(request, lookup, [&](bool found) { reported = found; });
        EXPECT_TRUE(reported.has_value()) << "the outcome is always reported";
        video = request.videoAddress;
        fileName = request.fileName;
        return reported.value_or(false);
    }

    // Declared before page and endpoints, whose initializers call server.Url; members are built in
    // declaration order, so moving this below them would use an unbuilt server.
    testing::HttpTestServer server;
    // On the same server, which knows no such page: when both services find nothing, asking the
    // address itself finds nothing either.
    std::string page = server.Url("/watch?v=42");
    // Both services share the server's base address and differ only by the path each one appends.
    LookupEndpoints endpoints{server.Url(""), server.Url("")};
    Settings settings;
    MemoryStore store;
    std::vector<std::string> secondaryIds;
    std::vector<std::string> secondaryUrls;
    std::string fileName;
};

TEST_F(VideoLookupTest, PrimaryAnswerEndsTheDetectionAtOnce) {
    std::string postedUrl;
    std::string method;
    // The reply is padded with a 5000-character comment so that it cannot arrive in one read, and
    // its &amp; must come back as a plain &. The secondary is ready with another answer but must
    // never be contacted.
    server.Route("/getvideo/", [&](const httplib::Request& request, httplib::Response& response) {
        postedUrl = request.get_param_value("video_url");
        method = request.method;
        // Longer than one read of the reply.
        response.set_content(Xml("<r><!--" + std::string(5000, '-') +
                                 "--><video_url>"
                                 "http://cdn.example/v.flv?a=1&amp;b=2</video_url></r>"),
                             "text/xml");
    });
    Secondary(Xml("<r><site><url>http://other.example/v.flv</url></site></r>"));
    std::string video;
    ASSERT_TRUE(Detect(video));
    EXPECT_EQ(video, "http://cdn.example/v.flv?a=1&b=2");
    EXPECT_EQ(method, "POST");
    // The primary receives the page address Base64-encoded in the video_url field of a POST.
    EXPECT_EQ(postedUrl, Base64Encode(page));
    EXPECT_EQ(server.RequestCount("/webservice/"), 0);
}

TEST_F(VideoLookupTest, PrimaryWithoutAnswerLeadsToTheSecondary) {
    // Five replies with no usable answer: the word false, a root with a sibling, no video_url
    // element, an empty one, and text that is not XML.
    const std::vector<std::string> primaryReplies = {
        Xml("<r><video_url>false</video_url></r>"),
        Xml("<r><video_url>http://a.example/1</video_url></r><r2/>"),
        Xml("<r><other>http://a.example/1</other></r>"),
        Xml("<r><video_url></video_url></r>"),
        "not xml at all",
    };
    Secondary(Xml("<reply><site><name>x</name><url><![CDATA[http://b.example/v.mp4]]></url>"
                  "</site></reply>"));
    for (const auto& reply : primaryReplies) {
        Primary(reply);
        std::string video;
        EXPECT_TRUE(Detect(video)) << reply;
        EXPECT_EQ(video, "http://b.example/v.mp4") << reply;
    }
    // One secondary request per detection, because its answer ends each round after a single
    // attempt.
    ASSERT_EQ(secondaryIds.size(), primaryReplies.size());
    EXPECT_EQ(secondaryIds.front(), "111");
    EXPECT_EQ(secondaryUrls.front(), Base64Encode(page));
    EXPECT_EQ(store.writes, 0) << "an answer keeps the identifier";
}

// Trimmed, an answer must be an absolute http or https address; anything else is no answer from
// either service.
TEST_F(VideoLookupTest, AnswerThatIsNoWebAddressFindsNothing) {
    // Each answer, once trimmed, is empty, is not http or https, or has nothing after the scheme.
    const std::vector<std::string> answers = {"   ",
                                              "\n\t \r\n",
                                              "false",
                                              " /videos/v.flv ",
                                              "v.flv",
                                              "ftp://a.example/v.flv",
                                              "file:///etc/passwd",
                                              "http://",
                                              "javascript:alert(1)",
                                              "rtmp://a.example/live"};
    for (const auto& answer : answers) {
        Primary(Xml("<r><video_url>" + answer + "</video_url></r>"));
        // Both services give the same answer, so a failed detection shows that neither service
        // took it.
        Secondary(Xml("<r><site><url>" + answer + "</url></site></r>"));
        std::string video;
        EXPECT_FALSE(Detect(video)) << "[" << answer << "] taken as " << video;
        EXPECT_TRUE(video.empty()) << "[" << answer << "]";
    }
}

TEST_F(VideoLookupTest, AnswerIsTrimmed) {
    // HTTPS in capitals still counts, and the newline, spaces and tab around the address are cut.
    Primary(Xml("<r><video_url>\n  HTTPS://cdn.example/v.flv \t</video_url></r>"));
    std::string video;
    ASSERT_TRUE(Detect(video));
    EXPECT_EQ(video, "HTTPS://cdn.example/v.flv");

    // video still holds the first result, so the check below needs Detect to overwrite it.
    Primary(Xml("<r><video_url>false</video_url></r>"));
    Secondary(Xml("<r><site><url>  http://b.example/v.mp4\n</url></site></r>"));
    ASSERT_TRUE(Detect(video));
    EXPECT_EQ(video, "http://b.example/v.mp4");
}

TEST_F(VideoLookupTest, ThreeSecondaryRepliesWithoutAddressStoreThreeNewIdentifiers) {
    Primary(Xml("<r><video_url>false</video_url></r>"));
    Secondary(Xml("<r><site><url>none</url></site></r>"));
    std::string video;
    EXPECT_FALSE(Detect(video));
    EXPECT_TRUE(video.empty());
    // The first of the three secondary requests carries "111". Each reply without an address leads
    // to one stored identifier, three writes in all, and the second request carries an identifier
    // made only of digits.
    ASSERT_EQ(secondaryIds.size(), 3u);
    EXPECT_EQ(secondaryIds[0], "111");
    EXPECT_EQ(store.writes, 3);
    EXPECT_NE(store.values["ID"], "111");
    EXPECT_EQ(secondaryIds[1].find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(VideoLookupTest, NetworkFailureKeepsTheIdentifier) {
    // Nothing listens on a free loopback port, so every connection fails, and that must leave the
    // stored identifier untouched.
    endpoints.primary = endpoints.secondary =
        "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    std::string video;
    EXPECT_FALSE(Detect(video));
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(store.values["ID"], "111");
}

TEST_F(VideoLookupTest, AbsentIdentifierIsSentAsTheServicesDefault) {
    // With no "ID" entry, the secondary receives kLookupDefaultClientId.
    store.values.clear();
    Primary(Xml("<r><video_url>false</video_url></r>"));
    Secondary(Xml("<r><site><url>http://b.example/v</url></site></r>"));
    std::string video;
    EXPECT_TRUE(Detect(video));
    ASSERT_EQ(secondaryIds.size(), 1u);
    EXPECT_EQ(secondaryIds[0], kLookupDefaultClientId);
}

TEST_F(VideoLookupTest, ProxyRefusingCredentialsEndsTheSecondaryAfterOneAttempt) {
    // The proxy accepts one user name and password; the test is skipped where the proxy cannot
    // run.
    testing::Tinyproxy proxy("alice", "s3cret");
    if (!proxy.Available()) {
        GTEST_SKIP() << proxy.Missing();
    }
    settings.proxy.useProxy = true;
    settings.proxy.proxyAddress = proxy.Address();
    settings.proxy.needPassword = true;
    settings.proxy.proxyUser = "alice";
    // The right user name with another password, so the proxy refuses the request.
    settings.proxy.proxyPassword = "wrong";
    Primary(Xml("<r><video_url>http://a.example/1</video_url></r>"));
    Secondary(Xml("<r><site><url>http://b.example/v</url></site></r>"));
    CVideoLookup lookup(settings, store, endpoints);
    std::string video;
    // Both queries are called directly, not through DetectVideoAddress, so the page address itself
    // is never asked.
    EXPECT_FALSE(lookup.QueryPrimaryLookup(page, video));
    // Log entries before this point belong to the primary query and are left out of the count.
    const std::size_t logBefore = proxy.Log().size();
    EXPECT_FALSE(lookup.QuerySecondaryLookup(page, video));
    EXPECT_EQ(store.writes, 0);
    // Neither service's path reaches the server, so every refused request stopped at the proxy.
    EXPECT_EQ(server.RequestCount("/getvideo/") + server.RequestCount("/webservice/"), 0);
    // One attempt is two requests at the proxy: without credentials, then with them.
    const std::string log = proxy.Log().substr(logBefore);
    std::size_t requests = 0;
    // Counts each occurrence of the secondary path in the part of the proxy log written after
    // logBefore.
    for (auto at = log.find("/webservice/"); at != std::string::npos;
         at = log.find("/webservice/", at + 1)) {
        ++requests;
    }
    EXPECT_GE(requests, 1u) << log;
    EXPECT_LE(requests, 2u) << "more than one attempt:\n" << log;
}

TEST_F(VideoLookupTest, AddressItselfIsAskedOnlyWhenBothServicesFoundNothing) {
    // The page itself serves 1000 bytes whose Content-Disposition names a file, while neither
    // service has an answer.
    testing::MediaRoute file;
    file.length = 1000;
    file.contentType = "application/octet-stream";
    file.contentDisposition = "attachment; filename=\"Holiday.flv\"";
    Primary(Xml("<r><video_url>false</video_url></r>"));
    Secondary(Xml("<r><site><url>none</url></site></r>"));
    // Reassigning page works because Detect reads it at each call.
    page = server.Url("/watch/clip.flv");
    server.ServeMedia("/watch/clip.flv", file);
    std::string video;
    ASSERT_TRUE(Detect(video));
    EXPECT_EQ(video, page);
    // The name comes from the Content-Disposition of the only request to the page, a HEAD.
    EXPECT_EQ(fileName, "Holiday.flv");
    EXPECT_EQ(secondaryIds.size(), 3u);
    const auto log = server.MediaLog("/watch/clip.flv");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "HEAD");

    // Once the primary answers, the page is not asked again, so its media log stays at one
    // request.
    Primary(Xml("<r><video_url>http://cdn.example/v.flv</video_url></r>"));
    ASSERT_TRUE(Detect(video));
    EXPECT_EQ(video, "http://cdn.example/v.flv");
    EXPECT_EQ(server.MediaLog("/watch/clip.flv").size(), 1u) << "the service's answer is taken";
}

TEST(Base64, EncodesWithoutPadding) {
    // Standard Base64 alphabet without '=' padding. For example, "f" gives "Zg", and the three
    // high bytes give "//79" using '/'. A string built with an explicit length keeps its NUL byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {std::string("\0\x01", 2), "AAE"},
    };
    for (const auto& [bytes, encoded] : cases) {
        EXPECT_EQ(Base64Encode(bytes), encoded) << bytes;
    }
    // Without padding the length is ceil(4n/3): 10 bytes give 14 characters and 9 bytes give 12.
    EXPECT_EQ(Base64Encode("0123456789").size(), 14u);
    EXPECT_EQ(Base64Encode("012345678").size(), 12u);
}

} // namespace
} // namespace brelox
