/*
 * Runs CFfmpegProgressParser over FFmpeg stderr transcripts and checks what it reads: the input
 * duration, the newest progress line that a carriage return or line feed completes, its number
 * helpers, the engine's last messages, and Reset. The parser keeps state across Feed calls, so a
 * test can split a transcript into chunks. Partial lines, the first duration seen and which
 * section of the transcript it is in all carry over from one chunk to the next until Reset clears
 * them. Each test builds its own parser.
 */
#include "encoding/ffmpeg_progress_parser.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

// One transcript, given as the chunks in which it arrives, with the expected whole-second duration
// and newest progress time.
struct ParseCase {
    const char* name;
    std::vector<std::string> chunks;
    // Expected DurationSeconds; 0 where no usable duration line was read, as with "Duration: N/A".
    std::uint32_t duration;
    // The time of the newest progress line of the last chunk: -1 none, -2 "not known".
    long long time;
};

class ProgressParser : public ::testing::TestWithParam<ParseCase> {};

// Only the value returned by the last Feed is kept. A final chunk that completes no progress line
// therefore yields nullopt and a time of -1, even if an earlier chunk had progress.
TEST_P(ProgressParser, ReadsDurationAndNewestProgressLine) {
    CFfmpegProgressParser parser;
    std::optional<CFfmpegProgressParser::Progress> progress;
    for (const auto& chunk : GetParam().chunks) {
        progress = parser.Feed(chunk);
    }
    EXPECT_EQ(parser.DurationSeconds(), GetParam().duration);
    long long time = -1;
    if (progress) {
        // A progress line whose time is "N/A" still yields a Progress, but with no timeSeconds; -2
        // keeps that case apart from having no progress at all.
        time = progress->timeSeconds ? static_cast<long long>(*progress->timeSeconds) : -2;
    }
    EXPECT_EQ(time, GetParam().time);
}

// Worked cases: ClockForm reads 01:02:03.99 as 3600+120+3 = 3723 seconds with the fraction
// dropped, and 00:01:21.32 as 81. NewestOfSeveralLines yields 2 because the trailing
// "time=00:00:03" has no line end yet. FinalLineEndsWithLineFeed reads 1.06 as 1 from a line ended
// by '\n'. NegativeStartTime clamps -1.5 to 0. The split cases show that partial words and numbers
// are buffered until the next chunk completes them.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, ProgressParser,
    ::testing::Values(
        ParseCase{"SecondsForm",
                  {"  Duration: 00:01:40.52, start: 0.000000\nframe=  10 size=  256kB "
                   "time=50.00 bitrate= 100.0kbits/s\r"},
                  100,
                  50},
        ParseCase{"ClockForm",
                  {"  Duration: 01:02:03.99, start\nframe= 1 size= 1KiB time=00:01:21.32 "
                   "bitrate=1\r"},
                  3723,
                  81},
        ParseCase{"TimeNotKnown",
                  {"  Duration: 00:00:10.00\nsize=N/A time=N/A bitrate=N/A speed=N/A\r"},
                  10,
                  -2},
        ParseCase{"DurationNotKnown",
                  {"  Duration: N/A, start: 0\nframe= 1 time=00:00:01.00 bitrate=1\r"},
                  0,
                  1},
        ParseCase{"NoLineEndChangesNothing", {"  Duration: 00:00:10.00\ntime=00:00:05.00"}, 10, -1},
        ParseCase{"OnlyLeadingCarriageReturn", {"\rtime=00:00:05.00 bitrate=1"}, 0, -1},
        ParseCase{"NewestOfSeveralLines",
                  {"  Duration: 00:00:10.00\ntime=00:00:01.00\rtime=00:00:02.00\rtime=00:00:03"},
                  10,
                  2},
        // A fast run: the final progress line ends with a line feed and a summary follows.
        ParseCase{"FinalLineEndsWithLineFeed",
                  {"  Duration: 00:00:01.00, start: 0.000000, bitrate: 300 kb/s\n"
                   "frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.04 bitrate=   "
                   "7.6kbits/s speed=12.1x    \r"
                   "frame=   17 fps=0.0 q=2.0 Lsize=      36kB time=00:00:01.06 bitrate= "
                   "279.2kbits/s dup=0 drop=8 speed=53.4x    \n"
                   "video:32kB audio:2kB subtitle:0kB other streams:0kB global headers:0kB\n"},
                  1,
                  1},
        ParseCase{"DurationSplitAcrossChunks",
                  {"Input #0, mov\n  Dura", "tion: 00:00:20.00, start: 0\ntime=00:00:10.00\r"},
                  20,
                  10},
        ParseCase{"ProgressLineSplitAcrossChunks",
                  {"  Duration: 00:00:20.00\ntime=00:00:0", "7.00 bitrate=1\r"},
                  20,
                  7},
        ParseCase{"NegativeStartTime", {"  Duration: 00:00:20.00\ntime=-00:00:01.50\r"}, 20, 0},
        ParseCase{"FirstDurationWins",
                  {"  Duration: 00:00:20.00\n  Duration: 00:00:40.00\ntime=1\r"},
                  20,
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Size accepts a KiB suffix as its leading number, 512, and the bitrate 1048.6 truncates to 1048.
TEST(ProgressParser, ReadsEveryFieldOfTheNewestLine) {
    CFfmpegProgressParser parser;
    const auto progress = parser.Feed("  Duration: 00:00:09.00\nframe=  120 fps=30 q=2.0 "
                                      "size=     512KiB time=00:00:04.00 bitrate= 1048.6kbits/s\r");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->frame, 120);
    EXPECT_EQ(progress->sizeKB, 512);
    EXPECT_EQ(progress->timeSeconds, 4u);
    EXPECT_EQ(progress->bitrateKbps, 1048);
}

// ParseInteger skips leading spaces, takes an optional sign and stops at the first non-digit. Text
// with no digits, such as "N/A" or "", gives 0.
TEST(ProgressParser, NumbersReadAsTheirLeadingInteger) {
    const std::vector<std::pair<std::string, std::int64_t>> integers = {
        {"  42kB", 42}, {"-7", -7}, {"+3", 3}, {"N/A", 0}, {"", 0}};
    for (const auto& [text, value] : integers) {
        EXPECT_EQ(CFfmpegProgressParser::ParseInteger(text), value) << text;
    }
    // A value past the int64 range must not wrap to a negative number; the check asks only that it
    // stays positive.
    EXPECT_GT(CFfmpegProgressParser::ParseInteger("99999999999999999999999"), 0) << "saturates";
    // ParseSeconds takes plain seconds or HH:MM:SS and drops the fraction: 10:00:00.00 gives
    // 10*3600 = 36000. A negative time clamps to 0, while "N/A" and empty text give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> seconds = {
        {"81.32", 81},         {"00:01:21.32", 81}, {"10:00:00.00", 36000}, {" 5", 5},
        {"N/A", std::nullopt}, {"", std::nullopt},  {"-00:00:03.00", 0}};
    for (const auto& [text, value] : seconds) {
        EXPECT_EQ(CFfmpegProgressParser::ParseSeconds(text), value) << text;
    }
    // The fraction is read as a decimal, not as a count of digits: ".5" is 500 ms, ".52" is 520,
    // and "2.1239" keeps three places, giving 2123.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> milliseconds = {
        {"81.32", 81'320}, {"00:00:00.52", 520},  {"00:00:01.5", 1500},
        {"2.1239", 2123},  {"N/A", std::nullopt}, {"-00:00:00.02", 0}};
    for (const auto& [text, value] : milliseconds) {
        EXPECT_EQ(CFfmpegProgressParser::ParseMilliseconds(text), value) << text;
    }
}

// Only FFmpeg's own indented line of the input counts, with its fraction.
TEST(ProgressParser, DurationIsTheInputsOwnLine) {
    // Only an indented "  Duration:" inside an Input section counts. A file name that contains
    // "Duration:", an unindented error line, a deeper-indented metadata comment, an Output
    // section's duration and "N/A" all give 0. 01:00:00.5 gives 3,600,000 + 500 = 3,600,500 ms.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"Input #0, mov,mp4, from 'Duration: 99999.mp4':\n  Duration: 00:00:03.00, start: 0\n",
         3000},
        {"Duration: 99999.mp4: No such file or directory\n", 0},
        {"Input #0, mov, from 'a\n  Metadata:\n    comment         : Duration: 77\n", 0},
        {"Input #0, mov, from 'a.mp4':\n  Duration: 00:00:00.52, start: 0.000000\n", 520},
        {"Input #0, h264, from 'raw.h264':\n  Duration: N/A, bitrate: N/A\n", 0},
        {"Output #0, mp4, to 'b.mp4':\n  Duration: 00:00:05.00\n", 0},
        {"  Duration: 01:00:00.5, start: 0\n", 3'600'500},
    };
    for (const auto& [transcript, ms] : cases) {
        CFfmpegProgressParser parser;
        parser.Feed(transcript);
        EXPECT_EQ(parser.DurationMs(), ms) << transcript;
        // DurationSeconds is DurationMs truncated, so 520 ms gives 0 seconds.
        EXPECT_EQ(parser.DurationSeconds(), ms / 1000) << transcript;
    }
}

// The engine's last words before it failed: its own messages after the newest progress line.
TEST(ProgressParser, LastMessagesAreTheEnginesOwnAfterItsProgress) {
    // Banner, input, stream and mapping lines do not count, and neither do progress lines, the
    // "video:1kB audio:1kB" summary or the keyboard prompt. A "\r\n" ending becomes "\n". Of four
    // plain lines, the last three are kept. Nothing after the newest progress line yields "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ffmpeg version 5.1\n  built with gcc\nInput #0, mov, from 'a.mp4':\n"
         "  Duration: 00:00:03.00\n    Stream #0:0: Video: h264\nStream mapping:\n"
         "  Stream #0:0 -> #0:0 (h264 (native) -> ? (amr_nb))\nUnknown encoder 'amr_nb'\n",
         "Unknown encoder 'amr_nb'"},
        {"Output #0, 3gp, to 'b.3gp':\n[h263 @ 0x55] The specified picture size of 320x240 is "
         "not valid for the H.263 codec.\r\nError initializing output stream 0:0 -- Error while "
         "opening encoder\n",
         "[h263 @ 0x55] The specified picture size of 320x240 is not valid for the H.263 codec.\n"
         "Error initializing output stream 0:0 -- Error while opening encoder"},
        {"first\nsecond\nthird\nfourth\n", "second\nthird\nfourth"},
        {"Old warning\nframe=  10 size= 1kB time=00:00:01.00 bitrate=1\r", ""},
        {"frame=  10 size= 1kB time=00:00:01.00 bitrate=1\rav_interleaved_write_frame(): No "
         "space left on device\nvideo:1kB audio:1kB\nConversion failed!\n",
         "av_interleaved_write_frame(): No space left on device\nConversion failed!"},
        {"Press [q] to stop, [?] for help\n", ""},
    };
    for (const auto& [transcript, messages] : cases) {
        CFfmpegProgressParser parser;
        parser.Feed(transcript);
        EXPECT_EQ(parser.LastMessages(), messages) << transcript;
    }
}

TEST(ProgressParser, ResetForgetsDurationAndUnfinishedLine) {
    CFfmpegProgressParser parser;
    // The progress line is left unfinished, so Reset must also drop the buffered "time=00:00:0";
    // otherwise "5.00\r" would complete it.
    parser.Feed("  Duration: 00:00:10.00\ntime=00:00:0");
    parser.Reset();
    EXPECT_EQ(parser.DurationSeconds(), 0u);
    EXPECT_FALSE(parser.Feed("5.00\r"));
}

// One parser serves every task of a run: after a whole run and a reset, the next run's own
// input duration is read, not skipped as if it stood in the first run's output section.
TEST(ProgressParser, ResetReadsTheNextRunsOwnDuration) {
    CFfmpegProgressParser parser;
    // The Output section's 7-second duration is ignored and the input's 10 is kept. The run ends
    // inside that Output section.
    parser.Feed("Input #0, mov,mp4, from 'one.mp4':\n  Duration: 00:00:10.00, start: 0.0\n"
                "Output #0, mp4, to 'one out.mp4':\n  Duration: 00:00:07.00\n"
                "frame=  10 size=  1kB time=00:00:05.00 bitrate=1\rConversion failed!\n");
    ASSERT_EQ(parser.DurationSeconds(), 10u);
    parser.Reset();
    EXPECT_EQ(parser.LastMessages(), "") << "the last run's messages are not this run's";
    // After Reset the parser must be back outside any Output section, or the second input's
    // 40-second duration would be skipped.
    const auto progress =
        parser.Feed("Input #0, mov,mp4, from 'two.mp4':\n  Duration: 00:00:40.00, start: 0.0\n"
                    "Output #0, mp4, to 'two out.mp4':\n"
                    "frame=  10 size=  1kB time=00:00:10.00 bitrate=1\r");
    EXPECT_EQ(parser.DurationSeconds(), 40u);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->timeSeconds, 10u);
}

} // namespace
} // namespace brelox
