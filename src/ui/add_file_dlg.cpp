#include "ui/add_file_dlg.h"

#include "model/output_path_rules.h"
#include "net/http_address.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"
#include "ui/dlg_advanced.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/toolkit/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <optional>
#include <utility>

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
constexpr const char* kBatchInputLabel = "The %1 files to convert:";
constexpr const char* kBatchOutputLabel = "Folder of converted files:";
constexpr const char* kOutputFolderCaption = "Folder of converted files";
constexpr const char* kNextToInputsCaption = "Ne&xt to each input";
constexpr const char* kInputBrowseDescription = "Choose the file to convert";
constexpr const char* kOutputBrowseDescription = "Choose the converted file";
// A tooltip of a few hundred lines would cover the screen.
constexpr int kMostNamesInTip = 40;

constexpr const char* kInputFilter =
    "FLV Video (*.flv)|*.flv|"
    "All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi;*.asf;*.wmv;*.flv|"
    "All Files (*.*)|*.*||";
constexpr const char* kOutputFilter =
    "All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi|All Files (*.*)|*.*||";
constexpr const char* kAllFilesEntry = "All Files (*.*)|";
constexpr const char* kEveryMediaFileName = "Every Media File";

// The first entries list only the old formats' files; an .mkv to convert or a .webm to write
// would show only under "All Files". One more entry, before that one, lists every media file
// a folder offers.
QString WithEveryMediaFile(const char* filter) {
    QString patterns;
    for (const char* extension : MediaFileExtensions()) {
        if (!patterns.isEmpty()) {
            patterns += QLatin1Char(';');
        }
        patterns += QLatin1Char('*') + QLatin1String(extension);
    }
    QString withEntry = QString::fromLatin1(filter);
    const qsizetype allFiles = withEntry.indexOf(QLatin1String(kAllFilesEntry));
    withEntry.insert(allFiles < 0 ? withEntry.size() : allFiles,
                     QLatin1String(kEveryMediaFileName) + QLatin1Char('|') + patterns +
                         QLatin1Char('|'));
    return withEntry;
}

// Runs on the lookup's own thread.
std::optional<DetectionRequest> LookUpVideo(CVideoLookup& lookup, const std::string& page) {
    DetectionRequest request{page, {}, {}};
    bool found = false;
    DetectVideoAddress(request, lookup, [&found](bool success) { found = success; });
    if (!found) {
        return std::nullopt;
    }
    return request;
}

bool IsWritableFolder(const QString& path) {
    const QFileInfo folder(path);
    return !path.isEmpty() && folder.isAbsolute() && folder.isDir() && folder.isWritable();
}

// The folder that holds every one of `paths`, or "" when they lie in several.
QString CommonFolder(const std::vector<std::string>& paths) {
    QString common;
    for (const std::string& path : paths) {
        const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
        if (!common.isEmpty() && folder != common) {
            return {};
        }
        common = folder;
    }
    return common;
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
    nextToInputs_ = MakeControl<QCheckBox>(this, kNextToInputsId, units.Rect(125, 29, 125, 12));
    nextToInputs_->setChecked(true);
    nextToInputs_->hide();
    okButton_->setDefault(true);
    // A screen reader names each field by its label; the two "Browse" buttons by what they do.
    inputLabel_->setBuddy(inputEdit_);
    outputLabel_->setBuddy(outputEdit_);
    inputBrowse_->setAccessibleDescription(QString::fromLatin1(kInputBrowseDescription));
    outputBrowse_->setAccessibleDescription(QString::fromLatin1(kOutputBrowseDescription));
    // The check box is made last but read beside the folder it governs.
    QWidget* const readingOrder[] = {inputEdit_,      inputBrowse_,  nextToInputs_,
                                     outputEdit_,     outputBrowse_, formatList_,
                                     advancedButton_, okButton_,     cancelButton_};
    for (std::size_t i = 1; i < std::size(readingOrder); ++i) {
        setTabOrder(readingOrder[i - 1], readingOrder[i]);
    }

    connect(inputBrowse_, &QPushButton::clicked, this, &CAddFileDlg::OnBrowseInput);
    connect(outputBrowse_, &QPushButton::clicked, this, &CAddFileDlg::OnBrowseOutput);
    connect(advancedButton_, &QPushButton::clicked, this, &CAddFileDlg::OnAdvanced);
    connect(okButton_, &QPushButton::clicked, this, &CAddFileDlg::OnOK);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(nextToInputs_, &QCheckBox::toggled, this, &CAddFileDlg::OnNextToInputsChanged);
    connect(outputEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (IsBatch()) {
            batchFolder_ = text;
        }
    });
    connect(formatList_, &QComboBox::currentIndexChanged, this, &CAddFileDlg::OnFormatChanged);
}

void CAddFileDlg::OnInitDialog() {
    CXTResizeDialog::OnInitDialog();
    FieldsToControls();
    SetTexts();
    proposal_.clear();
    FillFormatList();
    ShowInputs();
    // A queued or named file opens with its own output, never the one the last task took; after
    // a Cancel the paths of that attempt stay as they were.
    if (!IsBatch() && !sourcePath.empty() &&
        (sourcePath != lastInput_ || outputPath.empty() ||
         CollidesWithAny(outputPath, takenPaths_))) {
        ProposeOutput();
    }
}

void CAddFileDlg::SetInputs(std::vector<std::string> inputs) {
    if (inputs.size() == 1) {
        sourcePath = inputs.front();
        inputs.clear();
    }
    inputs_ = std::move(inputs);
}

// The batch's outputs are named at OK, against the files as they are then, so the format needs
// no proposal here; the field holds the folder instead.
void CAddFileDlg::ShowInputs() {
    const bool batch = IsBatch() && mode_ == kModeLocalFile;
    inputEdit_->setReadOnly(batch);
    nextToInputs_->setVisible(batch);
    nextToInputs_->setText(QString::fromLatin1(kNextToInputsCaption));
    if (!batch) {
        inputLabel_->setText(
            QString::fromLatin1(mode_ == kModeVideoPage ? kUrlInputLabel : kInputLabel));
        outputLabel_->setText(QString::fromLatin1(kOutputLabel));
        inputEdit_->setToolTip(QString());
        outputEdit_->setEnabled(true);
        outputBrowse_->setEnabled(true);
        return;
    }
    QStringList names;
    QStringList paths;
    for (const std::string& input : inputs_) {
        const QString path = QString::fromStdString(input);
        names.append(QFileInfo(path).fileName());
        if (paths.size() < kMostNamesInTip) {
            paths.append(QDir::toNativeSeparators(path));
        }
    }
    if (std::cmp_greater(inputs_.size(), paths.size())) {
        paths.append(QStringLiteral("… (%1 more)").arg(inputs_.size() - paths.size()));
    }
    inputLabel_->setText(QString::fromLatin1(kBatchInputLabel).arg(inputs_.size()));
    inputEdit_->setText(names.join(QStringLiteral("; ")));
    inputEdit_->setCursorPosition(0);
    inputEdit_->setToolTip(paths.join(QLatin1Char('\n')));
    outputLabel_->setText(QString::fromLatin1(kBatchOutputLabel));
    if (batchFolder_.isEmpty()) {
        batchFolder_ = QFileInfo(QString::fromStdString(inputs_.front())).absolutePath();
    }
    OnNextToInputsChanged();
}

void CAddFileDlg::OnNextToInputsChanged() {
    if (!IsBatch()) {
        return;
    }
    const bool nextToInputs = nextToInputs_->isChecked();
    outputEdit_->setEnabled(!nextToInputs);
    outputBrowse_->setEnabled(!nextToInputs);
    outputEdit_->setText(nextToInputs ? CommonFolder(inputs_) : batchFolder_);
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
    inputBrowse_->setHidden(videoPage);
    formatLabel_->setText(QString::fromLatin1(kFormatLabel));
    TieLabel(formatLabel_, formatList_);
    inputBrowse_->setText(QString::fromLatin1(kBrowseCaption));
    outputBrowse_->setText(QString::fromLatin1(kBrowseCaption));
    advancedButton_->setText(QString::fromLatin1(kAdvancedCaption));
    okButton_->setText(QString::fromLatin1(kOkCaption));
    cancelButton_->setText(QString::fromLatin1(kCancelCaption));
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
    // Every format at once: the list's flat look shows no scroll bar, so formats past the tenth
    // would not be seen to exist.
    formatList_->setMaxVisibleItems(std::max(formatList_->count(), 1));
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
    const auto files = fileDialogs_.GetOpenFileNames(this, WithEveryMediaFile(kInputFilter));
    if (!files || files->isEmpty()) {
        return;
    }
    if (files->size() > 1) {
        inputs_.clear();
        for (const QString& file : *files) {
            inputs_.push_back(file.toStdString());
        }
        ShowInputs();
        return;
    }
    // Browsing only fills the fields: the results change with OK alone.
    if (IsBatch()) {
        inputs_.clear();
        // The field held the batch's folder, which is no output of one file.
        outputEdit_->clear();
        ShowInputs();
    }
    inputEdit_->setText(files->front());
    ProposeOutput();
}

void CAddFileDlg::OnBrowseOutput() {
    if (IsBatch()) {
        if (const auto folder = fileDialogs_.BrowseForFolder(
                this, QString::fromLatin1(kOutputFolderCaption), outputEdit_->text())) {
            outputEdit_->setText(*folder);
            batchFolder_ = *folder;
        }
        return;
    }
    if (const auto path = fileDialogs_.GetSaveFileName(this, WithEveryMediaFile(kOutputFilter))) {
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
    const Profile* profile = SelectedProfile();
    if (IsBatch() && mode_ == kModeLocalFile) {
        if (profile != nullptr && AcceptBatch(*profile)) {
            accept();
        }
        return;
    }
    ControlsToFields();
    lastInput_ = sourcePath;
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
    if (!HasEncoders(*profile, advanced)) {
        return;
    }
    if (!(mode_ == kModeVideoPage ? DetectVideo() : CheckInput())) {
        return;
    }
    if (!ConfirmReplace()) {
        return;
    }
    FieldsToControls();
    sourcePaths = {sourcePath};
    outputPaths = {outputPath};
    accept();
}

bool CAddFileDlg::HasEncoders(const Profile& profile, const AdvancedOptions& options) {
    const std::string missing = MissingEncoder(profile, options, engineEncoders_);
    if (!missing.empty()) {
        tip_.ShowTip(outputEdit_,
                     QString::fromLatin1(kEncoderMissingTip).arg(QString::fromStdString(missing)));
    }
    return missing.empty();
}

// Every output is new and free when it is named, so none needs the question about replacing.
bool CAddFileDlg::AcceptBatch(const Profile& profile) {
    for (const std::string& input : inputs_) {
        if (!IsConvertibleInput(input)) {
            tip_.ShowTip(inputEdit_,
                         QString::fromLatin1(kBatchInputMissingTip)
                             .arg(QDir::toNativeSeparators(QString::fromStdString(input))));
            return false;
        }
    }
    const bool nextToInputs = nextToInputs_->isChecked();
    const QString folder =
        nextToInputs ? QString() : QDir::cleanPath(outputEdit_->text().trimmed());
    if (!nextToInputs) {
        if (!IsWritableFolder(folder)) {
            ShowTip(outputEdit_, kOutputFolderInvalidTip);
            return false;
        }
    }
    if (!HasEncoders(profile, profile.current)) {
        return false;
    }
    std::vector<std::string> outputs =
        ProposeOutputPaths(inputs_, profile.extension, takenPaths_, folder.toStdString());
    for (const std::string& output : outputs) {
        if (output.empty() ||
            !IsWritableFolder(QFileInfo(QString::fromStdString(output)).absolutePath())) {
            ShowTip(outputEdit_, kOutputFolderInvalidTip);
            return false;
        }
    }
    targetFormat = profile.name;
    advanced = profile.current;
    sourcePaths = inputs_;
    outputPaths = std::move(outputs);
    return true;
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
    std::optional<DetectionRequest> found;
    lookup_.Start(
        &waiting,
        [lookup = CVideoLookup(*lookupSettings_, *lookupIdStore_, lookupEndpoints_),
         page](const CancelFlag& cancelled) mutable {
            lookup.SetCancelFlag(&cancelled);
            return LookUpVideo(lookup, page);
        },
        [&answered, &found, &waiting](std::optional<DetectionRequest> detected) {
            answered = true;
            found = std::move(detected);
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
        videoAddress = found->videoAddress;
        videoFileName = found->fileName;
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
