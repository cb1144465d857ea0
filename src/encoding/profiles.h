#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelox {

// Bits of AdvancedOptions::optionMask and Profile::optionMask: which option fields carry a value.
enum OptionBit : std::uint32_t {
    OPT_VIDEO_CODEC = 0x01,
    OPT_VIDEO_BITRATE = 0x02,
    OPT_RESOLUTION = 0x04,
    OPT_FRAME_RATE = 0x08,
    OPT_AUDIO_BITRATE = 0x10,
    OPT_CHANNELS = 0x20,
    OPT_SAMPLE_RATE = 0x40,
    OPT_AUDIO_CODEC = 0x80,
};

inline constexpr const char* kCustomQuality = "Custom Quality";

// One complete set of encoding options, held as the texts the user sees ("128k bits/s").
// A field whose bit is clear in optionMask holds the empty text.
struct AdvancedOptions {
    std::string preset;
    std::string videoCodec;
    std::string resolution;
    std::string frameRate;
    std::string videoBitrate;
    std::string audioCodec;
    std::string channels;
    std::string audioBitrate;
    std::string sampleRate;
    std::uint32_t optionMask = 0;

    bool operator==(const AdvancedOptions&) const = default;
};

struct Profile {
    std::string name;
    std::vector<AdvancedOptions> presets;
    std::vector<std::string> videoCodecs;
    std::vector<std::string> resolutions;
    std::vector<std::string> frameRates;
    std::vector<std::string> videoBitrates;
    std::vector<std::string> audioCodecs;
    std::vector<std::string> channelModes;
    std::vector<std::string> audioBitrates;
    std::vector<std::string> sampleRates;
    AdvancedOptions current;
    std::uint32_t optionMask = 0;
    // The extension the add-file dialog gives the converted file, dot included.
    std::string extension;
};

// Built once and never reordered or resized afterwards, so references to its profiles stay valid.
using ProfileList = std::vector<Profile>;

// Appends the eleven profiles in their display order.
void BuildProfileList(ProfileList& list);

// Sets `current` to the first value of every list whose bit the profile has, "Custom Quality".
void ResetCurrent(Profile& profile);

// The complete option set of one phone model of the "Mobile Phone-3GP" profile.
AdvancedOptions MakeDevicePreset(const std::string& model);

// The 56 phone models, in display order.
const std::vector<std::string>& DeviceModelNames();

// Exact, case-sensitive lookup; nullptr when no profile has that name.
Profile* FindProfile(ProfileList& list, const std::string& name);
const Profile* FindProfile(const ProfileList& list, const std::string& name);

} // namespace brelox
