/*
 * Greys the combo-box items of formats or presets whose encoder the engine lacks, and gives each a
 * tip naming that encoder. Both marking functions walk the list, work out each item's options, ask
 * MissingEncoder and pass its answer to Mark, which either sets the greyed colour and the tip or
 * clears both.
 */
#include "ui/format_marks.h"

#include "encoding/engine_encoders.h"

#include <QComboBox>
#include <QPalette>
#include <QVariant>

namespace brelox {
namespace {

void Mark(QComboBox& list, int index, const std::string& missing) {
    // An empty name clears both roles, so an item marked before gets its normal look back.
    if (missing.empty()) {
        list.setItemData(index, QVariant(), Qt::ForegroundRole);
        list.setItemData(index, QVariant(), Qt::ToolTipRole);
        return;
    }
    list.setItemData(index, list.palette().color(QPalette::Disabled, QPalette::Text),
                     Qt::ForegroundRole);
    list.setItemData(index,
                     QString::fromLatin1(kEncoderMissingTip).arg(QString::fromStdString(missing)),
                     Qt::ToolTipRole);
}

} // namespace

std::string MissingEncoder(const Profile& profile, const AdvancedOptions& options,
                           const EngineEncoders& encoders) {
    if (!encoders || encoders->empty()) {
        return {};
    }
    return MissingEncoderFor(profile.name, options, *encoders);
}

AdvancedOptions OptionsWithPreset(const Profile& profile, const AdvancedOptions& preset) {
    AdvancedOptions options = profile.current;
    options.preset = preset.preset;
    for (const auto& [bit, field] : kOptionValueFields) {
        // A value is taken only when both masks carry its bit; a bit the preset sets but the
        // profile lacks keeps the current value.
        if ((preset.optionMask & profile.optionMask & bit) != 0) {
            options.*field = preset.*field;
        }
    }
    return options;
}

void MarkFormatsWithoutEncoder(QComboBox& list, const ProfileList& profiles,
                               const EngineEncoders& encoders) {
    // Items beyond the shorter of the list and the profiles are left as they are.
    const int count = std::min(list.count(), static_cast<int>(profiles.size()));
    for (int i = 0; i < count; ++i) {
        const Profile& profile = profiles[static_cast<std::size_t>(i)];
        Mark(list, i, MissingEncoder(profile, profile.current, encoders));
    }
}

void MarkPresetsWithoutEncoder(QComboBox& list, const Profile& profile,
                               const EngineEncoders& encoders) {
    const int count = std::min(list.count(), static_cast<int>(profile.presets.size()));
    for (int i = 0; i < count; ++i) {
        const AdvancedOptions& preset = profile.presets[static_cast<std::size_t>(i)];
        Mark(list, i, MissingEncoder(profile, OptionsWithPreset(profile, preset), encoders));
    }
}

} // namespace brelox
