/*
 * Converts a generated clip with the real FFmpeg for every profile, then probes each output to
 * compare its codecs, picture size, frame rate and channels with what the profile's options
 * predict. Convert picks the profile's current options or a named preset, builds the command line
 * for the engine's folder, and runs the encoder from Prepare through Poll to Finish. The clip
 * lives in one temporary folder for the whole suite, created in SetUpTestSuite and deleted in
 * TearDownTestSuite.
 */
#include "encoding/command_line.h"
#include "encoding/ffmpeg_encoder.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace brelox {
namespace {

// Converts with the real FFmpeg, reached through the engine link beside where the program stands.
class FfmpegConversion : public ::testing::Test {
protected:
    // Made once and shared by every case in the suite, so each case only adds its own output file.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir;
        testing::MakeClip(*dir_ / "clip.mp4", 3);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Outcome {
        // The highest percentage any poll reported, and how many polls the run took, counting the
        // final negative one.
        int highest = 0;
        int polls = 0;
        std::string output;
        bool succeeded = false;
        std::string reason;
        AdvancedOptions options;
        std::string commandLine;
    };

    static Outcome Convert(const std::string& profileName, const std::string& preset = {}) {
        ProfileList profiles;
        BuildProfileList(profiles);
        const Profile* profile = FindProfile(profiles, profileName);
        EXPECT_NE(profile, nullptr) << profileName;
        Task task;
        task.sourcePath = *dir_ / "clip.mp4";
        task.targetFormat = profileName;
        task.advanced = profile->current;
        // The last preset whose name equals the requested one replaces the current options; if
        // none matches, the current options stay.
        for (const auto& candidate : profile->presets) {
            if (candidate.preset == preset) {
                task.advanced = candidate;
            }
        }
        // The profile and preset go into the file name, so cases never overwrite each other's
        // output in the shared folder.
        task.outputPath = *dir_ / ("out " + profileName + preset + profile->extension);
        BuildCommandLine(task, std::filesystem::path(testing::kEnginePath).parent_path());

        Outcome outcome;
        outcome.output = task.outputPath;
        outcome.options = task.advanced;
        outcome.commandLine = task.commandLine;
        const auto encoder = CreateEncoder(ENCODER_FFMPEG);
        encoder->Prepare(false);
        encoder->Start(task.commandLine);
        // There is no cap on polls here: the loop ends only when a poll returns a negative value.
        for (int p = 0; p >= 0; ++outcome.polls) {
            p = encoder->Poll();
            outcome.highest = std::max(outcome.highest, p);
        }
        outcome.succeeded = encoder->RunSucceeded();
        outcome.reason = encoder->RunFailureReason();
        encoder->Finish();
        return outcome;
    }

    static testing::TempDir* dir_;
};

testing::TempDir* FfmpegConversion::dir_ = nullptr;

// What FFmpeg's prober finds in a file: per stream "video h264 320x240 14.985" or "audio aac 1".
std::vector<std::string> ProbedStreams(const std::string& path) {
    // The engine is a link to the FFmpeg that ffprobe comes with.
    const std::string ffprobe =
        (std::filesystem::canonical(testing::kEnginePath).parent_path() / "ffprobe").string();
    std::string output;
    // If ffprobe exits with nonzero status, the result is a single "ffprobe failed" entry, so the
    // comparison fails visibly.
    if (testing::RunProgram({ffprobe, "-v", "error", "-show_entries",
                             "stream=codec_type,codec_name,width,height,r_frame_rate,channels",
                             "-of", "compact=p=0:nk=0", path},
                            &output) != 0) {
        return {"ffprobe failed"};
    }
    std::vector<std::string> streams;
    std::istringstream lines(output);
    // Each line is "key=value|key=value…". Parts are split on '|' and then at their first '='.
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> field;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            const auto equals = part.find('=');
            if (equals != std::string::npos) {
                field[part.substr(0, equals)] = part.substr(equals + 1);
            }
        }
        if (field["codec_type"] == "video") {
            // r_frame_rate is a fraction, so 15000/1001 becomes "14.985" with three decimals.
            const auto slash = field["r_frame_rate"].find('/');
            const double rate = std::stod(field["r_frame_rate"].substr(0, slash)) /
                                std::stod(field["r_frame_rate"].substr(slash + 1));
            char fps[32];
            std::snprintf(fps, sizeof fps, "%.3f", rate);
            streams.push_back("video " + field["codec_name"] + " " + field["width"] + "x" +
                              field["height"] + " " + fps);
        } else if (field["codec_type"] == "audio") {
            streams.push_back("audio " + field["codec_name"] + " " + field["channels"]);
        }
    }
    return streams;
}

struct FormatCase {
    const char* profile;
    const char* preset; // "" for the options the format starts with
    // Codecs the engine picks; the picture's size, its rate and the channels come from the
    // task's options, and a disc's from its standard.
    const char* videoCodec; // "" for none
    const char* audioCodec;
    const char* discChannels = ""; // a disc's standard, or the clip's own (mono) where it has none
};

// Lets gtest show a case by its profile name in messages.
static void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.profile;
}

// "320X240" and "14.985 fps" as the options hold them; "Mono" or "Stereo".
std::string ExpectedVideo(const FormatCase& c, const AdvancedOptions& options) {
    std::string size;
    std::string rate;
    const std::string preset = options.preset;
    // Presets naming CD or DVD get their standard's picture. The width is 352 for VCD, 480 for
    // SVCD and 720 otherwise, with PAL heights of 288 or 576 at 25 fps. For example, "VCD PAL"
    // gives 352x288 at 25.000.
    if (preset.find("CD ") != std::string::npos || preset.find("DVD ") != std::string::npos) {
        const bool pal = preset.ends_with("PAL");
        const std::string width = preset.starts_with("VCD")    ? "352"
                                  : preset.starts_with("SVCD") ? "480"
                                                               : "720";
        const bool small = preset.starts_with("VCD");
        size = width + "x" + (pal ? (small ? "288" : "576") : (small ? "240" : "480"));
        rate = pal ? "25.000" : "29.970";
    } else {
        // Any other preset uses the options' resolution with 'X' lowered and the options' frame
        // rate printed to three decimals.
        size = options.resolution;
        std::replace(size.begin(), size.end(), 'X', 'x');
        char fps[32];
        std::snprintf(fps, sizeof fps, "%.3f", std::stod(options.frameRate));
        rate = fps;
    }
    return std::string("video ") + c.videoCodec + " " + size + " " + rate;
}

class FfmpegFormat : public FfmpegConversion, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FfmpegFormat, OutputHoldsTheFormatsCodecsSizeAndRate) {
    const FormatCase& c = GetParam();
    const Outcome outcome = Convert(c.profile, c.preset);
    EXPECT_GT(outcome.highest, 0) << "no percentage above 0 in " << outcome.polls << " polls";
    ASSERT_TRUE(outcome.succeeded) << outcome.reason;
    EXPECT_TRUE(testing::FfmpegCanRead(outcome.output)) << outcome.output;

    std::vector<std::string> expected;
    if (*c.videoCodec != '\0') {
        expected.push_back(ExpectedVideo(c, outcome.options));
    }
    // A disc's channel count is fixed by its case; otherwise Stereo gives 2 and anything else
    // gives 1.
    const std::string channels = *c.discChannels != '\0'                ? c.discChannels
                                 : outcome.options.channels == "Stereo" ? "2"
                                                                        : "1";
    expected.push_back(std::string("audio ") + c.audioCodec + " " + channels);
    std::vector<std::string> probed = ProbedStreams(outcome.output);
    // A descending sort puts "video …" before "audio …", matching the order of expected.
    std::sort(probed.begin(), probed.end(), std::greater<>()); // video first
    EXPECT_EQ(probed, expected) << outcome.commandLine;
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, FfmpegFormat,
                         ::testing::Values(FormatCase{"MP4-iPod", "", "h264", "aac"},
                                           FormatCase{"MP4-PSP", "", "mpeg4", "aac"},
                                           FormatCase{"Mobile Phone-3GP", "", "h263", "aac"},
                                           FormatCase{"MP3", "", "", "mp3"},
                                           FormatCase{"AVI-Xvid", "", "mpeg4", "mp3"},
                                           FormatCase{"Flash-SWF", "", "flv1", "mp3"},
                                           FormatCase{"Zune Video", "", "mpeg4", "aac"},
                                           FormatCase{"Quick Time-MOV", "", "h264", "aac"},
                                           FormatCase{"MPEG-VCD", "", "mpeg1video", "mp2", "2"},
                                           FormatCase{"MPEG-SVCD", "", "mpeg2video", "mp2", "1"},
                                           FormatCase{"MPEG2-DVD", "", "mpeg2video", "ac3", "1"}),
                         [](const auto& info) {
                             // Test names keep only the letters and digits of the profile, so
                             // "Mobile Phone-3GP" becomes "MobilePhone3GP".
                             std::string name = info.param.profile;
                             std::erase_if(name, [](char c) {
                                 return !std::isalnum(static_cast<unsigned char>(c));
                             });
                             return name;
                         });

// This FFmpeg has no AMR encoder: the run is refused before the engine starts, with its reason.
TEST_F(FfmpegConversion, PhonePresetWithAmrFailsWithoutProgress) {
    // The Nokia 6600 preset asks for amr_nb, so the run is refused before the engine starts: no
    // progress, and no output file.
    const Outcome outcome = Convert("Mobile Phone-3GP", "Nokia 6600");
    EXPECT_EQ(outcome.highest, 0);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.reason, "the engine has no encoder \"amr_nb\"");
    EXPECT_FALSE(std::filesystem::exists(outcome.output));
}

} // namespace
} // namespace brelox
