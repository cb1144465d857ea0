#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;

namespace brelox {

class CXTBrowseEdit;
class IFileDialogs;

// The "Directory" page of the settings dialog: whether a downloaded file is deleted after its
// conversion, and the folder downloads go to. The folder field is read-only: it changes only
// through its "..." button and the folder browser. Nothing is checked.
//
// Controls carry their ids as objectName: check box 1056, made anew by every Open(), label 1057,
// folder field 1058.
class CDlgDirectorySetting : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 132;
    static constexpr int kDeleteDownloadedId = 1056;
    static constexpr int kDirectoryId = 1058;

    explicit CDlgDirectorySetting(IFileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~CDlgDirectorySetting() override;

    // The page's opening: makes the check box, fills the controls from the fields, sets the
    // label and attaches the folder browser.
    void Open();
    void ControlsToFields();

    CXTBrowseEdit* DirectoryEdit() const { return directoryEdit_; }

    // 0 or 1; UTF-8.
    int deleteDownloaded = 1;
    std::string downloadDir;

private:
    void MakeCheckBox();
    void FieldsToControls();

    QCheckBox* deleteBox_ = nullptr;
    QLabel* directoryLabel_ = nullptr;
    CXTBrowseEdit* directoryEdit_ = nullptr;
};

} // namespace brelox
