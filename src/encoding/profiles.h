#pragma once

#include "model/advanced_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brelox {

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
    // The constant-quality levels offered instead of video bit rates (OPT_VIDEO_QUALITY).
    std::vector<std::string> videoQualities;
};

// Built once and never reordered or resized afterwards, so references to its profiles stay valid.
using ProfileList = std::vector<Profile>;

// Appends the eleven profiles in their display order.
void BuildProfileList(ProfileList& list);

// Appends the formats of today after the eleven: HD H.264, H.265, VP9 and AV1 video, AAC, Opus,
// FLAC and high-rate MP3 audio, and copies of the streams into a new container. Their `current`
// is their first preset, so a task added without the advanced dialog gets what it would show.
void AppendModernProfiles(ProfileList& list);

// The whole format list the program offers: the eleven, then the modern ones.
void BuildFullProfileList(ProfileList& list);

// The first entry of a modern format's resolution list: the picture keeps its size.
inline constexpr const char* kSourceSize = "Source size";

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
