#pragma once

#include "encoding/profiles.h"

#include <QString>
#include <optional>
#include <set>
#include <string>

class QComboBox;

namespace brelox {

// The engine's encoders as read once at start; nothing while they are not known, or when the
// engine listed none (then it said nothing useful, and nothing is refused for it).
using EngineEncoders = std::optional<std::set<std::string>>;

// %1 is the encoder's name.
inline constexpr const char* kEncoderMissingTip =
    "The engine has no encoder \"%1\" for this format, please choose another one";

// The first encoder that a task with these options needs and the engine lacks; empty when none
// is missing or the encoders are not known.
std::string MissingEncoder(const Profile& profile, const AdvancedOptions& options,
                           const EngineEncoders& encoders);

// What the advanced dialog gives for a preset: its values where it sets them, the profile's
// current options elsewhere.
AdvancedOptions OptionsWithPreset(const Profile& profile, const AdvancedOptions& preset);

// Greys the formats (items of `list`, in the order of `profiles`) whose encoder the engine lacks
// and gives each the reason as its tip; the others get their normal look back. They stay
// selectable, so that OK can say what is wrong.
void MarkFormatsWithoutEncoder(QComboBox& list, const ProfileList& profiles,
                               const EngineEncoders& encoders);

// The same for the presets of one profile, the first items of `list`.
void MarkPresetsWithoutEncoder(QComboBox& list, const Profile& profile,
                               const EngineEncoders& encoders);

} // namespace brelox
