/*
 * Builds the fixed list of output profiles the encoder offers. Each video profile gets quality
 * presets from one of two level tables and lists of option values. Its current selection is then
 * reset to the first value of every list its option mask enables. The phone profile takes one
 * preset per device model, MP3 offers only audio options, and disc profiles offer no options and
 * are picked by preset name alone. ResetCurrent walks kOptionFields to tie option bits to fields
 * and lists, so a profile's lists must be filled before it is called.
 */
#include "encoding/profiles.h"

#include "encoding/modern_formats.h"

#include <algorithm>
#include <span>
#include <utility>

namespace brelox {

namespace {

using Texts = std::vector<std::string>;

// Sample rate and audio codec are left out, so ResetCurrent leaves those fields empty on every
// video profile.
constexpr std::uint32_t kVideoOptions = OPT_VIDEO_CODEC | OPT_VIDEO_BITRATE | OPT_RESOLUTION |
                                        OPT_FRAME_RATE | OPT_AUDIO_BITRATE | OPT_CHANNELS;
constexpr std::uint32_t kAudioOptions = OPT_AUDIO_BITRATE | OPT_CHANNELS;
// Used only by the phone profile; it lacks OPT_VIDEO_QUALITY, so the phone's videoQuality stays
// empty.
constexpr std::uint32_t kAllOptions = kVideoOptions | OPT_SAMPLE_RATE | OPT_AUDIO_CODEC;
// A quality level leaves codec, size and frame rate as the user chose them.
constexpr std::uint32_t kQualityOptions = OPT_VIDEO_BITRATE | OPT_AUDIO_BITRATE | OPT_CHANNELS;

constexpr const char* kMp4 = ".mp4";
constexpr const char* kMpg = ".mpg";

// Ties each option bit to the field it fills and the list its values come from.
struct OptionField {
    std::uint32_t bit;
    // Member pointers: ResetCurrent reads profile.*choices and writes current.*value, so a new
    // option needs an entry here or ResetCurrent never touches its field.
    std::string AdvancedOptions::*value;
    Texts Profile::*choices;
};

// ResetCurrent visits these in this order; an entry whose bit is off in the profile's mask gets an
// empty string.
constexpr OptionField kOptionFields[] = {
    {OPT_VIDEO_CODEC, &AdvancedOptions::videoCodec, &Profile::videoCodecs},
    {OPT_VIDEO_BITRATE, &AdvancedOptions::videoBitrate, &Profile::videoBitrates},
    {OPT_RESOLUTION, &AdvancedOptions::resolution, &Profile::resolutions},
    {OPT_FRAME_RATE, &AdvancedOptions::frameRate, &Profile::frameRates},
    {OPT_AUDIO_BITRATE, &AdvancedOptions::audioBitrate, &Profile::audioBitrates},
    {OPT_CHANNELS, &AdvancedOptions::channels, &Profile::channelModes},
    {OPT_SAMPLE_RATE, &AdvancedOptions::sampleRate, &Profile::sampleRates},
    {OPT_AUDIO_CODEC, &AdvancedOptions::audioCodec, &Profile::audioCodecs},
    {OPT_VIDEO_QUALITY, &AdvancedOptions::videoQuality, &Profile::videoQualities},
};

// Shared by every profile that offers channels; ResetCurrent makes "Mono" the starting choice.
const Texts kChannelModes = {"Mono", "Stereo"};

// The lists most video profiles share.
const Texts kCommonResolutions = {"160X120", "320X180", "320X240", "480X480",
                                  "620X272", "640X360", "720X306", "720X320"};
// The common video and audio bitrate lists hold exactly the bitrates of kQualitySetA, row for row,
// so each preset of that set names values the lists offer.
const Texts kCommonFrameRates = {"14.985 fps", "23.975 fps", "25 fps", "29.97 fps"};
const Texts kCommonVideoBitrates = {"128k bits/s", "256k bits/s", "384k bits/s", "512k bits/s",
                                    "640k bits/s", "768k bits/s", "900k bits/s", "1500k bits/s"};
const Texts kCommonAudioBitrates = {"32k bits/s", "48k bits/s",  "64k bits/s",  "80k bits/s",
                                    "96k bits/s", "112k bits/s", "128k bits/s", "160k bits/s"};

// One row of a quality table; QualityPresets turns each row into a preset.
struct QualityLevel {
    const char* preset;
    const char* videoBitrate;
    const char* channels;
    const char* audioBitrate;
};

// "Meduim" is the preset name users have always seen; keep the spelling.
constexpr QualityLevel kQualitySetA[] = {
    {"Lowest Quality", "128k bits/s", "Mono", "32k bits/s"},
    {"Lower Quality", "256k bits/s", "Mono", "48k bits/s"},
    {"Low Quality", "384k bits/s", "Mono", "64k bits/s"},
    {"Normal Quality", "512k bits/s", "Stereo", "80k bits/s"},
    {"Meduim Quality", "640k bits/s", "Stereo", "96k bits/s"},
    {"Preferable Quality", "768k bits/s", "Stereo", "112k bits/s"},
    {"High Quality", "900k bits/s", "Stereo", "128k bits/s"},
    {"Superb Quality", "1500k bits/s", "Stereo", "160k bits/s"},
};

// Used by the PSP profile, whose bitrate lists hold the same values as these rows.
constexpr QualityLevel kQualitySetB[] = {
    {"Lowest Quality", "150k bits/s", "Mono", "16k bits/s"},
    {"Low Quality", "300k bits/s", "Mono", "32k bits/s"},
    {"Normal Quality", "450k bits/s", "Stereo", "48k bits/s"},
    {"Meduim Quality", "600k bits/s", "Stereo", "64k bits/s"},
    {"High Quality", "800k bits/s", "Stereo", "96k bits/s"},
    {"Superb Quality", "1000k bits/s", "Stereo", "128k bits/s"},
};

// Keeps the table's order; every preset carries kQualityOptions, so applying one leaves codec,
// resolution and frame rate alone.
std::vector<AdvancedOptions> QualityPresets(std::span<const QualityLevel> levels) {
    std::vector<AdvancedOptions> presets;
    for (const QualityLevel& level : levels) {
        AdvancedOptions preset;
        preset.preset = level.preset;
        preset.videoBitrate = level.videoBitrate;
        preset.channels = level.channels;
        preset.audioBitrate = level.audioBitrate;
        preset.optionMask = kQualityOptions;
        presets.push_back(std::move(preset));
    }
    return presets;
}

// All value lists start empty; the caller fills those its mask needs.
Profile NamedProfile(const char* name, const char* extension, std::uint32_t optionMask) {
    Profile profile;
    profile.name = name;
    profile.extension = extension;
    profile.optionMask = optionMask;
    return profile;
}

// Taken by value so VideoProfile can move each list into the profile.
struct VideoLists {
    Texts videoCodecs;
    Texts resolutions;
    Texts frameRates;
    Texts videoBitrates;
    Texts audioBitrates;
};

// A single-codec list: CommonLists("XVID") gives videoCodecs {"XVID"} with the shared resolution,
// frame rate and bitrate lists.
VideoLists CommonLists(const char* videoCodec) {
    return {{videoCodec},
            kCommonResolutions,
            kCommonFrameRates,
            kCommonVideoBitrates,
            kCommonAudioBitrates};
}

// ResetCurrent runs last, after all lists are set: for MP4-iPod the current choice becomes H264,
// 160X120, 14.985 fps, 128k bits/s video, Mono and 32k bits/s audio.
Profile VideoProfile(const char* name, const char* extension,
                     std::span<const QualityLevel> qualityLevels, VideoLists lists) {
    Profile profile = NamedProfile(name, extension, kVideoOptions);
    profile.presets = QualityPresets(qualityLevels);
    profile.videoCodecs = std::move(lists.videoCodecs);
    profile.resolutions = std::move(lists.resolutions);
    profile.frameRates = std::move(lists.frameRates);
    profile.videoBitrates = std::move(lists.videoBitrates);
    profile.channelModes = kChannelModes;
    profile.audioBitrates = std::move(lists.audioBitrates);
    ResetCurrent(profile);
    return profile;
}

// Presets come one per device model, in the order DeviceModelNames gives them.
Profile PhoneProfile() {
    Profile profile = NamedProfile("Mobile Phone-3GP", ".3gp", kAllOptions);
    for (const std::string& model : DeviceModelNames()) {
        profile.presets.push_back(MakeDevicePreset(model));
    }
    profile.videoCodecs = {"H263", "MPEG4"};
    profile.resolutions = {"128X96",  "160X120", "176X120", "176X144", "192X144", "240X180",
                           "320X240", "352X240", "352X288", "720X480", "720X576"};
    // 29.97 before 25 is the order users have always seen.
    profile.frameRates = {"10 fps",     "12 fps", "15 fps",    "18 fps", "20 fps",
                          "23.975 fps", "24 fps", "29.97 fps", "25 fps", "30 fps"};
    profile.videoBitrates = {"40k bits/s",  "80k bits/s",   "120k bits/s",
                             "190k bits/s", "256k bits/s",  "512k bits/s",
                             "768k bits/s", "1150k bits/s", "1500k bits/s"};
    profile.audioCodecs = {"AAC", "AMR-NB", "AMR-WB"};
    profile.channelModes = kChannelModes;
    profile.audioBitrates = {"12k bits/s",  "32k bits/s",  "48k bits/s",  "56k bits/s",
                             "64k bits/s",  "80k bits/s",  "96k bits/s",  "112k bits/s",
                             "128k bits/s", "160k bits/s", "192k bits/s", "224k bits/s",
                             "256k bits/s", "320k bits/s", "384k bits/s"};
    // With kAllOptions, ResetCurrent also picks "AAC" and "8000 HZ" as starting values.
    profile.sampleRates = {"8000 HZ", "11000 HZ", "22050 HZ", "32000 HZ", "44100 HZ", "48000 HZ"};
    ResetCurrent(profile);
    return profile;
}

// No presets; the current choice starts at Mono and 16k bits/s.
Profile Mp3Profile() {
    Profile profile = NamedProfile("MP3", ".mp3", kAudioOptions);
    profile.channelModes = kChannelModes;
    profile.audioBitrates = {"16k bits/s", "32k bits/s",  "48k bits/s", "64k bits/s",
                             "96k bits/s", "128k bits/s", "160k bits/s"};
    ResetCurrent(profile);
    return profile;
}

// Only the name is set; every other field keeps its default.
AdvancedOptions DiscPreset(const char* name) {
    AdvancedOptions preset;
    preset.preset = name;
    return preset;
}

// Only the preset name matters for a disc: it selects the encoder's disc target.
Profile DiscProfile(const char* name, const char* palPreset, const char* ntscPreset) {
    // A mask of zero means ResetCurrent would clear every field, so it is not called here.
    Profile profile = NamedProfile(name, kMpg, 0);
    profile.presets = {DiscPreset(palPreset), DiscPreset(ntscPreset)};
    // The current choice is a copy of the PAL preset, so its preset name is "VCD PAL" and the
    // like, not kCustomQuality.
    profile.current = profile.presets.front();
    // Matches the profile's mask of zero whatever the preset's default mask is.
    profile.current.optionMask = 0;
    return profile;
}

// Serves both overloads: a const list yields a const pointer. Returns the first exact name match
// or nullptr.
template <typename List> auto FindIn(List& list, const std::string& name) {
    const auto found = std::ranges::find(list, name, &Profile::name);
    return found == list.end() ? nullptr : &*found;
}

} // namespace

void BuildProfileList(ProfileList& list) {
    // Starts from the shared lists and widens the codec choice.
    VideoLists ipodLists = CommonLists("H264");
    ipodLists.videoCodecs = {"H264", "MPEG4", "XVID"};
    // Given in VideoLists field order: codecs, resolutions, frame rates, video bitrates, audio
    // bitrates.
    const VideoLists pspLists = {
        {"MPEG4"},
        {"320X240", "368X208", "400X192"},
        {"14.985 fps", "29.97 fps"},
        {"150k bits/s", "300k bits/s", "450k bits/s", "600k bits/s", "800k bits/s", "1000k bits/s"},
        {"16k bits/s", "32k bits/s", "48k bits/s", "64k bits/s", "96k bits/s", "128k bits/s"}};
    VideoLists zuneLists = CommonLists("Zune Video");
    // Zune keeps the shared lists except for its own resolutions.
    zuneLists.resolutions = {"160X120", "320X240", "480X360", "640X480"};

    // Push order is list order; since FindProfile returns the first match, a later profile with a
    // repeated name could never be found.
    list.push_back(VideoProfile("MP4-iPod", kMp4, kQualitySetA, ipodLists));
    list.push_back(VideoProfile("MP4-PSP", kMp4, kQualitySetB, pspLists));
    list.push_back(PhoneProfile());
    list.push_back(Mp3Profile());
    list.push_back(VideoProfile("AVI-Xvid", ".avi", kQualitySetA, CommonLists("XVID")));
    list.push_back(VideoProfile("Flash-SWF", ".swf", kQualitySetA, CommonLists("Flash SWF")));
    list.push_back(VideoProfile("Zune Video", kMp4, kQualitySetA, zuneLists));
    list.push_back(VideoProfile("Quick Time-MOV", ".mov", kQualitySetA, CommonLists("QuickTime")));
    list.push_back(DiscProfile("MPEG-VCD", "VCD PAL", "VCD NTSC"));
    list.push_back(DiscProfile("MPEG-SVCD", "SVCD PAL", "SVCD NTSC"));
    list.push_back(DiscProfile("MPEG2-DVD", "DVD PAL", "DVD NTSC"));
}

// Appended after the built-in profiles, moving each out of the returned list.
void AppendModernProfiles(ProfileList& list) {
    for (Profile& profile : ModernProfiles()) {
        list.push_back(std::move(profile));
    }
}

void BuildFullProfileList(ProfileList& list) {
    BuildProfileList(list);
    AppendModernProfiles(list);
}

// The name and presets stay as they are; only the current choice is rebuilt.
void ResetCurrent(Profile& profile) {
    AdvancedOptions& current = profile.current;
    for (const OptionField& field : kOptionFields) {
        const Texts& choices = profile.*field.choices;
        const bool applies = (profile.optionMask & field.bit) != 0 && !choices.empty();
        current.*field.value = applies ? choices.front() : std::string();
    }
    // Marks the choice as no preset, whatever preset was chosen before.
    current.preset = kCustomQuality;
    current.optionMask = profile.optionMask;
}

// A linear search by exact, case-sensitive name.
Profile* FindProfile(ProfileList& list, const std::string& name) {
    return FindIn(list, name);
}

const Profile* FindProfile(const ProfileList& list, const std::string& name) {
    return FindIn(list, name);
}

} // namespace brelox
