/*
 * Builds advanced-option presets for a fixed list of phone models and lists those models for
 * display. Each option field has a rule: a default value plus groups of short model names that
 * carry their own value. MakeDevicePreset strips the maker prefix and looks the short name up in
 * every rule. DeviceModelNames joins the maker back onto each table entry, so every name taken
 * from that list maps back to its groups.
 */
#include "encoding/profiles.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace brelox {

namespace {

// Presets set all eight option bits, since MakeDevicePreset fills every one of these fields.
constexpr std::uint32_t kAllOptions = OPT_VIDEO_CODEC | OPT_VIDEO_BITRATE | OPT_RESOLUTION |
                                      OPT_FRAME_RATE | OPT_AUDIO_BITRATE | OPT_CHANNELS |
                                      OPT_SAMPLE_RATE | OPT_AUDIO_CODEC;
// Every device preset is mono, whatever the model.
constexpr const char* kPhoneChannels = "Mono";

// Every model is a Nokia; the tables below leave the maker out.
constexpr std::string_view kMaker = "Nokia ";

// The display order: numbered models, then the Communicators, then the E and N series.
constexpr std::string_view kNumberedModels[] = {
    "3230",  "3250",  "5140", "5500", "6020", "6021",  "6101", "6102", "6152", "6155",
    "6155i", "6170",  "6220", "6230", "6235", "6235i", "6255", "6260", "6600", "6620",
    "6630",  "6630i", "6650", "6651", "6670", "6680",  "6681", "6682", "6810", "6820",
    "6822",  "7260",  "7270", "7600", "7610", "7710",  "8800", "8801", "9300", "9500"};
constexpr std::string_view kCommunicatorModels[] = {"Communicator 9300", "Communicator 9300i",
                                                    "Communicator 9500"};
constexpr std::string_view kSeriesModels[] = {"E50", "E60", "E61", "E70", "N70", "N71", "N72",
                                              "N73", "N80", "N90", "N91", "N92", "N93"};
// The order of the series here fixes the order of DeviceModelNames.
constexpr std::span<const std::string_view> kModelSeries[] = {kNumberedModels, kCommunicatorModels,
                                                              kSeriesModels};

struct ModelGroup {
    const char* value;
    std::vector<std::string_view> models;
};

// Groups are tried in order and the first that holds the model wins, so a model listed in two
// groups takes the earlier value.
struct FieldRule {
    // A pointer to member, so that one loop in MakeDevicePreset can fill any string field of
    // AdvancedOptions.
    std::string AdvancedOptions::*field;
    const char* fallback;
    std::vector<ModelGroup> groups;
};

// Worked example for "Nokia E61": video codec MPEG4, resolution 320X240, frame rate 15 fps (it is
// in no frame-rate group), video bitrate 256k bits/s, audio codec AAC, audio bitrate 128k bits/s
// and sample rate 22050 HZ.
const std::vector<FieldRule> kFieldRules = {
    {&AdvancedOptions::videoCodec, "H263", {{"MPEG4", {"E61", "E70", "N92"}}}},
    {&AdvancedOptions::resolution,
     "176X144",
     {{"128X96",
       {"5140", "5500", "6020", "6021", "6101", "6102", "6152", "6170", "6220", "6230", "6235",
        "6235i", "6255", "6650", "6651", "6810", "6820"}},
      {"352X288", {"E50", "E60", "N80", "N90", "N93"}},
      {"320X240", {"E61", "E70", "N71", "N73", "N92"}}}},
    {&AdvancedOptions::frameRate,
     "15 fps",
     {{"10 fps", {"5140", "7260"}},
      {"12 fps", {"5500", "Communicator 9300i", "Communicator 9300", "Communicator 9500", "E50"}},
      {"25 fps",
       {"6020", "6021", "6101", "6102", "6152", "6170", "6220", "6230", "6235", "6235i", "6255",
        "6650", "6651", "6810", "6820"}}}},
    {&AdvancedOptions::videoBitrate,
     "120k bits/s",
     {{"40k bits/s", {"5140", "7260"}},
      {"80k bits/s", {"5500", "Communicator 9500"}},
      {"190k bits/s", {"6630", "6630i"}},
      {"256k bits/s",
       {"3250", "6680", "6681", "6682", "E50", "E60", "E61", "E70", "N70", "N71", "N72", "N73",
        "N80", "N90", "N91", "N92", "N93"}}}},
    {&AdvancedOptions::audioCodec, "AAC", {{"AMR-NB", {"6600", "6822", "9300", "9500"}}}},
    {&AdvancedOptions::audioBitrate,
     "128k bits/s",
     {{"64k bits/s",
       {"3230", "5500", "6155", "6155i", "6260", "6600", "6620", "6670", "6822", "7270", "7600",
        "7610", "7710", "Communicator 9300", "Communicator 9300i", "Communicator 9500"}},
      {"12k bits/s", {"5140", "7260", "8800", "8801", "9300", "9500"}}}},
    {&AdvancedOptions::sampleRate,
     "22050 HZ",
     {{"8000 HZ", {"5140", "6600", "6822", "7260", "8800", "8801", "9300", "9500"}}}},
};

// A name without the maker belongs to no group and so takes every default.
std::string_view WithoutMaker(std::string_view model) {
    return model.starts_with(kMaker) ? model.substr(kMaker.size()) : std::string_view();
}

// Each group is searched linearly. An empty short model matches no entry, so it gets the fallback.
const char* ValueFor(const FieldRule& rule, std::string_view shortModel) {
    for (const ModelGroup& group : rule.groups) {
        if (std::ranges::find(group.models, shortModel) != group.models.end()) {
            return group.value;
        }
    }
    return rule.fallback;
}

} // namespace

// The preset keeps the full name as given, even when the name lacks the maker and therefore gets
// only defaults. Channels and the option mask are set the same for every model.
AdvancedOptions MakeDevicePreset(const std::string& model) {
    const std::string_view shortModel = WithoutMaker(model);
    AdvancedOptions preset;
    preset.preset = model;
    for (const FieldRule& rule : kFieldRules) {
        preset.*rule.field = ValueFor(rule, shortModel);
    }
    preset.channels = kPhoneChannels;
    preset.optionMask = kAllOptions;
    return preset;
}

const std::vector<std::string>& DeviceModelNames() {
    // Built once, on the first call, and kept for the rest of the program, so the returned
    // reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const std::span<const std::string_view> series : kModelSeries) {
            for (const std::string_view model : series) {
                all.push_back(std::string(kMaker).append(model));
            }
        }
        return all;
    }();
    return names;
}

} // namespace brelox
