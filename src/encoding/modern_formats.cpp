#include "encoding/modern_formats.h"

#include <algorithm>
#include <utility>

namespace brelox {
namespace {

using Texts = std::vector<std::string>;

enum class Kind { kVideo, kAudio, kCopy };

// A quality level sets the constant quality and the audio bit rate; the size stays as chosen.
struct QualityLevel {
    const char* preset;
    const char* videoQuality;
    const char* audioBitrate;
};

constexpr std::uint32_t kLevelOptions = OPT_VIDEO_QUALITY | OPT_AUDIO_BITRATE;
constexpr std::uint32_t kVideoOptions = OPT_RESOLUTION | kLevelOptions;

struct Format {
    const char* name;
    const char* extension;
    Kind kind;
    // The encoder and its fixed settings (speed, pixel format); the quality comes from the options.
    Texts videoArguments;
    Texts videoQualities;
    std::vector<QualityLevel> levels;
    // Shown names; the first one's encoder is the format's audio encoder when there is one only.
    Texts audioCodecs;
    Texts audioBitrates;
    // The container's own settings, after everything else.
    Texts containerArguments;
};

// The names shown and the engine's encoders behind them.
constexpr std::pair<const char*, const char*> kAudioEncoders[] = {
    {"AAC", "aac"},
    {"Opus", "libopus"},
    {"FLAC", "flac"},
    {"MP3", "libmp3lame"},
};

// Puts the index at the front, so that a file plays while it is still being downloaded.
const Texts kFastStart = {"-movflags", "+faststart"};

// Players decode 4:2:0 eight bits everywhere; a 4:4:4 or ten-bit source would give a file that
// many of them refuse.
const Texts kPlayablePixels = {"-pix_fmt", "yuv420p"};

Texts Joined(Texts first, const Texts& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const Texts kAacRates = {"96k bits/s", "128k bits/s", "160k bits/s", "192k bits/s", "256k bits/s"};
const Texts kOpusRates = {"64k bits/s", "96k bits/s", "128k bits/s", "160k bits/s"};

const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"MP4 H.264 HD",
         ".mp4",
         Kind::kVideo,
         Joined({"-c:v", "libx264", "-preset", "medium"}, kPlayablePixels),
         {"CRF 18", "CRF 20", "CRF 23", "CRF 26", "CRF 28"},
         {{"Normal Quality", "CRF 23", "128k bits/s"},
          {"High Quality", "CRF 20", "160k bits/s"},
          {"Superb Quality", "CRF 18", "192k bits/s"},
          {"Small File", "CRF 28", "96k bits/s"}},
         {"AAC"},
         kAacRates,
         kFastStart},
        {"MKV H.265",
         ".mkv",
         Kind::kVideo,
         // x265 reports every setting it uses; only its errors belong in the engine's log.
         Joined({"-c:v", "libx265", "-preset", "fast", "-x265-params", "log-level=error"},
                kPlayablePixels),
         {"CRF 21", "CRF 24", "CRF 26", "CRF 28", "CRF 32"},
         {{"Normal Quality", "CRF 28", "128k bits/s"},
          {"High Quality", "CRF 24", "160k bits/s"},
          {"Superb Quality", "CRF 21", "192k bits/s"},
          {"Small File", "CRF 32", "96k bits/s"}},
         {"AAC", "Opus"},
         kAacRates,
         {}},
        {"WebM VP9",
         ".webm",
         Kind::kVideo,
         // A bit rate of 0 makes the quality the only target; speed 4 with row threads keeps
         // both cores of a small machine busy at a fair pace.
         Joined({"-c:v", "libvpx-vp9", "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                 "-row-mt", "1"},
                kPlayablePixels),
         {"CRF 24", "CRF 28", "CRF 31", "CRF 33", "CRF 38"},
         {{"Normal Quality", "CRF 33", "128k bits/s"},
          {"High Quality", "CRF 28", "160k bits/s"},
          {"Superb Quality", "CRF 24", "160k bits/s"},
          {"Small File", "CRF 38", "96k bits/s"}},
         {"Opus"},
         kOpusRates,
         {}},
        {"MP4 AV1",
         ".mp4",
         Kind::kVideo,
         // Preset 8 finishes a minute of 1080p in a few minutes on two cores; the slower ones
         // take hours for a small gain.
         Joined({"-c:v", "libsvtav1", "-preset", "8"}, kPlayablePixels),
         {"CRF 25", "CRF 30", "CRF 35", "CRF 38", "CRF 42"},
         {{"Normal Quality", "CRF 35", "128k bits/s"},
          {"High Quality", "CRF 30", "160k bits/s"},
          {"Superb Quality", "CRF 25", "192k bits/s"},
          {"Small File", "CRF 42", "96k bits/s"}},
         {"AAC"},
         kAacRates,
         kFastStart},
        {"M4A AAC",
         ".m4a",
         Kind::kAudio,
         {},
         {},
         {},
         {"AAC"},
         {"128k bits/s", "160k bits/s", "192k bits/s", "256k bits/s"},
         kFastStart},
        {"Opus Audio", ".opus", Kind::kAudio, {}, {}, {}, {"Opus"}, kOpusRates, {}},
        {"FLAC Lossless", ".flac", Kind::kAudio, {}, {}, {}, {"FLAC"}, {}, {}},
        {"MP3 High Quality",
         ".mp3",
         Kind::kAudio,
         {},
         {},
         {},
         {"MP3"},
         {"192k bits/s", "224k bits/s", "256k bits/s", "320k bits/s"},
         {}},
        {"Copy streams (MKV)", ".mkv", Kind::kCopy, {}, {}, {}, {}, {}, {}},
        {"Copy streams (MP4)", ".mp4", Kind::kCopy, {}, {}, {}, {}, {}, kFastStart},
    };
    return formats;
}

const Format* FindFormat(const std::string& name) {
    const auto& formats = Formats();
    const auto found = std::ranges::find_if(
        formats, [&name](const Format& format) { return name == format.name; });
    return found == formats.end() ? nullptr : &*found;
}

// The resolutions name a box the picture must fit in; it is never enlarged, keeps its shape, and
// its sides stay even, as 4:2:0 pictures need.
constexpr std::pair<const char*, const char*> kSizeFilters[] = {
    {kSourceSize, "scale=trunc(iw/2)*2:trunc(ih/2)*2"},
    {"1080p", "scale=w='min(iw,1920)':h='min(ih,1080)':force_original_aspect_ratio=decrease:"
              "force_divisible_by=2"},
    {"720p", "scale=w='min(iw,1280)':h='min(ih,720)':force_original_aspect_ratio=decrease:"
             "force_divisible_by=2"},
    {"480p", "scale=w='min(iw,854)':h='min(ih,480)':force_original_aspect_ratio=decrease:"
             "force_divisible_by=2"},
};

template <std::size_t N>
const char* Lookup(const std::pair<const char*, const char*> (&table)[N], const std::string& key) {
    for (const auto& [from, to] : table) {
        if (key == from) {
            return to;
        }
    }
    return nullptr;
}

// "128k bits/s" gives "128k".
std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// "CRF 23" gives "23"; any other text nothing.
std::string QualityNumber(const std::string& text) {
    constexpr std::string_view kPrefix = "CRF ";
    if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) {
        return {};
    }
    const std::string number = text.substr(kPrefix.size());
    return std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }) ? number
                                                                                    : std::string();
}

void Append(Texts& arguments, const Texts& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

// The chosen codec when the format offers a choice, else its only one.
const char* AudioEncoder(const Format& format, const AdvancedOptions& options) {
    const std::string& shown =
        format.audioCodecs.size() > 1 ? options.audioCodec : format.audioCodecs.front();
    return Lookup(kAudioEncoders, shown);
}

Texts AudioArguments(const Format& format, const AdvancedOptions& options) {
    Texts arguments;
    if (const char* encoder = AudioEncoder(format, options)) {
        Append(arguments, {"-c:a", encoder});
    }
    if (!format.audioBitrates.empty() && !options.audioBitrate.empty()) {
        Append(arguments, {"-b:a", FirstWord(options.audioBitrate)});
    }
    return arguments;
}

Texts VideoArguments(const Format& format, const AdvancedOptions& options) {
    const char* filter = Lookup(kSizeFilters, options.resolution);
    Texts arguments = {"-vf", filter != nullptr ? filter : Lookup(kSizeFilters, kSourceSize)};
    Append(arguments, format.videoArguments);
    if (const std::string quality = QualityNumber(options.videoQuality); !quality.empty()) {
        Append(arguments, {"-crf", quality});
    }
    return arguments;
}

Profile MakeProfile(const Format& format) {
    Profile profile;
    profile.name = format.name;
    profile.extension = format.extension;
    if (format.kind == Kind::kVideo) {
        profile.optionMask = kVideoOptions;
        profile.resolutions = {kSourceSize, "1080p", "720p", "480p"};
        profile.videoQualities = format.videoQualities;
    }
    if (format.audioCodecs.size() > 1) {
        profile.optionMask |= OPT_AUDIO_CODEC;
        profile.audioCodecs = format.audioCodecs;
    }
    if (!format.audioBitrates.empty()) {
        profile.optionMask |= OPT_AUDIO_BITRATE;
        profile.audioBitrates = format.audioBitrates;
    }
    for (const QualityLevel& level : format.levels) {
        AdvancedOptions preset;
        preset.preset = level.preset;
        preset.videoQuality = level.videoQuality;
        preset.audioBitrate = level.audioBitrate;
        preset.optionMask = kLevelOptions;
        profile.presets.push_back(std::move(preset));
    }
    ResetCurrent(profile);
    if (!profile.presets.empty()) {
        const AdvancedOptions& first = profile.presets.front();
        profile.current.preset = first.preset;
        profile.current.videoQuality = first.videoQuality;
        profile.current.audioBitrate = first.audioBitrate;
    }
    return profile;
}

} // namespace

std::vector<Profile> ModernProfiles() {
    std::vector<Profile> profiles;
    for (const Format& format : Formats()) {
        profiles.push_back(MakeProfile(format));
    }
    return profiles;
}

bool IsModernFormat(const std::string& profileName) {
    return FindFormat(profileName) != nullptr;
}

std::vector<std::string> ModernFormatArguments(const std::string& profileName,
                                               const AdvancedOptions& options) {
    const Format* format = FindFormat(profileName);
    if (format == nullptr) {
        return {};
    }
    Texts arguments;
    switch (format->kind) {
    case Kind::kVideo:
        arguments = VideoArguments(*format, options);
        Append(arguments, AudioArguments(*format, options));
        // Subtitles and data would be converted to what the container takes, which fails for
        // pictures (DVD, Blu-ray): the video and its sound are what these formats carry.
        Append(arguments, {"-sn", "-dn"});
        break;
    case Kind::kAudio:
        arguments = {"-vn", "-sn", "-dn"};
        Append(arguments, AudioArguments(*format, options));
        break;
    case Kind::kCopy:
        // Every picture and sound stream, as they are; subtitles and data often have no place in
        // the new container.
        arguments = {"-map", "0:v?", "-map", "0:a?", "-c", "copy"};
        break;
    }
    Append(arguments, format->containerArguments);
    return arguments;
}

} // namespace brelox
