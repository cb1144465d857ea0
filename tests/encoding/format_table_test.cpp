/*
 * Converts three generated one-second clips into every format and every preset through the real
 * engine and checks each result with ffprobe. CasesOf lists a format's conversions, and Parts
 * splits them into groups of at most kCasesPerTest, each a separate parameterised test. Check
 * builds the task, runs it through Convert and compares it with what it expects. A case the engine
 * must refuse is matched against ExpectedRefusal. Any other case is probed for container, duration
 * and streams, the streams built from kExpected, ExpectedSize and ExpectedChannels. The clips, the
 * engine's encoder list and the clips' probed lengths are created once in SetUpTestSuite, held in
 * static pointers and freed in TearDownTestSuite. Further tests check two refusal reasons and that
 * kExpected names every format.
 */
#include "encoding/command_line.h"
#include "encoding/engine_encoders.h"
#include "encoding/ffmpeg_encoder.h"
#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace brelox {
namespace {

// Every format with every preset, through the real FFmpeg, on a clip short and small enough that
// the whole table stays quick: the file must hold the format's container and codecs, the chosen
// picture size, the input's length, and decode whole.

enum class Input { kVideoAndAudio, kAudioOnly, kVideoOnly };

// Used to make the clips; the outputs are compared with the probed lengths of those clips, not
// with this value.
constexpr double kClipSeconds = 1.0;
// Seconds by which an output's probed length may differ from its input clip's.
constexpr double kDurationTolerance = 0.2;
// Both the size of the generated clips and the expected size of any format that keeps the input's
// picture size.
constexpr const char* kClipSize = "320x240";

// The encoders this table needs; an engine without one of them fails the table, named.
const std::vector<std::string> kNeededEncoders = {
    "libx264", "libx265", "libvpx-vp9", "libsvtav1",  "aac",        "libopus", "flac", "libmp3lame",
    "mpeg4",   "libxvid", "flv",        "mpeg1video", "mpeg2video", "mp2",     "ac3",  "h263"};

// An empty codec means no stream of that kind is expected. The container string must equal
// ffprobe's format_name exactly.
struct Expected {
    const char* container;  // ffprobe's format_name
    const char* videoCodec; // "" for none; "=" for the input's own
    const char* audioCodec;
};

// Mobile Phone-3GP has an empty video codec yet does have video: HasVideo and VideoCodecOf treat
// it by name.
const std::map<std::string, Expected> kExpected = {
    {"MP4-iPod", {"mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"}},
    {"MP4-PSP", {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac"}},
    {"Mobile Phone-3GP", {"mov,mp4,m4a,3gp,3g2,mj2", "", "aac"}}, // its codec is an option
    {"MP3", {"mp3", "", "mp3"}},
    {"AVI-Xvid", {"avi", "mpeg4", "mp3"}},
    {"Flash-SWF", {"swf", "flv1", "mp3"}},
    {"Zune Video", {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac"}},
    {"Quick Time-MOV", {"mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"}},
    {"MPEG-VCD", {"mpeg", "mpeg1video", "mp2"}},
    {"MPEG-SVCD", {"mpeg", "mpeg2video", "mp2"}},
    {"MPEG2-DVD", {"mpeg", "mpeg2video", "ac3"}},
    {"MP4 H.264 HD", {"mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"}},
    {"MKV H.265", {"matroska,webm", "hevc", "aac"}},
    {"WebM VP9", {"matroska,webm", "vp9", "opus"}},
    {"MP4 AV1", {"mov,mp4,m4a,3gp,3g2,mj2", "av1", "aac"}},
    {"M4A AAC", {"mov,mp4,m4a,3gp,3g2,mj2", "", "aac"}},
    {"Opus Audio", {"ogg", "", "opus"}},
    {"FLAC Lossless", {"flac", "", "flac"}},
    {"MP3 High Quality", {"mp3", "", "mp3"}},
    {"Copy streams (MKV)", {"matroska,webm", "=", "="}},
    {"Copy streams (MP4)", {"mov,mp4,m4a,3gp,3g2,mj2", "=", "="}},
};

// The input clips' own codecs, which a copy keeps.
constexpr const char* kClipVideoCodec = "mpeg4";
// Encoded into the clips by SetUpTestSuite, and therefore what the two copy formats must carry
// through.
constexpr const char* kClipAudioCodec = "aac";

struct Case {
    Input input;
    std::string profile;
    std::string preset; // empty: the options the format starts with
};

// Produces names gtest accepts, e.g. "MP4 H.264 HD" becomes "MP4H264HD". The cast keeps isalnum
// defined for negative char values.
std::string Alphanumeric(std::string text) {
    std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return text;
}

// E.g. the audio-only clip through "M4A AAC" with no preset gives "AudioOnly_M4AAAC_Current".
// Check also uses it for the output file name, so each case writes its own file.
std::string CaseName(const Case& c) {
    const char* input = c.input == Input::kAudioOnly   ? "AudioOnly_"
                        : c.input == Input::kVideoOnly ? "VideoOnly_"
                                                       : "";
    return input + Alphanumeric(c.profile) + "_" +
           (c.preset.empty() ? "Current" : Alphanumeric(c.preset));
}

ProfileList AllProfiles() {
    ProfileList profiles;
    BuildFullProfileList(profiles);
    return profiles;
}

// kExpected.at throws for a format missing from the map; FormatTableCoverage reports any such
// format by name.
bool HasVideo(const std::string& profile) {
    return *kExpected.at(profile).videoCodec != '\0' || profile == "Mobile Phone-3GP";
}

bool HasAudio(const std::string& profile) {
    return *kExpected.at(profile).audioCodec != '\0';
}

// The clip with pictures and sound through the format's first options and every preset; then a
// clip without pictures through a format that keeps sound only, and one without sound through a
// format that keeps pictures.
std::vector<Case> CasesOf(const Profile& profile) {
    // The format's starting options come first. A preset with the same name as the starting one is
    // skipped, so it is not converted twice.
    std::vector<Case> cases = {{Input::kVideoAndAudio, profile.name, {}}};
    for (const AdvancedOptions& preset : profile.presets) {
        if (preset.preset != profile.current.preset) {
            cases.push_back({Input::kVideoAndAudio, profile.name, preset.preset});
        }
    }
    // Copy formats take both one-stream clips. Other formats take the audio-only clip only if they
    // keep no video, and the video-only clip only if they do. A video format with three other
    // presets thus has 1 + 3 + 1 = 5 cases.
    const bool copy = profile.name.starts_with("Copy streams");
    if (copy || !HasVideo(profile.name)) {
        cases.push_back({Input::kAudioOnly, profile.name, {}});
    }
    if (copy || HasVideo(profile.name)) {
        cases.push_back({Input::kVideoOnly, profile.name, {}});
    }
    return cases;
}

// A test holds at most this many conversions of one format, so that a run spreads the table over
// the processors; the phone presets take six.
constexpr std::size_t kCasesPerTest = 10;

struct Part {
    std::string profile;
    std::size_t first; // the index of its first case
};

// Each format contributes one Part per started block of kCasesPerTest cases: 23 cases give parts
// starting at 0, 10 and 20.
std::vector<Part> Parts() {
    std::vector<Part> parts;
    for (const Profile& profile : AllProfiles()) {
        for (std::size_t first = 0; first < CasesOf(profile).size(); first += kCasesPerTest) {
            parts.push_back({profile.name, first});
        }
    }
    return parts;
}

// The part starting at case 10 is numbered 10 / 10 + 1 = 2.
std::string PartName(const ::testing::TestParamInfo<Part>& info) {
    return Alphanumeric(info.param.profile) + "_" +
           std::to_string(info.param.first / kCasesPerTest + 1);
}

struct Probe {
    std::string container;
    // -1 until a duration is read; it stays -1 if neither the format nor any packet gives one.
    double duration = -1;
    std::vector<std::string> streams; // "video h264 320x240", "audio aac 1"
};

// Splits one ffprobe compact line on '|' and keeps everything after the first '=' as the value. A
// piece without '=' is skipped, such as the leading section name.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
        const auto equals = part.find('=');
        if (equals != std::string::npos) {
            fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
    }
    return fields;
}

// A container without a length of its own (SWF) ends where its last packet does.
double EndOfLastPacket(const std::string& ffprobe, const std::string& path) {
    // Each output line is "pts,duration". Lines with an empty field are skipped, and the result is
    // the largest pts + duration, or -1 when no line qualifies.
    std::string output;
    testing::RunProgram({ffprobe, "-v", "error", "-show_entries", "packet=pts_time,duration_time",
                         "-of", "csv=p=0", path},
                        &output);
    double end = -1;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma != std::string::npos && comma > 0 && comma + 1 < line.size()) {
            end =
                std::max(end, std::stod(line.substr(0, comma)) + std::stod(line.substr(comma + 1)));
        }
    }
    return end;
}

Probe ProbeFile(const std::string& path) {
    // ffprobe is taken from the directory of the engine's resolved path.
    const std::string ffprobe =
        (std::filesystem::canonical(testing::kEnginePath).parent_path() / "ffprobe").string();
    std::string output;
    Probe probe;
    if (testing::RunProgram({ffprobe, "-v", "error", "-show_entries",
                             "format=format_name,duration:stream=codec_type,codec_name,width,"
                             "height,channels",
                             "-of", "compact=p=1:nk=0", path},
                            &output) != 0) {
        // The failure shows up as a container mismatch that prints this text.
        probe.container = "ffprobe failed";
        return probe;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto field = Fields(line);
        // With p=1 each line starts with its section name, so format lines start with "format" and
        // the rest are stream lines.
        if (line.starts_with("format")) {
            probe.container = field["format_name"];
            probe.duration = field["duration"] == "N/A" ? -1 : std::stod(field["duration"]);
        } else if (field["codec_type"] == "video") {
            probe.streams.push_back("video " + field["codec_name"] + " " + field["width"] + "x" +
                                    field["height"]);
        } else if (field["codec_type"] == "audio") {
            probe.streams.push_back("audio " + field["codec_name"] + " " + field["channels"]);
        }
    }
    // Sorting in descending order puts "video …" before "audio …", which matches the order in
    // which Check builds its expectation.
    std::sort(probe.streams.begin(), probe.streams.end(), std::greater<>()); // video first
    if (probe.duration < 0) {
        probe.duration = EndOfLastPacket(ffprobe, path);
    }
    return probe;
}

// A disc's picture follows its standard; any other format's its resolution option, where it has
// one, else the clip's own.
std::string ExpectedSize(const AdvancedOptions& options) {
    const std::string& preset = options.preset;
    if (preset.ends_with(" PAL") || preset.ends_with(" NTSC")) {
        const bool pal = preset.ends_with("PAL");
        if (preset.starts_with("VCD")) {
            return pal ? "352x288" : "352x240";
        }
        return std::string(preset.starts_with("SVCD") ? "480" : "720") + "x" +
               (pal ? "576" : "480");
    }
    if (options.resolution.empty() || options.resolution == kSourceSize ||
        options.resolution.ends_with('p')) {
        return kClipSize; // the boxes never enlarge the small clip
    }
    std::string size = options.resolution;
    std::replace(size.begin(), size.end(), 'X', 'x');
    return size;
}

// The clip's tone is mono; a format with a channels option sets them, and the disc standards
// their own.
std::string ExpectedChannels(const std::string& profile, const AdvancedOptions& options) {
    // VCD is expected in stereo whatever its options say.
    if (profile == "MPEG-VCD") {
        return "2";
    }
    if (!options.channels.empty()) {
        // Any channels value other than "Stereo" is expected as one channel.
        return options.channels == "Stereo" ? "2" : "1";
    }
    return "1";
}

std::string VideoCodecOf(const std::string& profile, const AdvancedOptions& options) {
    const std::string codec = kExpected.at(profile).videoCodec;
    if (profile == "Mobile Phone-3GP") {
        return options.videoCodec == "H263" ? "h263" : "mpeg4";
    }
    return codec == "=" ? kClipVideoCodec : codec;
}

std::string AudioCodecOf(const std::string& profile) {
    const std::string codec = kExpected.at(profile).audioCodec;
    return codec == "=" ? kClipAudioCodec : codec;
}

// The cases this engine cannot do end as "Error" with this reason; empty for the others.
std::string ExpectedRefusal(const std::string& profile, const AdvancedOptions& options,
                            const std::set<std::string>& encoders) {
    // An encoder the format needs but the engine lacks comes before the H.263 size rule.
    const std::string missing = MissingEncoderFor(profile, options, encoders);
    if (!missing.empty()) {
        return "the engine has no encoder \"" + missing + "\"";
    }
    // The sizes are spelled with 'X' as the options hold them; any other resolution with the H263
    // codec must be refused.
    const std::set<std::string> h263Sizes = {"128X96", "176X144", "352X288"};
    if (profile == "Mobile Phone-3GP" && options.videoCodec == "H263" &&
        !h263Sizes.contains(options.resolution)) {
        return "H.263 takes only the picture sizes 128x96, 176x144, 352x288, 704x576 and "
               "1408x1152, not " +
               options.resolution;
    }
    return {};
}

struct Outcome {
    bool succeeded = false;
    std::string reason;
};

// BuildCommandLine fills task.commandLine using the engine's directory. Poll is called until it
// returns a negative value. The outcome is read before Finish.
Outcome Convert(Task& task) {
    BuildCommandLine(task, std::filesystem::path(testing::kEnginePath).parent_path().string());
    const auto encoder = CreateEncoder(ENCODER_FFMPEG);
    encoder->Prepare(false);
    encoder->Start(task.commandLine);
    while (encoder->Poll() >= 0) {
    }
    Outcome outcome{encoder->RunSucceeded(), encoder->RunFailureReason()};
    encoder->Finish();
    return outcome;
}

// What the advanced dialog gives for a preset: its own values where it sets them, the format's
// first choices elsewhere.
AdvancedOptions WithPreset(const Profile& profile, const std::string& name) {
    AdvancedOptions options = profile.current;
    for (const AdvancedOptions& preset : profile.presets) {
        if (preset.preset != name) {
            continue;
        }
        options.preset = preset.preset;
        const std::uint32_t set = preset.optionMask & profile.optionMask;
        for (const auto& [bit, field] : kOptionValueFields) {
            if ((set & bit) != 0) {
                options.*field = preset.*field;
            }
        }
    }
    return options;
}

class FormatTable : public ::testing::TestWithParam<Part> {
protected:
    // Clips are written with -y into a fresh temporary directory; each engine call must exit with
    // 0, or the arguments' last item, the clip path, is reported.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir;
        const std::string length = "duration=" + std::to_string(kClipSeconds);
        const std::string picture = std::string("testsrc=rate=25:size=") + kClipSize + ":" + length;
        const std::string tone = "sine=frequency=440:" + length;
        const std::vector<std::string> engine = {testing::kEnginePath, "-v", "error", "-y"};
        auto make = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), engine.begin(), engine.end());
            ASSERT_EQ(testing::RunProgram(arguments), 0) << arguments.back();
        };
        make({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", tone, "-c:v", kClipVideoCodec,
              "-c:a", kClipAudioCodec, "-shortest", Clip(Input::kVideoAndAudio)});
        make({"-f", "lavfi", "-i", tone, "-c:a", kClipAudioCodec, Clip(Input::kAudioOnly)});
        make({"-f", "lavfi", "-i", picture, "-c:v", kClipVideoCodec, Clip(Input::kVideoOnly)});
        // Pushed in the order of the Input enumerators, so Check can index by static_cast of its
        // Input.
        sourceDurations_ = new std::vector<double>;
        for (Input input : {Input::kVideoAndAudio, Input::kAudioOnly, Input::kVideoOnly}) {
            sourceDurations_->push_back(ProbeFile(Clip(input)).duration);
        }
        CEngineEncoders asked;
        // encoders_ stays null if the engine lists no encoders; each table test then fails on that
        // first.
        if (const auto* names = asked.For(testing::kEnginePath, nullptr)) {
            encoders_ = new std::set<std::string>(*names);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        delete encoders_;
        encoders_ = nullptr;
        delete sourceDurations_;
        sourceDurations_ = nullptr;
    }

    // One conversion of the table, checked.
    static void Check(const Profile& profile, const Case& c);

    static std::string Clip(Input input) {
        return *dir_ / (input == Input::kAudioOnly   ? "tone.m4a"
                        : input == Input::kVideoOnly ? "picture.mp4"
                                                     : "clip.mp4");
    }

    static testing::TempDir* dir_;
    static std::set<std::string>* encoders_;
    // By Input.
    static std::vector<double>* sourceDurations_;
};

testing::TempDir* FormatTable::dir_ = nullptr;
std::set<std::string>* FormatTable::encoders_ = nullptr;
std::vector<double>* FormatTable::sourceDurations_ = nullptr;

// Each output is written into the suite's directory under a name made from the case, so cases do
// not overwrite each other.
void FormatTable::Check(const Profile& format, const Case& c) {
    const Profile* profile = &format;
    Task task;
    task.sourcePath = Clip(c.input);
    task.targetFormat = c.profile;
    task.advanced = WithPreset(*profile, c.preset);
    task.outputPath = *dir_ / ("out " + CaseName(c) + profile->extension);

    const auto [succeeded, reason] = Convert(task);

    // A refused case must fail with exactly the expected reason and is not probed.
    const std::string refusal = ExpectedRefusal(c.profile, task.advanced, *encoders_);
    if (!refusal.empty()) {
        EXPECT_FALSE(succeeded) << task.commandLine;
        EXPECT_EQ(reason, refusal);
        return;
    }
    ASSERT_TRUE(succeeded) << reason << "\n" << task.commandLine;
    EXPECT_TRUE(testing::FfmpegCanRead(task.outputPath)) << task.commandLine;

    // Compared with the probed length of the input clip, so the test does not depend on the clip's
    // length being exactly kClipSeconds.
    const double sourceDuration = (*sourceDurations_)[static_cast<std::size_t>(c.input)];
    const Probe probe = ProbeFile(task.outputPath);
    EXPECT_EQ(probe.container, kExpected.at(c.profile).container);
    EXPECT_NEAR(probe.duration, sourceDuration, kDurationTolerance) << task.commandLine;
    std::vector<std::string> expected;
    // A stream is expected only when the input has it and the format keeps it. Video comes first,
    // as in the sorted probe.
    if (c.input != Input::kAudioOnly && HasVideo(c.profile)) {
        expected.push_back("video " + VideoCodecOf(c.profile, task.advanced) + " " +
                           ExpectedSize(task.advanced));
    }
    if (c.input != Input::kVideoOnly && HasAudio(c.profile)) {
        expected.push_back("audio " + AudioCodecOf(c.profile) + " " +
                           ExpectedChannels(c.profile, task.advanced));
    }
    EXPECT_EQ(probe.streams, expected) << task.commandLine;
}

TEST_P(FormatTable, ConvertsIntoTheFormatsContainerCodecsSizeAndLength) {
    // Every part checks the encoder list, so a missing encoder fails every part and names itself.
    ASSERT_NE(encoders_, nullptr) << "the engine did not list its encoders";
    for (const std::string& needed : kNeededEncoders) {
        ASSERT_TRUE(encoders_->contains(needed)) << "this table needs the encoder " << needed;
    }
    const ProfileList profiles = AllProfiles();
    const Profile* profile = FindProfile(profiles, GetParam().profile);
    ASSERT_NE(profile, nullptr);
    const std::vector<Case> cases = CasesOf(*profile);
    // With 23 cases, the part starting at 20 runs cases 20 to 22.
    const std::size_t end = std::min(cases.size(), GetParam().first + kCasesPerTest);
    for (std::size_t i = GetParam().first; i < end; ++i) {
        SCOPED_TRACE(CaseName(cases[i]));
        Check(*profile, cases[i]);
    }
}

// Parts() is evaluated when the tests are registered, building the full format list once there.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatTable, ::testing::ValuesIn(Parts()), PartName);

// Sound as a WAV holds it cannot go into MP4 as it is, and a clip without sound gives an audio
// format nothing: both end with a reason a user can act on.
TEST(FormatRefusal, SaysWhyTheContainerOrTheFormatCannotTakeTheInput) {
    // A PCM track in MKV cannot be copied into MP4, and a clip without sound gives an audio-only
    // format nothing to keep. The reasons are compared by prefix only.
    const testing::TempDir dir;
    const std::string pcm = dir / "pcm sound.mkv";
    ASSERT_EQ(testing::RunProgram({testing::kEnginePath, "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:duration=1", "-f", "lavfi", "-i",
                                   "sine=duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", pcm}),
              0);
    const std::string silent = dir / "no sound.mp4";
    ASSERT_EQ(testing::RunProgram({testing::kEnginePath, "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc=size=160x120:duration=1", "-c:v", "mpeg4", silent}),
              0);
    const struct {
        std::string input;
        const char* profile;
        const char* reason;
    } cases[] = {
        {pcm, "Copy streams (MP4)",
         "the new container cannot hold the input's pcm_s16le stream as it is; choose a format "
         "that converts it"},
        {silent, "M4A AAC",
         "the input has nothing this format keeps (an audio format needs sound)"},
    };
    ProfileList profiles = AllProfiles();
    for (const auto& c : cases) {
        Task task;
        task.sourcePath = c.input;
        task.targetFormat = c.profile;
        // Each format is run with its starting options.
        task.advanced = FindProfile(profiles, c.profile)->current;
        task.outputPath = dir / (std::string("out") + FindProfile(profiles, c.profile)->extension);
        const Outcome outcome = Convert(task);
        EXPECT_FALSE(outcome.succeeded) << c.profile;
        EXPECT_TRUE(outcome.reason.starts_with(c.reason)) << outcome.reason;
    }
}

// Every format the application builds must have an entry in kExpected, or the table would throw on
// it.
TEST(FormatTableCoverage, EveryFormatHasItsExpectations) {
    for (const Profile& profile : AllProfiles()) {
        EXPECT_TRUE(kExpected.contains(profile.name)) << profile.name;
    }
}

} // namespace
} // namespace brelox
