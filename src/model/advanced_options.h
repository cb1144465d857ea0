#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
    // Constant quality instead of a bit rate; only the formats added after the first eleven.
    OPT_VIDEO_QUALITY = 0x100,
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
    // After the mask, so that the eleven formats' records keep their shape: e.g. "CRF 23".
    std::string videoQuality{};

    bool operator==(const AdvancedOptions&) const = default;
};

// Each option bit with the field it fills.
inline constexpr std::pair<std::uint32_t, std::string AdvancedOptions::*> kOptionValueFields[] = {
    {OPT_VIDEO_CODEC, &AdvancedOptions::videoCodec},
    {OPT_VIDEO_BITRATE, &AdvancedOptions::videoBitrate},
    {OPT_RESOLUTION, &AdvancedOptions::resolution},
    {OPT_FRAME_RATE, &AdvancedOptions::frameRate},
    {OPT_AUDIO_BITRATE, &AdvancedOptions::audioBitrate},
    {OPT_CHANNELS, &AdvancedOptions::channels},
    {OPT_SAMPLE_RATE, &AdvancedOptions::sampleRate},
    {OPT_AUDIO_CODEC, &AdvancedOptions::audioCodec},
    {OPT_VIDEO_QUALITY, &AdvancedOptions::videoQuality},
};

} // namespace brelox
