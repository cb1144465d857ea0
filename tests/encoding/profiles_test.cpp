/*
 * Checks the encoding profile catalogue that BuildProfileList produces: how many profiles there
 * are, their order, names, extensions and option masks, the option lists each offers, the options
 * each starts with, and its stored presets. Further tests cover ResetCurrent, which rebuilds a
 * profile's current options from its lists and mask. They also cover MakeDevicePreset and
 * DeviceModelNames, which supply the phone profile's model presets, and FindProfile's exact-name
 * lookup. Expected values are literal tables, and each test builds its own list through
 * BuiltProfiles so that no test sees another's edits.
 */
#include "encoding/profiles.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <stdexcept>
#include <utility>

namespace brelox {

// Lets a failed comparison show every field instead of raw bytes; static so that another test
// file may print the same type its own way.
static void PrintTo(const AdvancedOptions& options, std::ostream* out) {
    *out << "{\"" << options.preset << "\", \"" << options.videoCodec << "\", \""
         << options.resolution << "\", \"" << options.frameRate << "\", \"" << options.videoBitrate
         << "\", \"" << options.audioCodec << "\", \"" << options.channels << "\", \""
         << options.audioBitrate << "\", \"" << options.sampleRate << "\", 0x" << std::hex
         << options.optionMask << std::dec << "}";
}

namespace {

using Texts = std::vector<std::string>;

// Typed out here rather than taken from the library, so that any changed text fails a test.
const Texts kMonoStereo = {"Mono", "Stereo"};
// Several profiles offer these same lists, so the parameterized cases below share them and a
// change to one text is caught for every profile at once.
const Texts kSharedResolutions = {"160X120", "320X180", "320X240", "480X480",
                                  "620X272", "640X360", "720X306", "720X320"};
const Texts kSharedFrameRates = {"14.985 fps", "23.975 fps", "25 fps", "29.97 fps"};
const Texts kSharedVideoBitrates = {"128k bits/s", "256k bits/s", "384k bits/s", "512k bits/s",
                                    "640k bits/s", "768k bits/s", "900k bits/s", "1500k bits/s"};
const Texts kSharedAudioBitrates = {"32k bits/s", "48k bits/s",  "64k bits/s",  "80k bits/s",
                                    "96k bits/s", "112k bits/s", "128k bits/s", "160k bits/s"};

// The phone lists are used twice: the option-list suite compares them with the phone profile, and
// the last device test checks every model preset against them. Together these tie each preset
// value to what the profile offers.
const Texts kPhoneVideoCodecs = {"H263", "MPEG4"};
const Texts kPhoneResolutions = {"128X96",  "160X120", "176X120", "176X144", "192X144", "240X180",
                                 "320X240", "352X240", "352X288", "720X480", "720X576"};
// Lists are compared element by element in order, so "29.97 fps" has to stay ahead of "25 fps"
// here, exactly as the profile stores them.
const Texts kPhoneFrameRates = {"10 fps",     "12 fps", "15 fps",    "18 fps", "20 fps",
                                "23.975 fps", "24 fps", "29.97 fps", "25 fps", "30 fps"};
const Texts kPhoneVideoBitrates = {"40k bits/s",  "80k bits/s",   "120k bits/s",
                                   "190k bits/s", "256k bits/s",  "512k bits/s",
                                   "768k bits/s", "1150k bits/s", "1500k bits/s"};
const Texts kPhoneAudioCodecs = {"AAC", "AMR-NB", "AMR-WB"};
const Texts kPhoneAudioBitrates = {"12k bits/s",  "32k bits/s",  "48k bits/s",  "56k bits/s",
                                   "64k bits/s",  "80k bits/s",  "96k bits/s",  "112k bits/s",
                                   "128k bits/s", "160k bits/s", "192k bits/s", "224k bits/s",
                                   "256k bits/s", "320k bits/s", "384k bits/s"};
const Texts kPhoneSampleRates = {"8000 HZ",  "11000 HZ", "22050 HZ",
                                 "32000 HZ", "44100 HZ", "48000 HZ"};

ProfileList BuiltProfiles() {
    ProfileList list;
    BuildProfileList(list);
    return list;
}

// Turns a failed lookup into an exception, which gtest reports as a failure of the running test,
// rather than dereferencing a null pointer. The reference points into `list`, so the caller has to
// keep that list alive while using it.
const Profile& ProfileNamed(const ProfileList& list, const std::string& name) {
    const Profile* profile = FindProfile(list, name);
    if (profile == nullptr) {
        throw std::runtime_error("no profile named \"" + name + "\"");
    }
    return *profile;
}

// gtest accepts only letters, digits and underscores in parameter names, so each other character
// becomes '_'. For example "A-B c" gives "A_B_c". Two names that differ only in punctuation would
// map to the same case name, and gtest rejects duplicates.
std::string NameOfCase(std::string text) {
    std::ranges::replace_if(
        text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

// One row of the display-order table: only the profile fields that this table checks, plus the
// number of stored presets.
struct ProfileRow {
    std::string name;
    std::string extension;
    std::uint32_t optionMask;
    std::size_t presetCount;
};

// Presets counted as 0 mean the profile stores none, and 56 for the phone profile equals the
// number of device model names checked further down.
TEST(ProfileListTest, HoldsTheElevenProfilesInDisplayOrder) {
    const ProfileRow expected[] = {
        {"MP4-iPod", ".mp4", 0x3F, 8},
        {"MP4-PSP", ".mp4", 0x3F, 6},
        {"Mobile Phone-3GP", ".3gp", 0xFF, 56},
        {"MP3", ".mp3", 0x30, 0},
        {"AVI-Xvid", ".avi", 0x3F, 8},
        {"Flash-SWF", ".swf", 0x3F, 8},
        {"Zune Video", ".mp4", 0x3F, 8},
        {"Quick Time-MOV", ".mov", 0x3F, 8},
        {"MPEG-VCD", ".mpg", 0, 2},
        {"MPEG-SVCD", ".mpg", 0, 2},
        {"MPEG2-DVD", ".mpg", 0, 2},
    };
    const ProfileList list = BuiltProfiles();
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop indexes past
    // the end of `expected`.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Adds the index and expected name to every failure inside this iteration, so a shifted
        // profile is identified by its position.
        SCOPED_TRACE("profile #" + std::to_string(i) + " expected \"" + expected[i].name + "\"");
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].extension, expected[i].extension);
        EXPECT_EQ(list[i].optionMask, expected[i].optionMask);
        EXPECT_EQ(list[i].presets.size(), expected[i].presetCount);
    }
}

// Building twice must append a second full copy and leave the first untouched. Eleven per build
// gives 22 entries, index 11 is the first profile of the second copy, and index 21 is the last.
TEST(ProfileListTest, BuildingAppendsAfterWhatTheListAlreadyHolds) {
    ProfileList list;
    BuildProfileList(list);
    BuildProfileList(list);
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(list[11].name, "MP4-iPod");
    EXPECT_EQ(list[21].name, "MPEG2-DVD");
}

// One expected list per option drop-down. An empty list means the profile offers nothing for that
// option.
struct OptionListsCase {
    std::string profile;
    Texts videoCodecs;
    Texts resolutions;
    Texts frameRates;
    Texts videoBitrates;
    Texts audioCodecs;
    Texts channelModes;
    Texts audioBitrates;
    Texts sampleRates;
};

// Prints only the profile name, so a failing case is reported under its name instead of as a dump
// of eight vectors.
void PrintTo(const OptionListsCase& c, std::ostream* out) {
    *out << c.profile;
}

class ProfileOptionListsTest : public testing::TestWithParam<OptionListsCase> {};

// Each comparison streams the list's name, so a failure shows which of the eight lists differs.
TEST_P(ProfileOptionListsTest, OffersExactlyTheseValuesInOrder) {
    const OptionListsCase& expected = GetParam();
    const ProfileList list = BuiltProfiles();
    const Profile& profile = ProfileNamed(list, expected.profile);
    EXPECT_EQ(profile.videoCodecs, expected.videoCodecs) << "videoCodecs";
    EXPECT_EQ(profile.resolutions, expected.resolutions) << "resolutions";
    EXPECT_EQ(profile.frameRates, expected.frameRates) << "frameRates";
    EXPECT_EQ(profile.videoBitrates, expected.videoBitrates) << "videoBitrates";
    EXPECT_EQ(profile.audioCodecs, expected.audioCodecs) << "audioCodecs";
    EXPECT_EQ(profile.channelModes, expected.channelModes) << "channelModes";
    EXPECT_EQ(profile.audioBitrates, expected.audioBitrates) << "audioBitrates";
    EXPECT_EQ(profile.sampleRates, expected.sampleRates) << "sampleRates";
}

// Every list a profile offers is checked in full. The final case asserts that a disc profile
// offers no lists at all, since its presets carry only names.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileOptionListsTest,
    testing::Values(OptionListsCase{"MP4-iPod",
                                    {"H264", "MPEG4", "XVID"},
                                    kSharedResolutions,
                                    kSharedFrameRates,
                                    kSharedVideoBitrates,
                                    {},
                                    kMonoStereo,
                                    kSharedAudioBitrates,
                                    {}},
                    OptionListsCase{"MP4-PSP",
                                    {"MPEG4"},
                                    {"320X240", "368X208", "400X192"},
                                    {"14.985 fps", "29.97 fps"},
                                    {"150k bits/s", "300k bits/s", "450k bits/s", "600k bits/s",
                                     "800k bits/s", "1000k bits/s"},
                                    {},
                                    kMonoStereo,
                                    {"16k bits/s", "32k bits/s", "48k bits/s", "64k bits/s",
                                     "96k bits/s", "128k bits/s"},
                                    {}},
                    OptionListsCase{"Zune Video",
                                    {"Zune Video"},
                                    {"160X120", "320X240", "480X360", "640X480"},
                                    kSharedFrameRates,
                                    kSharedVideoBitrates,
                                    {},
                                    kMonoStereo,
                                    kSharedAudioBitrates,
                                    {}},
                    OptionListsCase{"Flash-SWF",
                                    {"Flash SWF"},
                                    kSharedResolutions,
                                    kSharedFrameRates,
                                    kSharedVideoBitrates,
                                    {},
                                    kMonoStereo,
                                    kSharedAudioBitrates,
                                    {}},
                    OptionListsCase{"MP3",
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    kMonoStereo,
                                    {"16k bits/s", "32k bits/s", "48k bits/s", "64k bits/s",
                                     "96k bits/s", "128k bits/s", "160k bits/s"},
                                    {}},
                    OptionListsCase{"Mobile Phone-3GP", kPhoneVideoCodecs, kPhoneResolutions,
                                    kPhoneFrameRates, kPhoneVideoBitrates, kPhoneAudioCodecs,
                                    kMonoStereo, kPhoneAudioBitrates, kPhoneSampleRates},
                    OptionListsCase{"MPEG-VCD", {}, {}, {}, {}, {}, {}, {}, {}}),
    [](const auto& info) { return NameOfCase(info.param.profile); });

// Pairs a profile name with the exact options that profile must hold in `current` right after
// building.
struct CurrentCase {
    std::string profile;
    AdvancedOptions current;
};

void PrintTo(const CurrentCase& c, std::ostream* out) {
    *out << c.profile;
}

class ProfileCurrentTest : public testing::TestWithParam<CurrentCase> {};

// The whole AdvancedOptions is compared, so the mask must match as well as every text.
TEST_P(ProfileCurrentTest, StartsWithTheseOptions) {
    const ProfileList list = BuiltProfiles();
    EXPECT_EQ(ProfileNamed(list, GetParam().profile).current, GetParam().current);
}

// The non-disc profiles start on "Custom Quality" with the first entry of each list they offer and
// an empty field where the list is empty. For example, the profile with audio only gets "" for
// video, "Mono" as the first channel mode, and "16k bits/s" as the first of its audio bit rates.
// The disc profiles start on their first preset name with every other field empty and mask 0.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileCurrentTest,
    testing::Values(
        CurrentCase{"Mobile Phone-3GP",
                    {"Custom Quality", "H263", "128X96", "10 fps", "40k bits/s", "AAC", "Mono",
                     "12k bits/s", "8000 HZ", 0xFF}},
        CurrentCase{"MP3", {"Custom Quality", "", "", "", "", "", "Mono", "16k bits/s", "", 0x30}},
        CurrentCase{"MP4-iPod",
                    {"Custom Quality", "H264", "160X120", "14.985 fps", "128k bits/s", "", "Mono",
                     "32k bits/s", "", 0x3F}},
        CurrentCase{"MP4-PSP",
                    {"Custom Quality", "MPEG4", "320X240", "14.985 fps", "150k bits/s", "", "Mono",
                     "16k bits/s", "", 0x3F}},
        CurrentCase{"Quick Time-MOV",
                    {"Custom Quality", "QuickTime", "160X120", "14.985 fps", "128k bits/s", "",
                     "Mono", "32k bits/s", "", 0x3F}},
        CurrentCase{"MPEG-VCD", {"VCD PAL", "", "", "", "", "", "", "", "", 0}},
        CurrentCase{"MPEG-SVCD", {"SVCD PAL", "", "", "", "", "", "", "", "", 0}},
        CurrentCase{"MPEG2-DVD", {"DVD PAL", "", "", "", "", "", "", "", "", 0}}),
    [](const auto& info) { return NameOfCase(info.param.profile); });

// Only the name tells the disc targets apart; a stray value would add an encoder argument.
TEST(DiscProfileTest, PresetsCarryOnlyTheirNames) {
    // Each disc profile stores exactly two presets, in this order.
    const std::pair<std::string, Texts> expected[] = {{"MPEG-VCD", {"VCD PAL", "VCD NTSC"}},
                                                      {"MPEG-SVCD", {"SVCD PAL", "SVCD NTSC"}},
                                                      {"MPEG2-DVD", {"DVD PAL", "DVD NTSC"}}};
    const ProfileList list = BuiltProfiles();
    for (const auto& [profileName, presetNames] : expected) {
        const Profile& profile = ProfileNamed(list, profileName);
        ASSERT_EQ(profile.presets.size(), presetNames.size()) << profileName;
        for (std::size_t i = 0; i < presetNames.size(); ++i) {
            // Built from a default-constructed value so that every field except the name must
            // equal its default for the comparison to pass.
            AdvancedOptions nameOnly;
            nameOnly.preset = presetNames[i];
            EXPECT_EQ(profile.presets[i], nameOnly) << profileName << " preset #" << i;
        }
    }
}

// A quality level sets bit rates and channels only, so the user's codec, size and frame rate
// survive choosing one.
struct QualityRow {
    // Plain C strings, so the rows can be written as brace lists inside the initializer_list
    // below.
    const char* preset;
    const char* videoBitrate;
    const char* channels;
    const char* audioBitrate;
};

// Fills each level in AdvancedOptions field order (preset, video codec, resolution, frame rate,
// video bit rate, audio codec, channels, audio bit rate, sample rate, mask). Every level gets mask
// 0x32 and leaves the other five texts empty.
std::vector<AdvancedOptions> QualityLevels(std::initializer_list<QualityRow> rows) {
    std::vector<AdvancedOptions> levels;
    for (const QualityRow& row : rows) {
        levels.push_back({row.preset, "", "", "", row.videoBitrate, "", row.channels,
                          row.audioBitrate, "", 0x32});
    }
    return levels;
}

// The set of eight levels walks the shared video and audio bit-rate lists in step, one entry from
// each per level. Channels go from Mono for the first three levels to Stereo for the rest. The
// six-level set follows the second profile's own bit-rate lists the same way.
TEST(QualityPresetTest, EachVideoProfileOffersItsQualitySet) {
    const std::vector<AdvancedOptions> setA = QualityLevels({
        {"Lowest Quality", "128k bits/s", "Mono", "32k bits/s"},
        {"Lower Quality", "256k bits/s", "Mono", "48k bits/s"},
        {"Low Quality", "384k bits/s", "Mono", "64k bits/s"},
        {"Normal Quality", "512k bits/s", "Stereo", "80k bits/s"},
        {"Meduim Quality", "640k bits/s", "Stereo", "96k bits/s"},
        {"Preferable Quality", "768k bits/s", "Stereo", "112k bits/s"},
        {"High Quality", "900k bits/s", "Stereo", "128k bits/s"},
        {"Superb Quality", "1500k bits/s", "Stereo", "160k bits/s"},
    });
    const std::vector<AdvancedOptions> setB = QualityLevels({
        {"Lowest Quality", "150k bits/s", "Mono", "16k bits/s"},
        {"Low Quality", "300k bits/s", "Mono", "32k bits/s"},
        {"Normal Quality", "450k bits/s", "Stereo", "48k bits/s"},
        {"Meduim Quality", "600k bits/s", "Stereo", "64k bits/s"},
        {"High Quality", "800k bits/s", "Stereo", "96k bits/s"},
        {"Superb Quality", "1000k bits/s", "Stereo", "128k bits/s"},
    });
    // Pointers let several profiles share one expected vector without copying it into each pair.
    const std::pair<std::string, const std::vector<AdvancedOptions>*> expected[] = {
        {"MP4-iPod", &setA},  {"MP4-PSP", &setB},    {"AVI-Xvid", &setA},
        {"Flash-SWF", &setA}, {"Zune Video", &setA}, {"Quick Time-MOV", &setA},
    };
    const ProfileList list = BuiltProfiles();
    for (const auto& [profileName, levels] : expected) {
        const std::vector<AdvancedOptions>& presets = ProfileNamed(list, profileName).presets;
        // A size mismatch ends the whole test at that profile, because the inner loop indexes
        // `*levels` by the length of `presets`.
        ASSERT_EQ(presets.size(), levels->size()) << profileName;
        for (std::size_t i = 0; i < presets.size(); ++i) {
            EXPECT_EQ(presets[i], (*levels)[i]) << profileName << " level #" << i;
        }
    }
}

// Walks every stored preset of every profile, including the disc and phone ones, so no preset may
// carry the name held by kCustomQuality.
TEST(QualityPresetTest, CustomQualityIsNeverAStoredPreset) {
    for (const Profile& profile : BuiltProfiles()) {
        for (const AdvancedOptions& preset : profile.presets) {
            EXPECT_NE(preset.preset, kCustomQuality) << "in " << profile.name;
        }
    }
}

// The profile is copied, so the edit and the reset touch only this local value and never the built
// list.
TEST(ResetCurrentTest, DiscardsOptionsChosenSinceBuilding) {
    const ProfileList list = BuiltProfiles();
    Profile phone = ProfileNamed(list, "Mobile Phone-3GP");
    const AdvancedOptions original = phone.current;
    // Preset 20 differs from the starting options, for one thing in its video bit rate, so a reset
    // that left `current` alone would fail the comparison. The call to at() throws if the profile
    // holds fewer than 21 presets.
    phone.current = phone.presets.at(20);
    ResetCurrent(phone);
    EXPECT_EQ(phone.current, original);
}

// Every list has values, so only the mask can be what empties a field.
TEST(ResetCurrentTest, LeavesFieldsOfClearBitsEmptyEvenWhenTheirListHasValues) {
    Profile profile;
    profile.videoCodecs = {"H263"};
    profile.resolutions = {"128X96"};
    profile.frameRates = {"10 fps"};
    profile.videoBitrates = {"40k bits/s"};
    profile.audioCodecs = {"AAC"};
    // The first entries here differ from the phone defaults ("Stereo" before "Mono", "44100 HZ"
    // before "8000 HZ"). A result taking the first entry shows that the reset reads the profile's
    // own lists.
    profile.channelModes = {"Stereo", "Mono"};
    profile.audioBitrates = {"12k bits/s"};
    profile.sampleRates = {"44100 HZ", "8000 HZ"};
    profile.optionMask = OPT_CHANNELS | OPT_SAMPLE_RATE;
    // A device preset fills every field, so any field that ResetCurrent failed to overwrite would
    // still hold a value and break the comparison.
    profile.current = MakeDevicePreset("Nokia 5500");
    ResetCurrent(profile);
    // The preset name becomes "Custom Quality" although `current` held a model name, and the mask
    // is copied from the profile's own mask.
    const AdvancedOptions expected{"Custom Quality",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "Stereo",
                                   "",
                                   "44100 HZ",
                                   OPT_CHANNELS | OPT_SAMPLE_RATE};
    EXPECT_EQ(profile.current, expected);
}

struct DeviceCase {
    std::string model;
    std::string videoCodec;
    std::string resolution;
    std::string frameRate;
    std::string videoBitrate;
    std::string audioCodec;
    std::string audioBitrate;
    std::string sampleRate;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.model;
}

class DevicePresetTest : public testing::TestWithParam<DeviceCase> {};

// The whole preset is built from one model name, so the name itself goes into the preset field of
// the expected value.
TEST_P(DevicePresetTest, GivesTheModelsOptions) {
    const DeviceCase& c = GetParam();
    const AdvancedOptions expected{c.model,        c.videoCodec, c.resolution, c.frameRate,
                                   c.videoBitrate, c.audioCodec, "Mono",       c.audioBitrate,
                                   c.sampleRate,   0xFF};
    EXPECT_EQ(MakeDevicePreset(c.model), expected);
}

// Taken together, the cases show the defaults a model gets when no group covers it: H263, 176X144,
// 15 fps, 120k bits/s, AAC, 128k bits/s and 22050 HZ. The other cases show models that differ from
// those defaults in one or more fields.
INSTANTIATE_TEST_SUITE_P(
    Models, DevicePresetTest,
    testing::Values(
        DeviceCase{"Nokia 5500", "H263", "128X96", "12 fps", "80k bits/s", "AAC", "64k bits/s",
                   "22050 HZ"},
        DeviceCase{"Nokia N93", "H263", "352X288", "15 fps", "256k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"Nokia 9300", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "12k bits/s",
                   "8000 HZ"},
        // In no resolution group, so the size is the default though the bit rate is not.
        DeviceCase{"Nokia 6630", "H263", "176X144", "15 fps", "190k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"Nokia E61", "MPEG4", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        // A different model from "Nokia 9300": none of that model's audio groups apply.
        DeviceCase{"Nokia Communicator 9300", "H263", "176X144", "12 fps", "120k bits/s", "AAC",
                   "64k bits/s", "22050 HZ"},
        DeviceCase{"Nokia Communicator 9500", "H263", "176X144", "12 fps", "80k bits/s", "AAC",
                   "64k bits/s", "22050 HZ"},
        DeviceCase{"Nokia 7260", "H263", "176X144", "10 fps", "40k bits/s", "AAC", "12k bits/s",
                   "8000 HZ"},
        DeviceCase{"Nokia 5140", "H263", "128X96", "10 fps", "40k bits/s", "AAC", "12k bits/s",
                   "8000 HZ"},
        DeviceCase{"Nokia 6020", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"Nokia 6600", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "64k bits/s",
                   "8000 HZ"},
        DeviceCase{"Nokia E50", "H263", "352X288", "12 fps", "256k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"Nokia N92", "MPEG4", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        // Comparison is exact: an unknown or differently written name takes every default.
        DeviceCase{"Nokia 1100", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"nokia 5140", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"},
        DeviceCase{"5140", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "128k bits/s",
                   "22050 HZ"}),
    [](const auto& info) { return NameOfCase(info.param.model); });

// The set check holds only if no name repeats, because a std::set keeps one copy of each. The
// slices at the start, in the middle and at the end pin the order, including the neighbouring
// names that share a number.
TEST(DeviceModelNamesTest, ListsTheFiftySixModelsInDisplayOrder) {
    const Texts& names = DeviceModelNames();
    ASSERT_EQ(names.size(), 56u);
    EXPECT_EQ(Texts(names.begin(), names.begin() + 4),
              (Texts{"Nokia 3230", "Nokia 3250", "Nokia 5140", "Nokia 5500"}));
    EXPECT_EQ(Texts(names.begin() + 38, names.begin() + 44),
              (Texts{"Nokia 9300", "Nokia 9500", "Nokia Communicator 9300",
                     "Nokia Communicator 9300i", "Nokia Communicator 9500", "Nokia E50"}));
    EXPECT_EQ(Texts(names.end() - 4, names.end()),
              (Texts{"Nokia N90", "Nokia N91", "Nokia N92", "Nokia N93"}));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "model names repeat";
}

// The first check compares every field with what MakeDevicePreset gives for that name. The second
// points a failure straight at a preset whose name is out of place.
TEST(DeviceModelNamesTest, PhoneProfilePresetsAreTheModelsInOrder) {
    const ProfileList list = BuiltProfiles();
    const Profile& phone = ProfileNamed(list, "Mobile Phone-3GP");
    const Texts& names = DeviceModelNames();
    ASSERT_EQ(phone.presets.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(phone.presets[i], MakeDevicePreset(names[i])) << "preset #" << i;
        EXPECT_EQ(phone.presets[i].preset, names[i]);
    }
}

// Every phone preset, in its place, with every value it carries.
TEST(DeviceModelNamesTest, EveryPhonePresetHasItsPlaceAndValues) {
    // This table and DeviceModelNames both use the same 56 entries in the same order, so an
    // insertion or reordering fails at the first shifted index.
    const std::vector<DeviceCase> expected = {
        {"Nokia 3230", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 3250", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 5140", "H263", "128X96", "10 fps", "40k bits/s", "AAC", "12k bits/s", "8000 HZ"},
        {"Nokia 5500", "H263", "128X96", "12 fps", "80k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 6020", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6021", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6101", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6102", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6152", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6155", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 6155i", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s",
         "22050 HZ"},
        {"Nokia 6170", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6220", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6230", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6235", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6235i", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6255", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6260", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 6600", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "64k bits/s",
         "8000 HZ"},
        {"Nokia 6620", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 6630", "H263", "176X144", "15 fps", "190k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6630i", "H263", "176X144", "15 fps", "190k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6650", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6651", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6670", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 6680", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6681", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6682", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia 6810", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6820", "H263", "128X96", "25 fps", "120k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia 6822", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "64k bits/s",
         "8000 HZ"},
        {"Nokia 7260", "H263", "176X144", "10 fps", "40k bits/s", "AAC", "12k bits/s", "8000 HZ"},
        {"Nokia 7270", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 7600", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 7610", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 7710", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "64k bits/s", "22050 HZ"},
        {"Nokia 8800", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "12k bits/s", "8000 HZ"},
        {"Nokia 8801", "H263", "176X144", "15 fps", "120k bits/s", "AAC", "12k bits/s", "8000 HZ"},
        {"Nokia 9300", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "12k bits/s",
         "8000 HZ"},
        {"Nokia 9500", "H263", "176X144", "15 fps", "120k bits/s", "AMR-NB", "12k bits/s",
         "8000 HZ"},
        {"Nokia Communicator 9300", "H263", "176X144", "12 fps", "120k bits/s", "AAC", "64k bits/s",
         "22050 HZ"},
        {"Nokia Communicator 9300i", "H263", "176X144", "12 fps", "120k bits/s", "AAC",
         "64k bits/s", "22050 HZ"},
        {"Nokia Communicator 9500", "H263", "176X144", "12 fps", "80k bits/s", "AAC", "64k bits/s",
         "22050 HZ"},
        {"Nokia E50", "H263", "352X288", "12 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia E60", "H263", "352X288", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia E61", "MPEG4", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia E70", "MPEG4", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia N70", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N71", "H263", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N72", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N73", "H263", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N80", "H263", "352X288", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N90", "H263", "352X288", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N91", "H263", "176X144", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
        {"Nokia N92", "MPEG4", "320X240", "15 fps", "256k bits/s", "AAC", "128k bits/s",
         "22050 HZ"},
        {"Nokia N93", "H263", "352X288", "15 fps", "256k bits/s", "AAC", "128k bits/s", "22050 HZ"},
    };
    const ProfileList list = BuiltProfiles();
    const Profile& phone = ProfileNamed(list, "Mobile Phone-3GP");
    ASSERT_EQ(phone.presets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DeviceCase& c = expected[i];
        // Same expected shape as in DevicePresetTest: "Mono" channels and mask 0xFF for every
        // model.
        const AdvancedOptions want{c.model,        c.videoCodec, c.resolution, c.frameRate,
                                   c.videoBitrate, c.audioCodec, "Mono",       c.audioBitrate,
                                   c.sampleRate,   0xFF};
        EXPECT_EQ(phone.presets[i], want) << "preset #" << i << " should be " << c.model;
    }
}

// A value missing from the lists would leave its drop-down without a selection in the dialog.
TEST(DeviceModelNamesTest, EveryPhonePresetValueIsOfferedByThePhoneProfile) {
    // A pointer to a data member lets one loop read eight different fields of each preset, each
    // paired with the list the profile offers for that field.
    struct Field {
        const char* label;
        std::string AdvancedOptions::*value;
        const Texts* offered;
    };
    // The lists here are the test's own copies, which the option-list suite has already matched
    // against the phone profile. A value found here is therefore offered by the built profile too.
    const Field fields[] = {
        {"videoCodec", &AdvancedOptions::videoCodec, &kPhoneVideoCodecs},
        {"resolution", &AdvancedOptions::resolution, &kPhoneResolutions},
        {"frameRate", &AdvancedOptions::frameRate, &kPhoneFrameRates},
        {"videoBitrate", &AdvancedOptions::videoBitrate, &kPhoneVideoBitrates},
        {"audioCodec", &AdvancedOptions::audioCodec, &kPhoneAudioCodecs},
        {"channels", &AdvancedOptions::channels, &kMonoStereo},
        {"audioBitrate", &AdvancedOptions::audioBitrate, &kPhoneAudioBitrates},
        {"sampleRate", &AdvancedOptions::sampleRate, &kPhoneSampleRates},
    };
    for (const std::string& model : DeviceModelNames()) {
        const AdvancedOptions preset = MakeDevicePreset(model);
        EXPECT_EQ(preset.channels, "Mono") << model;
        for (const Field& field : fields) {
            // `.*` reads the member named by the pointer from this preset, which is a copy of what
            // MakeDevicePreset returned.
            const std::string& value = preset.*field.value;
            EXPECT_NE(std::ranges::find(*field.offered, value), field.offered->end())
                << model << " has " << field.label << " \"" << value
                << "\", which the phone profile does not offer";
        }
    }
}

TEST(FindProfileTest, MatchesTheExactNameOnly) {
    ProfileList list = BuiltProfiles();
    // Case differences, a trailing space, a prefix of a real name and the empty string must all
    // miss, so the lookup does neither case folding, trimming nor prefix matching.
    const std::pair<std::string, bool> cases[] = {
        {"MP3", true},   {"MPEG2-DVD", true}, {"mp3", false},
        {"MP3 ", false}, {"MPEG", false},     {"", false},
    };
    for (const auto& [name, found] : cases) {
        // std::as_const selects the overload that takes a const list and returns a const pointer.
        const Profile* profile = FindProfile(std::as_const(list), name);
        EXPECT_EQ(profile != nullptr, found) << "looking up \"" << name << "\"";
        if (profile != nullptr) {
            // A hit must be the profile of that very name, so a lookup that returned some other
            // profile would fail.
            EXPECT_EQ(profile->name, name);
        }
    }
}

// The advanced dialog edits `current` through this pointer, so it must be the list's own profile.
TEST(FindProfileTest, EditsThroughTheResultReachTheList) {
    // The list is not const, so this call uses the overload that returns a non-const pointer into
    // it.
    ProfileList list = BuiltProfiles();
    Profile* psp = FindProfile(list, "MP4-PSP");
    ASSERT_NE(psp, nullptr);
    psp->current.preset = "High Quality";
    // Index 1 is the second profile in the display order tested above, so the edit made through
    // the pointer must appear in the list's own element.
    EXPECT_EQ(list[1].current.preset, "High Quality");
}

} // namespace
} // namespace brelox
