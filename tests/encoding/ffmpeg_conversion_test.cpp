#include "encoding/command_line.h"
#include "encoding/ffmpeg_encoder.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace brelox {
namespace {

// Converts with the real FFmpeg, reached through the engine link beside where the program stands.
class FfmpegConversion : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir;
        testing::MakeClip(*dir_ / "clip.mp4", 3);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Outcome {
        int highest = 0;
        int polls = 0;
        std::string output;
        bool succeeded = false;
        std::string reason;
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
        for (const auto& candidate : profile->presets) {
            if (candidate.preset == preset) {
                task.advanced = candidate;
            }
        }
        task.outputPath = *dir_ / ("out " + profileName + preset + profile->extension);
        BuildCommandLine(task, std::filesystem::path(testing::kEnginePath).parent_path());

        Outcome outcome;
        outcome.output = task.outputPath;
        const auto encoder = CreateEncoder(ENCODER_FFMPEG);
        encoder->Prepare(false);
        encoder->Start(task.commandLine);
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

TEST_P(FfmpegConversion, StartupOptionsConvertWithProgress) {
    const Outcome outcome = Convert(GetParam());
    EXPECT_GT(outcome.highest, 0) << "no percentage above 0 in " << outcome.polls << " polls";
    EXPECT_TRUE(outcome.succeeded) << outcome.reason;
    EXPECT_TRUE(testing::FfmpegCanRead(outcome.output)) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(EveryProfile, FfmpegConversion,
                         ::testing::Values("MP4-iPod", "MP4-PSP", "Mobile Phone-3GP", "MP3",
                                           "AVI-Xvid", "Flash-SWF", "Zune Video", "Quick Time-MOV",
                                           "MPEG-VCD", "MPEG-SVCD", "MPEG2-DVD"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase_if(name, [](char c) {
                                 return !std::isalnum(static_cast<unsigned char>(c));
                             });
                             return name;
                         });

// This FFmpeg has no AMR encoder: the run is refused before the engine starts, with its reason.
TEST_F(FfmpegConversion, PhonePresetWithAmrFailsWithoutProgress) {
    const Outcome outcome = Convert("Mobile Phone-3GP", "Nokia 6600");
    EXPECT_EQ(outcome.highest, 0);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.reason, "the engine has no encoder \"amr_nb\"");
    EXPECT_FALSE(std::filesystem::exists(outcome.output));
}

} // namespace
} // namespace brelox
