/*
 * Checks how a download's file name is chosen. DownloadFileName takes the last path segment of an
 * address and percent-decodes it. It replaces each unsafe or invalid UTF-8 byte with "_", trims
 * dots and spaces, caps the result at kMaxDownloadNameBytes and falls back to "video". A name
 * given by the server comes first when anything of it survives. UniqueDownloadPath is driven by a
 * callback over a set of taken paths, to show how it numbers a name until it is free.
 */
#include "run/download_file_name.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace brelox {
namespace {

struct NameCase {
    const char* what;
    std::string address;
    std::string name;
};

// Makes a failing row print as its label and address instead of gtest's raw dump of the struct.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.what << " \"" << c.address << '"';
}

class DownloadFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadFileNameTest, LastSegmentDecodedAndSafe) {
    const std::string name = DownloadFileName(GetParam().address);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_LE(name.size(), kMaxDownloadNameBytes);
}

// 300 stem bytes are far past the limit, so the cut must keep ".mp4" and leave
// kMaxDownloadNameBytes - 4 stem bytes.
const std::string kLongStem(300, 'a');
const std::string kCyrillic = "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xBF"; // "клип"

// Traced examples: "%20.clip.flv.%20" decodes to " .clip.flv. " and loses its outer spaces and
// dots. In "100%25%zz%4.flv" only %25 is a whole escape, so it alone becomes "%". Each byte of the
// overlong "%C0%AF" becomes "_". A segment that ends up ".", ".." or empty gives "video".
INSTANTIATE_TEST_SUITE_P(
    Addresses, DownloadFileNameTest,
    ::testing::Values(
        NameCase{"plain", "http://cdn.example/v/clip.flv", "clip.flv"},
        NameCase{"query and fragment dropped", "http://cdn.example/v/clip.flv?a=1&b=/x.mp4#f",
                 "clip.flv"},
        NameCase{"decoded", "http://cdn.example/my%20holiday%21.mp4", "my holiday!.mp4"},
        NameCase{"decoded UTF-8", "http://cdn.example/%D0%BA%D0%BB%D0%B8%D0%BF.flv",
                 kCyrillic + ".flv"},
        NameCase{"encoded slash", "http://cdn.example/a%2Fb%2F..%2Fc.flv", "a_b_.._c.flv"},
        NameCase{"encoded NUL and controls", "http://cdn.example/a%00b%0D%0A%1Bc%7F.flv",
                 "a_b___c_.flv"},
        NameCase{"characters other systems refuse",
                 "http://cdn.example/a%3Ab%2A%3F%22%3C%3E%7C%5C.flv", "a_b_______.flv"},
        NameCase{"invalid UTF-8", "http://cdn.example/a%FF%C3.flv", "a__.flv"},
        NameCase{"overlong UTF-8", "http://cdn.example/%C0%AF.flv", "__.flv"},
        NameCase{"broken escape kept", "http://cdn.example/100%25%zz%4.flv", "100%%zz%4.flv"},
        NameCase{"dot", "http://cdn.example/a/./", "video"},
        NameCase{"encoded dot dot", "http://cdn.example/a/%2E%2E", "video"},
        NameCase{"dots and spaces trimmed", "http://cdn.example/%20.clip.flv.%20", "clip.flv"},
        NameCase{"no path", "http://cdn.example", "video"},
        NameCase{"ends in slash", "http://cdn.example/videos/", "video"},
        NameCase{"not an address", "clip.flv", "video"}, NameCase{"empty", "", "video"},
        NameCase{"long name keeps its extension", "http://cdn.example/" + kLongStem + ".mp4",
                 std::string(kMaxDownloadNameBytes - 4, 'a') + ".mp4"},
        NameCase{"long name cut between characters",
                 "http://cdn.example/a%D0%BA" +
                     [] {
                         // 150 encoded two-byte characters after "a" make 301 bytes once decoded.
                         std::string many;
                         for (int i = 0; i < 150; ++i) {
                             many += "%D0%BA";
                         }
                         return many;
                     }(),
                 "a" +
                     [] {
                         // 1 + 2 × 99 = 199 bytes are kept: the cut lands between characters,
                         // never inside a two-byte sequence.
                         std::string many;
                         for (int i = 0; i < 99; ++i) {
                             many += "\xD0\xBA";
                         }
                         return many;
                     }()}));

// The server's own name comes first, made safe the same way but never percent-decoded; when
// nothing usable is left of it, the address names the file.
TEST(ServerDownloadName, ComesFirstWhenUsable) {
    // The query is dropped, so this address alone yields "get", the fallback for the last two
    // rows.
    const std::string address = "http://cdn.example/get?id=5";
    // "../../etc/passwd" becomes ".._.._etc_passwd" once its slashes are replaced, and losing its
    // leading dots leaves "_.._etc_passwd".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Holiday 2026.mp4", "Holiday 2026.mp4"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"C:\\Windows\\clip.avi", "C__Windows_clip.avi"},
        {"a%20b.flv", "a%20b.flv"},
        {"line\r\nbreak.mp4", "line__break.mp4"},
        {" .. ", "get"},
        {"", "get"},
    };
    for (const auto& [given, name] : cases) {
        EXPECT_EQ(DownloadFileName(address, given), name) << given;
    }
    EXPECT_EQ(DownloadFileName("http://cdn.example/", std::string(300, 'x') + ".mp4").size(),
              kMaxDownloadNameBytes);
}

TEST(UniqueDownloadPathTest, NumbersBeforeTheExtensionUntilFree) {
    struct Case {
        std::string name;
        std::set<std::string> taken;
        std::string expected;
    };
    // The number goes before the last extension only, as in "a.tar (2).gz", and counting starts at
    // 2. A free plain name wins even when a numbered one is taken.
    const Case cases[] = {
        {"clip.flv", {}, "/d/clip.flv"},
        {"clip.flv", {"/d/clip.flv"}, "/d/clip (2).flv"},
        {"clip.flv", {"/d/clip.flv", "/d/clip (2).flv"}, "/d/clip (3).flv"},
        {"clip.flv", {"/d/clip (2).flv"}, "/d/clip.flv"},
        {"video", {"/d/video", "/d/video (2)"}, "/d/video (3)"},
        {"a.tar.gz", {"/d/a.tar.gz"}, "/d/a.tar (2).gz"},
        {"clip.flv", {"/d/clip.flv", "/d/clip.flv (2)"}, "/d/clip (2).flv"},
    };
    // The table is written with '/'; the system joins with its own separator.
    const auto native = [](const std::string& path) {
        // make_preferred turns '/' into the system's separator, so both sides of each comparison
        // are spelled alike.
        return std::filesystem::path(path).make_preferred().string();
    };
    for (const Case& c : cases) {
        const std::string path =
            UniqueDownloadPath("/d", c.name, [&](const std::string& candidate) {
                return std::any_of(c.taken.begin(), c.taken.end(), [&](const std::string& taken) {
                    return native(taken) == native(candidate);
                });
            });
        EXPECT_EQ(native(path), native(c.expected)) << c.name;
    }
}

} // namespace
} // namespace brelox
