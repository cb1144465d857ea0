/*
 * Builds the "Directory" settings page and moves its values between the public fields and the
 * controls. The constructor lays out the folder label and field and the conversions label and
 * count, all in dialog units of the page's font. Open() must come before ControlsToFields(),
 * because only Open() creates the check box that both field transfers use. Each Open() replaces
 * the check box, fills every control from the fields and then sets the folder field to choose
 * directories only and to be read-only. ControlsToFields() copies the controls back.
 */
#include "ui/dlg_directory_setting.h"

#include "ui/dialog_units.h"
#include "ui/toolkit/browse_edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace brelox {
namespace {

constexpr int kWidthUnits = 204;
constexpr int kHeightUnits = 113;
constexpr const char* kDeleteText = "Delete downloaded file after converting";
constexpr const char* kDirectoryLabel = "The directory of downloaded file:";
constexpr const char* kConversionsLabel = "Conversions at the same time:";

} // namespace

CDlgDirectorySetting::CDlgDirectorySetting(IFileDialogs& fileDialogs, QWidget* parent)
    : QWidget(parent) {
    const CDialogUnits units(font());
    resize(units.Size(kWidthUnits, kHeightUnits));
    directoryLabel_ = new QLabel(this);
    directoryLabel_->setObjectName(QStringLiteral("1057"));
    directoryLabel_->setGeometry(units.Rect(7, 20, 190, 10));
    directoryEdit_ = new CXTBrowseEdit(fileDialogs, this);
    directoryEdit_->SetTheme(xtThemeFlat);
    directoryEdit_->setObjectName(QString::number(kDirectoryId));
    directoryEdit_->setGeometry(units.Rect(7, 33, 168, 13));
    conversionsLabel_ = new QLabel(QString::fromLatin1(kConversionsLabel), this);
    conversionsLabel_->setObjectName(QStringLiteral("1059"));
    conversionsLabel_->setGeometry(units.Rect(7, 57, 120, 10));
    conversionsBox_ = new QSpinBox(this);
    conversionsBox_->setObjectName(QString::number(kConversionsId));
    conversionsBox_->setGeometry(units.Rect(130, 55, 38, 13));
    // A count outside this range is clamped by the spin box, so ControlsToFields() stores the
    // clamped value.
    conversionsBox_->setRange(1, MaxConversionsAtOnce());
    conversionsLabel_->setBuddy(conversionsBox_);
    directoryLabel_->setBuddy(directoryEdit_);
}

CDlgDirectorySetting::~CDlgDirectorySetting() = default;

void CDlgDirectorySetting::MakeCheckBox() {
    // On the first Open() the pointer is still null, so nothing is deleted; on later ones the
    // earlier box is removed before the new one takes its place.
    delete deleteBox_;
    const CDialogUnits units(font());
    deleteBox_ = new QCheckBox(QString::fromLatin1(kDeleteText), this);
    deleteBox_->setObjectName(QString::number(kDeleteDownloadedId));
    // The rectangle is given by its edges: left 7, top 4, right 157, bottom 17, so its width is
    // 150 and its height 13.
    deleteBox_->setGeometry(units.Rect(7, 4, 157 - 7, 17 - 4));
    deleteBox_->setFont(font());
    deleteBox_->setFocusPolicy(Qt::StrongFocus);
    deleteBox_->show();
    // Puts the new box just before the folder field in the tab order.
    QWidget::setTabOrder(deleteBox_, directoryEdit_);
}

void CDlgDirectorySetting::Open() {
    MakeCheckBox();
    // FieldsToControls() writes to the check box, so MakeCheckBox() has to run first.
    FieldsToControls();
    directoryLabel_->setText(QString::fromLatin1(kDirectoryLabel));
    directoryEdit_->Initialize(CXTBrowseEdit::BrowseMode::ChooseDirectory);
    directoryEdit_->setReadOnly(true);
}

void CDlgDirectorySetting::FieldsToControls() {
    // Any nonzero value ticks the box; ControlsToFields() writes back only 0 or 1.
    deleteBox_->setChecked(deleteDownloaded != 0);
    directoryEdit_->setText(QString::fromStdString(downloadDir));
    conversionsBox_->setValue(conversionsAtOnce);
}

void CDlgDirectorySetting::ControlsToFields() {
    deleteDownloaded = deleteBox_->isChecked() ? 1 : 0;
    downloadDir = directoryEdit_->text().toStdString();
    conversionsAtOnce = conversionsBox_->value();
}

} // namespace brelox
