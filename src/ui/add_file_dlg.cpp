#include "ui/add_file_dlg.h"

#include "model/output_path_rules.h"
#include "net/http_address.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"
#include "ui/dlg_advanced.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/toolkit/file_dialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <optional>

namespace brelox {
namespace {

constexpr int kWidthUnits = 255;
constexpr int kHeightUnits = 100;
constexpr int kFormatListHeight = 20;

constexpr const char* kCaption = "Add File";
constexpr const char* kUrlCaption = "Add URL";
constexpr const char* kInputLabel = "The path of file:";
constexpr const char* kUrlInputLabel = "The URL of video:";
constexpr const char* kOutputLabel = "Name of converted file:";
constexpr const char* kFormatLabel = "The format to convert to:";
constexpr const char* kBrowseCaption = "Browse";
constexpr const char* kAdvancedCaption = "&Advanced";
constexpr const char* kOkCaption = "&OK";
constexpr const char* kCancelCaption = "&Cancel";
constexpr const char* kCancelAllCaption = "Cancel A&ll";

constexpr const char* kInputFilter =
    "FLV Video (*.flv)|*.flv|"
    "All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi;*.asf;*.wmv;*.flv|"
    "All Files (*.*)|*.*||";
constexpr const char* kOutputFilter =
    "All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi|All Files (*.*)|*.*||";

// Runs on the lookup's own thread.
std::optional<std::string> LookUpVideo(CVideoLookup& lookup, const std::string& page) {
    DetectionRequest request{page, {}};
    bool found = false;
    DetectVideoAddress(request, lookup, [&found](bool success) { found = success; });
    if (!found) {
        return std::nullopt;
    }
    return request.videoAddress;
}

} // namespace

CAddFileDlg::CAddFileDlg(int mode, IFileDialogs& fileDialogs, QWidget* parent)
    : CXTResizeDialog(parent), mode_(mode), fileDialogs_(fileDialogs) {
    MakeControls();
}

CAddFileDlg::~CAddFileDlg() = default;

void CAddFileDlg::MakeControls() {
    const CDialogUnits units(font());
    setFixedSize(units.Size(kWidthUnits, kHeightUnits));
    inputLabel_ = MakeControl<QLabel>(this, 1011, units.Rect(5, 5, 200, 12));
    inputEdit_ = MakeControl<DialogEdit>(this, 1012, units.Rect(5, 17, 200, 12));
    inputBrowse_ = MakeControl<DialogButton>(this, 1013, units.Rect(210, 17, 40, 12));
    outputLabel_ = MakeControl<QLabel>(this, 1009, units.Rect(5, 29, 200, 12));
    outputEdit_ = MakeControl<DialogEdit>(this, 1010, units.Rect(5, 41, 200, 12));
    outputBrowse_ = MakeControl<DialogButton>(this, 1042, units.Rect(210, 41, 40, 12));
    formatLabel_ = MakeControl<QLabel>(this, 1014, units.Rect(5, 53, 200, 12));
    formatList_ = MakeControl<DialogComboBox>(this, 1015, units.Rect(5, 65, 150, 12));
    advancedButton_ = MakeControl<DialogButton>(this, 1022, units.Rect(162, 65, 40, 12));
    okButton_ = MakeControl<DialogButton>(this, 1, units.Rect(80, 83, 40, 12));
    cancelButton_ = MakeControl<DialogButton>(this, 2, units.Rect(122, 83, 40, 12));
    cancelAllButton_ = MakeControl<DialogButton>(this, kCancelAllId, units.Rect(164, 83, 45, 12));
    okButton_->setDefault(true);

    connect(inputBrowse_, &QPushButton::clicked, this, &CAddFileDlg::OnBrowseInput);
    connect(outputBrowse_, &QPushButton::clicked, this, &CAddFileDlg::OnBrowseOutput);
    connect(advancedButton_, &QPushButton::clicked, this, &CAddFileDlg::OnAdvanced);
    connect(okButton_, &QPushButton::clicked, this, &CAddFileDlg::OnOK);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancelAllButton_, &QPushButton::clicked, this, [this] { done(kCancelAll); });
    connect(formatList_, &QComboBox::currentIndexChanged, this, &CAddFileDlg::OnFormatChanged);
}

void CAddFileDlg::OnInitDialog() {
    CXTResizeDialog::OnInitDialog();
    FieldsToControls();
    SetTexts();
    proposal_.clear();
    FillFormatList();
    // A queued or named file opens with its own output, never the one the last task took; after
    // a Cancel the paths of that attempt stay as they were.
    if (!sourcePath.empty() && (sourcePath != lastInput_ || outputPath.empty() ||
                                CollidesWithAny(outputPath, takenPaths_))) {
        ProposeOutput();
    }
}

void CAddFileDlg::ProposeOutput() {
    const Profile* profile = SelectedProfile();
    if (mode_ != kModeLocalFile || profile == nullptr) {
        return;
    }
    const std::string proposal =
        ProposeOutputPath(inputEdit_->text().toStdString(), profile->extension, takenPaths_);
    if (proposal.empty()) {
        return;
    }
    proposal_ = QString::fromStdString(proposal);
    outputEdit_->setText(proposal_);
}

void CAddFileDlg::OnFormatChanged() {
    if (!proposal_.isEmpty() && outputEdit_->text() == proposal_) {
        ProposeOutput();
    }
}

void CAddFileDlg::SetVideoLookup(const Settings& settings, ISettingsStore& idStore,
                                 LookupEndpoints endpoints) {
    lookupSettings_ = &settings;
    lookupIdStore_ = &idStore;
    lookupEndpoints_ = std::move(endpoints);
}

void CAddFileDlg::SetEngineEncoders(EngineEncoders encoders) {
    engineEncoders_ = std::move(encoders);
    if (profiles_ != nullptr) {
        MarkFormatsWithoutEncoder(*formatList_, *profiles_, engineEncoders_);
    }
}

void CAddFileDlg::SetTexts() {
    const bool videoPage = mode_ == kModeVideoPage;
    setWindowTitle(QString::fromLatin1(videoPage ? kUrlCaption : kCaption));
    inputLabel_->setText(QString::fromLatin1(videoPage ? kUrlInputLabel : kInputLabel));
    inputBrowse_->setHidden(videoPage);
    outputLabel_->setText(QString::fromLatin1(kOutputLabel));
    formatLabel_->setText(QString::fromLatin1(kFormatLabel));
    inputBrowse_->setText(QString::fromLatin1(kBrowseCaption));
    outputBrowse_->setText(QString::fromLatin1(kBrowseCaption));
    advancedButton_->setText(QString::fromLatin1(kAdvancedCaption));
    okButton_->setText(QString::fromLatin1(kOkCaption));
    cancelButton_->setText(QString::fromLatin1(kCancelCaption));
    cancelAllButton_->setText(QString::fromLatin1(kCancelAllCaption));
    cancelAllButton_->setVisible(cancelAllShown_);
}

void CAddFileDlg::FillFormatList() {
    formatList_->clear();
    if (profiles_ != nullptr) {
        for (const Profile& profile : *profiles_) {
            formatList_->addItem(QString::fromStdString(profile.name));
        }
        MarkFormatsWithoutEncoder(*formatList_, *profiles_, engineEncoders_);
    }
    formatList_->setCurrentIndex(formatList_->count() > 0 ? 0 : -1);
    formatList_->setFixedHeight(kFormatListHeight);
}

void CAddFileDlg::FieldsToControls() {
    inputEdit_->setText(QString::fromStdString(sourcePath));
    outputEdit_->setText(QString::fromStdString(outputPath));
}

void CAddFileDlg::ControlsToFields() {
    sourcePath = inputEdit_->text().toStdString();
    outputPath = outputEdit_->text().toStdString();
    targetFormat = formatList_->currentText().toStdString();
}

Profile* CAddFileDlg::SelectedProfile() const {
    if (profiles_ == nullptr) {
        return nullptr;
    }
    return FindProfile(*profiles_, formatList_->currentText().toStdString());
}

void CAddFileDlg::ShowTip(QWidget* field, const char* message) {
    tip_.ShowTip(field, QString::fromLatin1(message));
}

void CAddFileDlg::OnBrowseInput() {
    if (const auto path = fileDialogs_.GetOpenFileName(this, QString::fromLatin1(kInputFilter))) {
        inputEdit_->setText(*path);
        ProposeOutput();
    }
}

void CAddFileDlg::OnBrowseOutput() {
    if (const auto path = fileDialogs_.GetSaveFileName(this, QString::fromLatin1(kOutputFilter))) {
        outputEdit_->setText(*path);
        browsedOutput_ = *path;
    }
}

void CAddFileDlg::OnAdvanced() {
    Profile* profile = SelectedProfile();
    if (profile == nullptr) {
        return;
    }
    CDlgAdvanced dialog(*profile, this);
    dialog.SetEngineEncoders(engineEncoders_);
    if (dialog.exec() == QDialog::Accepted) {
        profile->current = dialog.Options();
        MarkFormatsWithoutEncoder(*formatList_, *profiles_, engineEncoders_);
        // The Enter that confirms the dialog next must press OK: on Advanced it would open the
        // options again on their first preset, and a further Enter would store those.
        okButton_->setFocus(Qt::OtherFocusReason);
    }
}

// The extension is appended to the field only, never to the edit, until the dialog closes: a
// refused input leaves the edit as typed, so the next OK cannot append it a second time.
void CAddFileDlg::OnOK() {
    ControlsToFields();
    lastInput_ = sourcePath;
    const Profile* profile = SelectedProfile();
    if (profile == nullptr) {
        return;
    }
    advanced = profile->current;
    if (!IsValidOutputPath(outputPath)) {
        ShowTip(outputEdit_, kOutputPathInvalidTip);
        return;
    }
    outputPath = CompleteExtension(outputPath, profile->extension);
    if (CollidesWithAny(outputPath, takenPaths_)) {
        ShowTip(outputEdit_, kOutputTakenTip);
        return;
    }
    if (const std::string missing = MissingEncoder(*profile, advanced, engineEncoders_);
        !missing.empty()) {
        tip_.ShowTip(outputEdit_,
                     QString::fromLatin1(kEncoderMissingTip).arg(QString::fromStdString(missing)));
        return;
    }
    if (!(mode_ == kModeVideoPage ? DetectVideo() : CheckInput())) {
        return;
    }
    if (!ConfirmReplace()) {
        return;
    }
    FieldsToControls();
    accept();
}

// FFmpeg is told to overwrite its output, so an output that is the input itself, under any
// spelling, would destroy the video while it is being read.
bool CAddFileDlg::CheckInput() {
    if (!IsConvertibleInput(sourcePath)) {
        ShowTip(inputEdit_, kInputMissingTip);
        return false;
    }
    if (NameSameFile(sourcePath, outputPath)) {
        ShowTip(outputEdit_, kOutputPathInvalidTip);
        return false;
    }
    return true;
}

// The engine overwrites its output without a word, so a typed name of an existing file is asked
// about here; a name the save dialog gave was asked about there.
bool CAddFileDlg::ConfirmReplace() {
    const QString output = QString::fromStdString(outputPath);
    if (!QFileInfo::exists(output) || output == browsedOutput_) {
        return true;
    }
    const QString question =
        QString::fromLatin1(kReplaceFileQuestion).arg(QFileInfo(output).fileName());
    if (messageBox_->AskYesNo(this, question)) {
        return true;
    }
    outputEdit_->setFocus(Qt::OtherFocusReason);
    return false;
}

// The lookup runs on a background job while the waiting dialog shows; the job has ended before
// this returns, so the waiting dialog and the settings store outlive it. The waiting dialog is a
// child of this one, so that whatever ends this dialog's owner finds it too.
bool CAddFileDlg::DetectVideo() {
    if (!IsAbsoluteWebAddress(sourcePath) || lookupSettings_ == nullptr) {
        ShowTip(inputEdit_, kDetectionFailedTip);
        return false;
    }
    CDlgPureWaitng waiting(this);
    waiting.SetMessage(QString::fromLatin1(kDetectingAddressMessage));
    waiting.SetCancellable(true);
    // Pasted addresses often carry spaces at their ends, which the services would take as typed.
    const std::string page = QString::fromStdString(sourcePath).trimmed().toStdString();
    bool answered = false;
    std::optional<std::string> found;
    lookup_.Start(
        &waiting,
        [lookup = CVideoLookup(*lookupSettings_, *lookupIdStore_, lookupEndpoints_),
         page](const CancelFlag& cancelled) mutable {
            lookup.SetCancelFlag(&cancelled);
            return LookUpVideo(lookup, page);
        },
        [&answered, &found, &waiting](std::optional<std::string> address) {
            answered = true;
            found = std::move(address);
            waiting.PostResult(found ? QDialog::Accepted : QDialog::Rejected);
        });
    lookupWaiting_ = &waiting;
    const int result = waiting.exec();
    lookupWaiting_ = nullptr;
    // A wait ended by the user or by the window's end: the lookup's requests give up at once,
    // whatever they wait for, and what it would still find is dropped.
    lookup_.Cancel();
    lookup_.Wait();
    if (result == QDialog::Accepted && found) {
        videoAddress = *found;
        return true;
    }
    // A cancelled wait leaves the dialog as it was, without a word.
    if (answered && result != CDlgPureWaitng::kCancelled) {
        ShowTip(inputEdit_, kDetectionFailedTip);
    }
    return false;
}

void CAddFileDlg::CancelLookup() {
    lookup_.Cancel();
    if (lookupWaiting_ != nullptr) {
        lookupWaiting_->Cancel();
    }
}

} // namespace brelox
