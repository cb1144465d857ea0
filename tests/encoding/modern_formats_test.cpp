/*
 * Checks the full profile list and what each modern profile feeds into encoding. The eleven older
 * profiles must come first, followed by the modern ones, each with its file extension. Modern
 * profiles must start on their first preset or their first values. BuildCommandLineWithEngine must
 * turn a task's target format and advanced options into engine arguments. MissingEncoderFor must
 * name the first encoder absent from a given set. Every test takes a fresh list from FullList, and
 * the command-line test compares the split command line against the engine path, "-y -i <source>",
 * the case's arguments and the output path.
 */
#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "encoding/engine_encoders.h"
#include "encoding/modern_formats.h"

#include <gtest/gtest.h>

namespace brelox {
namespace {

using Args = std::vector<std::string>;

// Builds a new list on each call, so no test sees another test's changes to it.
ProfileList FullList() {
    ProfileList list;
    BuildFullProfileList(list);
    return list;
}

// The eleven keep their places, so "MP4-iPod" and every stored choice keep their meaning.
TEST(ModernFormats, FollowTheElevenInTheirOwnOrder) {
    const ProfileList list = FullList();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"MP4-iPod", ".mp4"},
        {"MP4-PSP", ".mp4"},
        {"Mobile Phone-3GP", ".3gp"},
        {"MP3", ".mp3"},
        {"AVI-Xvid", ".avi"},
        {"Flash-SWF", ".swf"},
        {"Zune Video", ".mp4"},
        {"Quick Time-MOV", ".mov"},
        {"MPEG-VCD", ".mpg"},
        {"MPEG-SVCD", ".mpg"},
        {"MPEG2-DVD", ".mpg"},
        {"MP4 H.264 HD", ".mp4"},
        {"MKV H.265", ".mkv"},
        {"WebM VP9", ".webm"},
        {"MP4 AV1", ".mp4"},
        {"M4A AAC", ".m4a"},
        {"Opus Audio", ".opus"},
        {"FLAC Lossless", ".flac"},
        {"MP3 High Quality", ".mp3"},
        {"Copy streams (MKV)", ".mkv"},
        {"Copy streams (MP4)", ".mp4"},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].first) << i;
        EXPECT_EQ(list[i].extension, expected[i].second) << list[i].name;
        // Indices 0 to 10 are the eleven older profiles and must not count as modern; index 11,
        // "MP4 H.264 HD", is the first modern one.
        EXPECT_EQ(IsModernFormat(list[i].name), i >= 11) << list[i].name;
    }
}

// A task added without the advanced dialog gets what the dialog opens on: the first preset.
TEST(ModernFormats, StartOnTheirFirstPresetOrTheirFirstValues) {
    const ProfileList list = FullList();
    // FindProfile yields a pointer that is dereferenced at once, so each name asked for here must
    // be in the list.
    const Profile& h265 = *FindProfile(list, "MKV H.265");
    EXPECT_EQ(h265.current.preset, "Normal Quality");
    // kSourceSize is the resolution that, in the command-line test below, gives only the even-size
    // scale filter.
    EXPECT_EQ(h265.current.resolution, kSourceSize);
    EXPECT_EQ(h265.current.videoQuality, "CRF 28");
    EXPECT_EQ(h265.current.audioCodec, "AAC");
    EXPECT_EQ(h265.current.audioBitrate, "128k bits/s");
    EXPECT_EQ(h265.current.optionMask,
              OPT_RESOLUTION | OPT_VIDEO_QUALITY | OPT_AUDIO_BITRATE | OPT_AUDIO_CODEC);
    const Profile& opus = *FindProfile(list, "Opus Audio");
    // Opus starts on kCustomQuality rather than a named preset, and its mask holds only the audio
    // bitrate.
    EXPECT_EQ(opus.current.preset, kCustomQuality);
    EXPECT_EQ(opus.current.audioBitrate, "64k bits/s");
    EXPECT_EQ(opus.current.optionMask, OPT_AUDIO_BITRATE);
    const Profile& flac = *FindProfile(list, "FLAC Lossless");
    // This is the profile-wide mask rather than current.optionMask: zero means the dialog offers
    // FLAC no advanced option.
    EXPECT_EQ(flac.optionMask, 0u);
    // The dialog selects a preset's values in the lists: each must be there.
    for (const Profile& profile : list) {
        // Only profiles that offer a video quality have their presets checked; audio-only profiles
        // are skipped.
        if ((profile.optionMask & OPT_VIDEO_QUALITY) == 0) {
            continue;
        }
        for (const AdvancedOptions& preset : profile.presets) {
            // True when v is one of the texts the list offers.
            const auto offers = [](const std::vector<std::string>& values, const std::string& v) {
                return std::find(values.begin(), values.end(), v) != values.end();
            };
            EXPECT_TRUE(offers(profile.videoQualities, preset.videoQuality)) << profile.name;
            EXPECT_TRUE(offers(profile.audioBitrates, preset.audioBitrate)) << profile.name;
        }
    }
}

// One case: the target format, the options chosen, and the arguments expected between "-i
// <source>" and the output path.
struct ArgumentsCase {
    std::string profile;
    AdvancedOptions options;
    Args expected;
};

// Fills the four texts in the order resolution, quality, audio codec, audio bitrate; every other
// field keeps its default.
AdvancedOptions Options(const char* resolution, const char* quality, const char* audioCodec,
                        const char* audioBitrate) {
    AdvancedOptions options;
    options.resolution = resolution;
    options.videoQuality = quality;
    options.audioCodec = audioCodec;
    options.audioBitrate = audioBitrate;
    return options;
}

TEST(ModernFormats, GiveTheEngineTheirCodecsQualityAndBox) {
    // Caps width at 1280 and height at 720 without enlarging, shrinks so the aspect ratio is kept,
    // and keeps both sizes divisible by 2.
    const std::string box720 =
        "scale=w='min(iw,1280)':h='min(ih,720)':force_original_aspect_ratio=decrease:"
        "force_divisible_by=2";
    // Rounds each side down to an even number: a 1921x1081 source gives trunc(960.5)*2 = 1920 by
    // trunc(540.5)*2 = 1080.
    const std::string even = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
    // Quality and bitrate texts lose their labels: "CRF 20" becomes "-crf 20" and "160k bits/s"
    // becomes "-b:a 160k", while an empty audio codec still gives aac.
    const std::vector<ArgumentsCase> cases = {
        {"MP4 H.264 HD",
         Options("720p", "CRF 20", "", "160k bits/s"),
         {"-vf", box720, "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", "-crf",
          "20", "-c:a", "aac", "-b:a", "160k", "-sn", "-dn", "-movflags", "+faststart"}},
        {"MKV H.265",
         Options(kSourceSize, "CRF 24", "Opus", "96k bits/s"),
         {"-vf", even, "-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error",
          "-pix_fmt", "yuv420p", "-crf", "24", "-c:a", "libopus", "-b:a", "96k", "-sn", "-dn"}},
        // A text the format does not offer leaves the engine's own default.
        {"MP4 AV1",
         Options("4K", "best", "", ""),
         {"-vf", even, "-c:v", "libsvtav1", "-preset", "8", "-pix_fmt", "yuv420p", "-c:a", "aac",
          "-sn", "-dn", "-movflags", "+faststart"}},
        {"FLAC Lossless", Options("", "", "", ""), {"-vn", "-sn", "-dn", "-c:a", "flac"}},
        {"MP3 High Quality",
         Options("", "", "", "320k bits/s"),
         {"-vn", "-sn", "-dn", "-c:a", "libmp3lame", "-b:a", "320k"}},
        {"Copy streams (MP4)",
         Options("", "", "", ""),
         {"-map", "0:v?", "-map", "0:a?", "-c", "copy", "-movflags", "+faststart"}},
    };
    for (const ArgumentsCase& c : cases) {
        Task task;
        // The spaces in both paths make the command line quote them, and the split must undo that
        // quoting exactly.
        task.sourcePath = "/in/clip one.mov";
        task.outputPath = "/out/clip one.out";
        task.targetFormat = c.profile;
        task.advanced = c.options;
        BuildCommandLineWithEngine(task, "/bin/engine");
        // Every case shares this frame; only the arguments in the middle differ.
        Args expected = {"/bin/engine", "-y", "-i", task.sourcePath};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back(task.outputPath);
        // Splitting first compares argument lists, so the test does not depend on how each
        // argument was quoted.
        EXPECT_EQ(SplitCommandLine(task.commandLine), expected) << task.commandLine;
    }
}

// What the format list marks and OK refuses: the first encoder the engine lacks, none for a copy.
TEST(ModernFormats, NameTheEncoderTheEngineLacks) {
    const ProfileList list = FullList();
    // An engine's encoder names; the assertions below expect libsvtav1, libx265 and amr_nb to be
    // reported as absent from this set.
    const std::set<std::string> withoutAv1AndAmr = {"libx264", "h264", "aac", "libopus", "h263"};
    const auto missing = [&](const char* name, const AdvancedOptions* options = nullptr) {
        const Profile& profile = *FindProfile(list, name);
        // With no options given, the profile's current options are used, which is what a newly
        // added task starts with.
        return MissingEncoderFor(name, options ? *options : profile.current, withoutAv1AndAmr);
    };
    EXPECT_EQ(missing("MP4 AV1"), "libsvtav1");
    EXPECT_EQ(missing("MP4 H.264 HD"), "");
    EXPECT_EQ(missing("MKV H.265"), "libx265");
    EXPECT_EQ(missing("Copy streams (MKV)"), "");
    EXPECT_EQ(missing("MP3"), "");
    EXPECT_EQ(missing("Mobile Phone-3GP"), "");
    // The device preset changes the 3GP options so that they need amr_nb, which the profile's own
    // current options do not.
    const AdvancedOptions nokia6600 = MakeDevicePreset("Nokia 6600");
    EXPECT_EQ(missing("Mobile Phone-3GP", &nokia6600), "amr_nb");
}

} // namespace
} // namespace brelox
