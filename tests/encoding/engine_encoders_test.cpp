/*
 * Tests three things: reading encoder names from the engine's encoder listing, refusing a command
 * line that names an encoder or an H.263 picture size the engine cannot handle, and keeping each
 * engine path's encoder list after the first query.
 */
#include "encoding/argument_quoting.h"
#include "encoding/engine_encoders.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

TEST(EngineEncoders, ParsesTheNamesAfterTheDashedLine) {
    const std::string listing = "Encoders:\n"
                                " V..... = Video\n"
                                " A..... = Audio\n"
                                " ------\n"
                                " V..... h263                 H.263 / H.263-1996\n"
                                " V....D libx264              libx264 H.264 / AVC (codec h264)\n"
                                " A....D libmp3lame           libmp3lame MP3 (codec mp3)\n"
                                " A..... aac                  AAC (Advanced Audio Coding)\n"
                                "\n";
    // Only lines after the dashed separator are read. Each gives its second column plus any name
    // in "(codec ...)", so libx264 also brings h264 and libmp3lame also brings mp3.
    EXPECT_EQ(ParseEncoderNames(listing),
              (std::set<std::string>{"aac", "h263", "h264", "libmp3lame", "libx264", "mp3"}));
    // A listing that stops after the legend, with no dashed line, yields an empty set.
    EXPECT_TRUE(ParseEncoderNames("Encoders:\n V..... = Video\n").empty())
        << "the legend is no list";
}

TEST(EngineEncoders, RefusesWhatTheEngineCannotEncode) {
    const std::set<std::string> encoders = {"aac", "h263", "mpeg4", "libx264", "h264"};
    // An empty problem means the line is accepted. Both -acodec and -c:a are checked. H.263 sizes
    // match regardless of letter case, and a named size such as qcif, or no -s at all, passes. A
    // quoted input path that contains "-vcodec" is not read as an option.
    const struct {
        const char* line;
        const char* problem;
    } cases[] = {
        {"engine -y -i in.mp4 -acodec aac -vcodec mpeg4 out.mp4", ""},
        {"engine -y -i in.mp4 -acodec amr_nb -vcodec h263 -s 176x144 out.3gp",
         "the engine has no encoder \"amr_nb\""},
        {"engine -y -i in.mp4 -c:a amr_wb out.3gp", "the engine has no encoder \"amr_wb\""},
        {"engine -y -i in.mp4 -vcodec h263 -s 320x240 out.3gp",
         "H.263 takes only the picture sizes 128x96, 176x144, 352x288, 704x576 and 1408x1152, "
         "not 320x240"},
        {"engine -y -i in.mp4 -vcodec h263 -s 352x288 out.3gp", ""},
        {"engine -y -i in.mp4 -vcodec h263 out.3gp", ""},
        {"engine -y -i in.mp4 -vcodec h263 -s 176X144 out.3gp", ""},
        {"engine -y -i in.mp4 -vcodec h263 -s qcif out.3gp", ""},
        {"engine -y -i in.mp4 -c copy out.mp4", ""},
        {"engine -y -i in.mp4 -target pal-dvd out.mpg", ""},
        {"engine -y -i \"-vcodec x.mp4\" out.mp4", ""},
    };
    for (const auto& c : cases) {
        // The line is split first, so quoting is honoured before any option is looked at.
        EXPECT_EQ(CheckEngineCanEncode(SplitCommandLine(c.line), encoders), c.problem) << c.line;
    }
}

TEST(EngineEncoders, AsksTheRealEngineOnceAndKeepsTheList) {
    CEngineEncoders encoders;
    // For runs the engine at that path. A second call for the same path returns the same pointer
    // without asking again, and a path that cannot be run gives nullptr.
    const auto* names = encoders.For(testing::kEnginePath, nullptr);
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->contains("mpeg4"));
    EXPECT_TRUE(names->contains("aac"));
    EXPECT_EQ(encoders.For(testing::kEnginePath, nullptr), names) << "kept, not asked again";
    EXPECT_EQ(encoders.For("/nonexistent/engine", nullptr), nullptr);
}

} // namespace
} // namespace brelox
