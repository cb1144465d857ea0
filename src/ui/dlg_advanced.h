#pragma once

#include "encoding/profiles.h"
#include "ui/format_marks.h"
#include "ui/resize_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <array>

namespace brelox {

// "Advanced Setting": the encoding options of one profile, chosen as a ready-made set (a quality
// level, a phone model, a disc format) or "Custom Quality", then option by option where the
// profile allows it. Works on a copy: the profile is never written, the caller stores Options()
// after OK.
//
// A format of constant quality shows "Video Quality:" with its quality levels in the video bit
// rate's row, which it does not have.
//
// Every opening starts on the first preset and the first value of every list, not on the
// profile's current options.
//
// The nine rows are reached by their control ids, for the label and the list alike:
//   row           label  list          row            label  list
//   quality       1023   1031          audio bitrate  1029   1036
//   video codec   1025   1032          audio channel  1030   1024
//   video bitrate 1026   1033          audio codec    1037   1039
//   frame rate    1027   1034          audio sample   1038   1040
//   resolution    1028   1035
// Every label and list also carries its id as its objectName ("1031").
class CDlgAdvanced : public CXTResizeDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 108;
    static constexpr int kPresetLabelId = 1023;
    static constexpr int kPresetListId = 1031;
    static constexpr int kRowCount = 9;

    explicit CDlgAdvanced(const Profile& profile, QWidget* parent = nullptr);
    ~CDlgAdvanced() override;

    // Presets whose encoder the engine lacks are greyed, with the reason as their tip.
    void SetEngineEncoders(EngineEncoders encoders) { engineEncoders_ = std::move(encoders); }

    // Before the first OK, a copy of the profile's current options.
    const AdvancedOptions& Options() const { return options_; }

    // nullptr for an id that is not one of the table above.
    QLabel* Label(int id) const;
    QComboBox* List(int id) const;

protected:
    void OnInitDialog() override;

private:
    void MakeControls();
    void FillLists();
    // Rows 2 to 9: enabled exactly when the profile has their option.
    void EnableByMask();
    // Selects the chosen preset's values and locks their rows; "Custom Quality" unlocks them.
    void ApplyPreset();
    void SelectPresetValues(const AdvancedOptions& preset);
    // The working copy from the lists.
    void CollectOptions();
    void OnOK();
    bool IsDiscProfile() const;

    const Profile& profile_;
    AdvancedOptions options_;
    EngineEncoders engineEncoders_;
    // Row 0 is the preset row; rows 1 to 8 hold the options in display order.
    std::array<QLabel*, kRowCount> labels_{};
    std::array<QComboBox*, kRowCount> lists_{};
};

} // namespace brelox
