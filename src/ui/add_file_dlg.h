#pragma once

#include "encoding/profiles.h"
#include "model/settings.h"
#include "net/video_lookup.h"
#include "ui/format_marks.h"
#include "ui/resize_dialog.h"
#include "ui/toolkit/background_job.h"
#include "ui/toolkit/message_box.h"
#include "ui/toolkit/tip_window.h"

#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brelox {

class CDlgPureWaitng;
class IFileDialogs;

inline constexpr const char* kOutputPathInvalidTip =
    "Path of converted file is invalid, please correct it";
inline constexpr const char* kInputMissingTip =
    "The file to be converted is not exist, pleas correct it";
inline constexpr const char* kOutputFolderInvalidTip =
    "The folder for converted files does not exist or cannot be written to, please correct it";
// %1 is the file's name.
inline constexpr const char* kBatchInputMissingTip =
    "%1 does not exist or is not a file, please choose the files again";
inline constexpr const char* kOutputTakenTip =
    "Another task in the list already uses this file, please choose another name";
// %1 is the file's name, as the save dialog asks.
inline constexpr const char* kReplaceFileQuestion =
    "%1 already exists.\nDo you want to replace it?";
inline constexpr const char* kDetectionFailedTip =
    "Can't find the video, it may caused by:\r\n1:You input the wrong URL\r\n2:the internet is not "
    "connected\r\n3:You specified the wrong proxy parameters\r\nIf you still have problems, "
    "contact us";

// "Add File": the input video, the path of the converted file and the target format. OK checks the
// two paths, completes the output's extension for the format and closes; the owner then reads the
// four results. The dialog only names files: it never creates one and never touches a task list.
//
// "Add URL" (the video-page mode): the input is the address of a page that shows a video. OK checks
// the output as above, then looks the video's own address up on a background job behind a waiting
// dialog, and closes only when it was found; the owner reads it from `videoAddress`. The waiting
// dialog's "Cancel" (or Escape, or its close box) ends the lookup at once and leaves this dialog
// open as it was.
//
// In the local-file mode, an input given at the showing or chosen with Browse gets an output
// proposed beside it, named for the format and free (see ProposeOutputPath); the proposal follows
// a change of format until the user edits the output or browses for one.
//
// Several files at once (given with SetInputs, or chosen together with Browse) make a batch: the
// input field lists their names, read-only; the output field becomes the folder of the converted
// files, or "next to each input", checked by default; the format and its options apply to all.
// OK checks every input and the folder (it must exist and be writable), then gives each file a
// free output of its own in `sourcePaths` and `outputPaths`, in the order given. One file chosen
// with Browse in a batch goes back to the one-file form.
//
// Made once and shown again for every use, so the result fields, and with them the two paths shown
// at the next opening, stay from one showing to the next: after Cancel they hold what the last OK
// attempt read from the fields. The format list opens on the first profile every time.
//
// Every control carries its id as its objectName, for tests: edits 1012 (input) and 1010
// (output), list 1015, buttons 1013 and 1042 (Browse), 1022 (Advanced), 1 (OK), 2 (Cancel),
// check box 1101 ("next to each input", shown only for a batch), labels 1011, 1009, 1014.
class CAddFileDlg : public CXTResizeDialog {
    Q_OBJECT

public:
    static constexpr int kModeLocalFile = 1;
    static constexpr int kModeVideoPage = 2;
    static constexpr int kTemplateId = 103;
    static constexpr int kNextToInputsId = 1101;

    CAddFileDlg(int mode, IFileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~CAddFileDlg() override;

    // Given once, before the first showing; it must hold at least one profile and outlive the
    // dialog. "&Advanced" stores the chosen options in the profiles' `current`.
    void SetProfileList(ProfileList& profiles) { profiles_ = &profiles; }
    // What the video-page mode looks videos up with; both must outlive the dialog. Each OK reads
    // the settings anew, so a changed proxy counts from the next OK on. The client identifier in
    // `idStore` is read and replaced on the lookup's thread while the dialog waits. Without this,
    // no video can be found.
    void SetVideoLookup(const Settings& settings, ISettingsStore& idStore,
                        LookupEndpoints endpoints = {});

    // The inputs and outputs of the tasks already listed: OK refuses an output that is one of
    // them under any spelling. Given before each showing.
    void SetTakenPaths(std::vector<std::string> paths) { takenPaths_ = std::move(paths); }
    // Where OK asks before a typed output replaces an existing file; without one, a message box
    // of the system. It must outlive the dialog.
    void SetMessageBox(IMessageBox& messageBox) { messageBox_ = &messageBox; }

    // The engine's encoders, when known: a format or preset whose encoder is missing is greyed
    // in the lists and refused at OK. May arrive while the dialog shows.
    void SetEngineEncoders(EngineEncoders encoders);

    // The files the next showing offers: none keeps the input field as it was, one fills it in,
    // several make a batch.
    void SetInputs(std::vector<std::string> inputs);
    bool IsBatch() const { return inputs_.size() > 1; }

    // Ends a lookup in progress at once, as the waiting dialog's "Cancel" does: the OK that
    // started it finds nothing. Does nothing when no lookup runs.
    void CancelLookup();

    int Mode() const { return mode_; }
    const CXTTipWindow& TipWindow() const { return tip_; }
    CXTTipWindow& TipWindow() { return tip_; }

    // The results, UTF-8. outputPath may carry the extension that OK appended.
    std::string sourcePath;
    std::string outputPath;
    std::string targetFormat;
    AdvancedOptions advanced;
    // The video-page mode: the address of the video file that the last successful OK found, and
    // the name its server gave the file (empty when it gave none).
    std::string videoAddress;
    std::string videoFileName;
    // After OK: every file and its output, in order; in the one-file form, sourcePath and
    // outputPath alone.
    std::vector<std::string> sourcePaths;
    std::vector<std::string> outputPaths;

protected:
    void OnInitDialog() override;

private:
    void MakeControls();
    void SetTexts();
    void FillFormatList();
    void FieldsToControls();
    void ControlsToFields();
    Profile* SelectedProfile() const;
    bool CheckInput();
    // False, with the output tip naming it, when the engine lacks an encoder these options need.
    bool HasEncoders(const Profile& profile, const AdvancedOptions& options);
    // OK in a batch: true when every file got its output.
    bool AcceptBatch(const Profile& profile);
    // Shows the batch's form, or the one-file form when there is no batch.
    void ShowInputs();
    void OnNextToInputsChanged();
    bool DetectVideo();
    // True when the output may be written: it is new, the save dialog chose it, or the user
    // agrees to replace it.
    bool ConfirmReplace();
    void ShowTip(QWidget* field, const char* message);

    void OnBrowseInput();
    void OnBrowseOutput();
    void OnAdvanced();
    void OnOK();
    // Offers the output for the input in the field, and takes it back on a change of format.
    void ProposeOutput();
    void OnFormatChanged();

    const int mode_;
    IFileDialogs& fileDialogs_;
    ProfileList* profiles_ = nullptr;
    const Settings* lookupSettings_ = nullptr;
    ISettingsStore* lookupIdStore_ = nullptr;
    LookupEndpoints lookupEndpoints_;
    std::vector<std::string> takenPaths_;
    EngineEncoders engineEncoders_;
    CQtMessageBox systemMessageBox_;
    IMessageBox* messageBox_ = &systemMessageBox_;
    // The output the save dialog chose; it asked about replacing it already.
    QString browsedOutput_;
    // A window of its own, made hidden with the dialog.
    CXTTipWindow tip_;
    CBackgroundJob lookup_;
    // The lookup's waiting dialog while it shows.
    CDlgPureWaitng* lookupWaiting_ = nullptr;

    QLabel* inputLabel_ = nullptr;
    QLineEdit* inputEdit_ = nullptr;
    QPushButton* inputBrowse_ = nullptr;
    QLabel* outputLabel_ = nullptr;
    QLineEdit* outputEdit_ = nullptr;
    QPushButton* outputBrowse_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QComboBox* formatList_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QCheckBox* nextToInputs_ = nullptr;
    // The batch's files; empty in the one-file form.
    std::vector<std::string> inputs_;
    // The output folder typed or chosen for a batch, offered again at the next one.
    QString batchFolder_;
    // The output last proposed; while the field still holds it, a change of format renews it.
    QString proposal_;
    // The input the last OK attempt read: a showing with another input gets a new proposal.
    std::string lastInput_;
};

} // namespace brelox
