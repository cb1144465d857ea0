#pragma once

#include "model/settings.h"

#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace brelox {

class CXTBrowseEdit;
class IFileDialogs;

// The "Directory" page of the settings dialog: whether a downloaded file is deleted after its
// conversion, and the folder downloads go to. The folder field is read-only: it changes only
// through its "..." button and the folder browser. Nothing is checked. Below them, how many
// conversions a run keeps going at the same time, one to the number of cores.
//
// Controls carry their ids as objectName: check box 1056, made anew by every Open(), label 1057,
// folder field 1058, label 1059, count 1060.
class CDlgDirectorySetting : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 132;
    static constexpr int kDeleteDownloadedId = 1056;
    static constexpr int kDirectoryId = 1058;
    static constexpr int kConversionsId = 1060;

    explicit CDlgDirectorySetting(IFileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~CDlgDirectorySetting() override;

    // The page's opening: makes the check box, fills the controls from the fields, sets the
    // label and attaches the folder browser.
    void Open();
    void ControlsToFields();

    CXTBrowseEdit* DirectoryEdit() const { return directoryEdit_; }
    QSpinBox* ConversionsBox() const { return conversionsBox_; }

    // 0 or 1; UTF-8.
    int deleteDownloaded = 1;
    std::string downloadDir;
    // 1 to MaxConversionsAtOnce().
    int conversionsAtOnce = 1;

private:
    void MakeCheckBox();
    void FieldsToControls();

    QCheckBox* deleteBox_ = nullptr;
    QLabel* directoryLabel_ = nullptr;
    CXTBrowseEdit* directoryEdit_ = nullptr;
    QLabel* conversionsLabel_ = nullptr;
    QSpinBox* conversionsBox_ = nullptr;
};

} // namespace brelox
