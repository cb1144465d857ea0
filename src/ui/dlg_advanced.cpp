/*
 * Shows one drop-down list per row: a preset list first, then eight encoding options whose choices
 * come from the Profile. OnInitDialog labels the rows, enables the option rows by the profile's
 * option mask, fills the lists and applies the selected preset; each later change of the preset
 * list runs ApplyPreset again. A named preset selects its values in the rows it covers and
 * disables those rows, while the custom entry re-enables rows by mask. Each time, the selections
 * are copied into options_, and rows the profile disallows are left empty.
 */
#include "ui/dlg_advanced.h"

#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"

#include <QSignalBlocker>
#include <cstdint>
#include <string>
#include <vector>

namespace brelox {
namespace {

constexpr int kWidthUnits = 213;
constexpr int kHeightUnits = 163;
constexpr const char* kTitle = "Advanced Setting";
constexpr const char* kQualityLabel = "Quality:";
constexpr const char* kFormatLabel = "Format:";
constexpr const char* kOkCaption = "&OK";
constexpr const char* kCancelCaption = "&Cancel";

using OptionList = std::vector<std::string> Profile::*;
using OptionField = std::string AdvancedOptions::*;

// A row ties a label id and a list id to its option bit, to the Profile member listing its
// choices, and to the AdvancedOptions member that receives the selection; the preset row has
// neither member and bit 0.
struct Row {
    int y;
    int labelId;
    const char* labelText;
    int listId;
    std::uint32_t bit;
    OptionList values;
    OptionField field;
};

// The preset row first, then the eight options in display order.
const std::array<Row, CDlgAdvanced::kRowCount> kRows = {{
    {7, CDlgAdvanced::kPresetLabelId, kQualityLabel, CDlgAdvanced::kPresetListId, 0, nullptr,
     nullptr},
    {22, 1025, "Video Codec:", 1032, OPT_VIDEO_CODEC, &Profile::videoCodecs,
     &AdvancedOptions::videoCodec},
    {37, 1026, "Video Bitrate:", 1033, OPT_VIDEO_BITRATE, &Profile::videoBitrates,
     &AdvancedOptions::videoBitrate},
    {52, 1027, "Video Frame Rate:", 1034, OPT_FRAME_RATE, &Profile::frameRates,
     &AdvancedOptions::frameRate},
    {67, 1028, "Video Resolution:", 1035, OPT_RESOLUTION, &Profile::resolutions,
     &AdvancedOptions::resolution},
    {82, 1029, "Audio Bitrate:", 1036, OPT_AUDIO_BITRATE, &Profile::audioBitrates,
     &AdvancedOptions::audioBitrate},
    {97, 1030, "Audio Channel:", 1024, OPT_CHANNELS, &Profile::channelModes,
     &AdvancedOptions::channels},
    {112, 1037, "Audio Codec:", 1039, OPT_AUDIO_CODEC, &Profile::audioCodecs,
     &AdvancedOptions::audioCodec},
    {127, 1038, "Audio Sample:", 1040, OPT_SAMPLE_RATE, &Profile::sampleRates,
     &AdvancedOptions::sampleRate},
}};

constexpr std::size_t kBitrateRow = 2;
// Shares the bit rate row's position and ids, so it reuses that row's widgets; only its text, bit
// and members differ.
const Row kQualityRow = {37,
                         1026,
                         "Video Quality:",
                         1033,
                         OPT_VIDEO_QUALITY,
                         &Profile::videoQualities,
                         &AdvancedOptions::videoQuality};

// The order in which a preset's values are selected.
constexpr std::array<std::uint32_t, 9> kPresetOrder = {
    OPT_VIDEO_BITRATE, OPT_VIDEO_QUALITY, OPT_VIDEO_CODEC, OPT_FRAME_RATE,  OPT_RESOLUTION,
    OPT_AUDIO_BITRATE, OPT_CHANNELS,      OPT_SAMPLE_RATE, OPT_AUDIO_CODEC,
};

// The quality row stands in the bit rate's place where the profile has it.
const Row& RowAt(const Profile& profile, std::size_t row) {
    // Row 2 of a profile with OPT_VIDEO_QUALITY gives the quality row; every other index maps
    // straight to kRows.
    const bool quality = (profile.optionMask & OPT_VIDEO_QUALITY) != 0;
    return row == kBitrateRow && quality ? kQualityRow : kRows[row];
}

std::size_t RowOfBit(const Profile& profile, std::uint32_t bit) {
    // Starts at 1 to skip the preset row. 0 is also the not-found answer, as for OPT_VIDEO_BITRATE
    // on a profile that shows quality in its place.
    for (std::size_t row = 1; row < kRows.size(); ++row) {
        if (RowAt(profile, row).bit == bit) {
            return row;
        }
    }
    return 0;
}

const AdvancedOptions* FindPreset(const Profile& profile, const std::string& name) {
    for (const AdvancedOptions& preset : profile.presets) {
        // The first preset with that exact name wins; unlike the option values, the case must
        // match.
        if (preset.preset == name) {
            return &preset;
        }
    }
    return nullptr;
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

CDlgAdvanced::CDlgAdvanced(const Profile& profile, QWidget* parent)
    : CXTResizeDialog(parent), profile_(profile), options_(profile.current) {
    MakeControls();
}

CDlgAdvanced::~CDlgAdvanced() = default;

void CDlgAdvanced::MakeControls() {
    const CDialogUnits units(font());
    setFixedSize(units.Size(kWidthUnits, kHeightUnits));
    // Widgets come from kRows alone; the quality row needs none of its own.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const Row& row = kRows[i];
        labels_[i] = new QLabel(this);
        labels_[i]->setObjectName(QString::number(row.labelId));
        labels_[i]->setGeometry(units.Rect(7, row.y, 85, 12));
        lists_[i] = new DialogComboBox(this);
        lists_[i]->setObjectName(QString::number(row.listId));
        lists_[i]->setGeometry(units.Rect(104, row.y, 102, 12));
    }
    auto* ok = new DialogButton(QString::fromLatin1(kOkCaption), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.Rect(55, 143, 50, 12));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgAdvanced::OnOK);
    auto* cancel = new DialogButton(QString::fromLatin1(kCancelCaption), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.Rect(115, 143, 50, 12));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the preset list is connected, so changes in the option lists reach options_ only
    // through ApplyPreset or OnOK.
    connect(lists_[0], &QComboBox::currentIndexChanged, this, &CDlgAdvanced::ApplyPreset);
}

QLabel* CDlgAdvanced::Label(int id) const {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].labelId == id) {
            return labels_[i];
        }
    }
    return nullptr;
}

QComboBox* CDlgAdvanced::List(int id) const {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].listId == id) {
            return lists_[i];
        }
    }
    return nullptr;
}

bool CDlgAdvanced::IsDiscProfile() const {
    for (const char* disc : {"MPEG-VCD", "MPEG-SVCD", "MPEG2-DVD"}) {
        if (profile_.name == disc) {
            return true;
        }
    }
    return false;
}

void CDlgAdvanced::OnInitDialog() {
    CXTResizeDialog::OnInitDialog();
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        // Set here rather than in MakeControls because the text of row 2 depends on the profile.
        labels_[i]->setText(QString::fromLatin1(RowAt(profile_, i).labelText));
    }
    setWindowTitle(QString::fromLatin1(kTitle));
    // Enabling comes before the preset is applied, so a named preset then disables just the rows
    // it sets.
    EnableByMask();
    FillLists();
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        TieLabel(labels_[i], lists_[i]);
    }
    ApplyPreset();
}

// Filling selects the first item on its own; the preset is applied once, afterwards.
void CDlgAdvanced::FillLists() {
    // Only the preset list's signal is connected in this file, so only that list is blocked.
    const QSignalBlocker blocker(lists_[0]);
    for (QComboBox* list : lists_) {
        list->clear();
    }
    for (const AdvancedOptions& preset : profile_.presets) {
        lists_[0]->addItem(Text(preset.preset));
    }
    // Disc profiles get no custom entry, so only their presets can be chosen, and the first label
    // reads "Format:".
    if (IsDiscProfile()) {
        labels_[0]->setText(QString::fromLatin1(kFormatLabel));
    } else {
        lists_[0]->addItem(QString::fromLatin1(kCustomQuality));
    }
    for (std::size_t i = 1; i < kRows.size(); ++i) {
        // The member pointer picks the row's choices, for example Profile::videoQualities for row
        // 2 of a quality profile.
        for (const std::string& value : profile_.*RowAt(profile_, i).values) {
            lists_[i]->addItem(Text(value));
        }
    }
    for (QComboBox* list : lists_) {
        // An empty list gets -1, which means no selection, so its currentText is empty.
        list->setCurrentIndex(list->count() > 0 ? 0 : -1);
    }
    MarkPresetsWithoutEncoder(*lists_[0], profile_, engineEncoders_);
}

void CDlgAdvanced::EnableByMask() {
    for (std::size_t i = 1; i < kRows.size(); ++i) {
        const bool allowed = (profile_.optionMask & RowAt(profile_, i).bit) != 0;
        labels_[i]->setEnabled(allowed);
        lists_[i]->setEnabled(allowed);
    }
}

void CDlgAdvanced::ApplyPreset() {
    const std::string chosen = lists_[0]->currentText().toStdString();
    // The custom entry re-enables rows by mask, undoing what a preset disabled. A name that
    // matches no preset changes nothing, but the options are still collected.
    if (chosen == kCustomQuality) {
        EnableByMask();
    } else if (const AdvancedOptions* preset = FindPreset(profile_, chosen)) {
        SelectPresetValues(*preset);
    }
    CollectOptions();
}

// Rows the preset leaves alone keep their selection and their state.
void CDlgAdvanced::SelectPresetValues(const AdvancedOptions& preset) {
    for (std::uint32_t bit : kPresetOrder) {
        // A bit counts only when both the preset and the profile carry it.
        if ((preset.optionMask & profile_.optionMask & bit) == 0) {
            continue;
        }
        // This is 0 when no shown row has the bit, as for the bit rate on a profile that also has
        // quality.
        const std::size_t row = RowOfBit(profile_, bit);
        if (row == 0) {
            continue;
        }
        // findText returns -1 when the value is missing, and that clears the list's selection.
        QComboBox* list = lists_[row];
        // Qt::MatchFixedString compares without regard to case.
        list->setCurrentIndex(
            list->findText(Text(preset.*RowAt(profile_, row).field), Qt::MatchFixedString));
        // The row stays locked until the custom entry is chosen and re-enables rows by mask.
        labels_[row]->setEnabled(false);
        list->setEnabled(false);
    }
}

void CDlgAdvanced::CollectOptions() {
    options_.preset = lists_[0]->currentText().toStdString();
    for (std::size_t i = 1; i < kRows.size(); ++i) {
        const Row& row = RowAt(profile_, i);
        const bool allowed = (profile_.optionMask & row.bit) != 0;
        // Disallowed rows are written as empty strings instead of keeping the profile's current
        // value.
        options_.*row.field = allowed ? lists_[i]->currentText().toStdString() : std::string();
    }
    // The stored mask is the profile's, not the chosen preset's.
    options_.optionMask = profile_.optionMask;
}

void CDlgAdvanced::OnOK() {
    // Collected again because the option lists are not connected, so their changes since the last
    // ApplyPreset are not yet in options_.
    CollectOptions();
    accept();
}

} // namespace brelox
