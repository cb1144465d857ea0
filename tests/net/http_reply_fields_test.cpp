/*
 * Table-driven tests of the helpers that read HTTP reply headers. They cover taking a file name
 * from Content-Disposition, parsing Content-Range into first, last and an optional complete
 * length, and normalising a media type. They also cover picking a download validator from ETag and
 * Last-Modified, and collecting raw header lines into an HttpReplyHead whose Field lookup ignores
 * case. Each case passes its input to the streamed failure message, so a failing row names itself.
 */
#include "net/http_reply_fields.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

// Quoted names keep escaped quotes and semicolons, and parameter names match regardless of case.
// ISO-8859-1 names come out as UTF-8. A path such as ../../etc/passwd is returned unchanged. With
// no filename parameter the result is an empty string.
TEST(HttpReplyFields, DispositionFileName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"attachment; filename=\"clip.mp4\"", "clip.mp4"},
        {"attachment; filename=clip.mp4", "clip.mp4"},
        {"inline;filename=\"a \\\"b\\\"; c.flv\"", "a \"b\"; c.flv"},
        {"attachment; FileName=\"x.avi\"; size=10", "x.avi"},
        // The extended form wins wherever it stands, and is decoded.
        {"attachment; filename=\"fallback.mp4\"; filename*=UTF-8''%D0%BA%D0%BB%D0%B8%D0%BF.mp4",
         "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF.mp4"},
        {"attachment; filename*=utf-8'en'my%20clip.mp4; filename=other.mp4", "my clip.mp4"},
        {"attachment; filename*=ISO-8859-1''caf%E9.mp4", "caf\xC3\xA9.mp4"},
        // An extended name in a character set it cannot read falls back to the plain one.
        {"attachment; filename*=KOI8-R''%CB.mp4; filename=plain.mp4", "plain.mp4"},
        {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
        {"attachment", ""},
        {"", ""},
        {"attachment; name=\"field\"", ""},
    };
    for (const auto& [field, name] : cases) {
        EXPECT_EQ(DispositionFileName(field), name) << field;
    }
}

TEST(HttpReplyFields, ContentRange) {
    struct Case {
        std::string field;
        bool valid;
        std::uint64_t first, last;
        std::optional<std::uint64_t> complete;
    };
    // In invalid rows the first, last and complete fields are placeholders that are never
    // compared.
    const std::vector<Case> cases{
        {"bytes 100-199/200", true, 100, 199, 200},
        {"bytes 0-0/52428800", true, 0, 0, 52428800},
        {"bytes 5-9/*", true, 5, 9, std::nullopt},
        {" bytes 26214400-52428799/52428800 ", true, 26214400, 52428799, 52428800},
        {"bytes */200", false, 0, 0, {}},
        {"bytes 10-5/200", false, 0, 0, {}},
        {"bytes 100-200/200", false, 0, 0, {}},
        {"items 0-1/2", false, 0, 0, {}},
        {"bytes -5-9/10", false, 0, 0, {}},
        {"bytes 1-2/x", false, 0, 0, {}},
        {"", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const auto range = ParseContentRange(c.field);
        ASSERT_EQ(range.has_value(), c.valid) << c.field;
        if (range) {
            EXPECT_EQ(range->first, c.first) << c.field;
            EXPECT_EQ(range->last, c.last) << c.field;
            EXPECT_EQ(range->completeLength, c.complete) << c.field;
        }
    }
}

TEST(HttpReplyFields, MediaTypeAndValidator) {
    // The result is lower-cased, with parameters and surrounding spaces dropped.
    EXPECT_EQ(MediaType("Video/MP4; codecs=\"avc1\""), "video/mp4");
    EXPECT_EQ(MediaType("  text/html  "), "text/html");
    EXPECT_EQ(MediaType(""), "");

    const auto head = [](std::vector<std::pair<std::string, std::string>> fields) {
        HttpReplyHead reply;
        reply.fields = std::move(fields);
        return reply;
    };
    const std::string date = "Sun, 13 Dec 2026 07:00:00 GMT";
    // Field names match regardless of case. A strong ETag wins, and the date is then left empty.
    EXPECT_EQ(ValidatorOf(head({{"etag", "\"v1\""}, {"Last-Modified", date}})),
              (DownloadValidator{"\"v1\"", ""}));
    // A weak tag may name other bytes: the date is taken, or nothing.
    EXPECT_EQ(ValidatorOf(head({{"ETag", "W/\"v1\""}, {"Last-Modified", date}})),
              (DownloadValidator{"", date}));
    // A weak tag alone yields an empty validator.
    EXPECT_TRUE(ValidatorOf(head({{"ETag", "W/\"v1\""}})).Empty());
    EXPECT_TRUE(ValidatorOf(head({})).Empty());
}

// The status line is not stored, even though it contains a colon. Lines with an empty name, a
// blank line and a name containing a space are dropped, which leaves two fields. Values are
// trimmed, and an empty value is kept. Field returns an empty string both for an empty value and
// for a missing name.
TEST(HttpReplyFields, HeaderLines) {
    HttpReplyHead head;
    for (const char* line : {"HTTP/1.1 200 OK: fine\r\n", "Content-Type:  video/mp4 \r\n",
                             "X-Empty:\r\n", ": no name\r\n", "\r\n", "bad name: x\r\n"}) {
        AddHeaderLine(head, line);
    }
    ASSERT_EQ(head.fields.size(), 2u);
    EXPECT_EQ(head.Field("content-type"), "video/mp4");
    EXPECT_EQ(head.Field("X-EMPTY"), "");
    EXPECT_EQ(head.Field("Missing"), "");
}

} // namespace
} // namespace brelox
