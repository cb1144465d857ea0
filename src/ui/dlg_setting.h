#pragma once

#include "ui/dlg_directory_setting.h"
#include "ui/dlg_proxy_setting.h"

#include <QDialog>

class QPushButton;

namespace brelox {

class CXTTabCtrl;
class IFileDialogs;

inline constexpr const char* kSettingsCaption = "Settings";
inline constexpr const char* kProxyTabTitle = "Proxy";
inline constexpr const char* kDirectoryTabTitle = "Directory";

// "Settings": the proxy and download settings on two tabs, "Proxy" and "Directory". The owner
// hands the settings to the pages' fields, shows the dialog modally and, after OK, takes them
// back; the dialog edits values and checks nothing.
//
// Made once and shown again for every use. Every opening refills both pages from their fields
// and starts on the "Directory" tab; OK reads both pages into their fields, Cancel reads nothing.
//
// Controls carry their ids as objectName: tab control 1047, buttons 1 (OK) and 2 (Cancel).
class CDlgSetting : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 130;
    static constexpr int kProxyTab = 0;
    static constexpr int kDirectoryTab = 1;

    explicit CDlgSetting(IFileDialogs& fileDialogs, QWidget* parent = nullptr);
    ~CDlgSetting() override;

    // The settings into the pages' fields, and after OK back.
    void SettingsToFields(const Settings& settings);
    void FieldsToSettings(Settings& settings) const;

    CDlgProxySetting& ProxyPage() { return *proxy_; }
    CDlgDirectorySetting& DirectoryPage() { return *directory_; }
    CXTTabCtrl* TabControl() const { return tabs_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MakeControls(IFileDialogs& fileDialogs);
    void OnInitDialog();
    void SetTabOrder();
    void OnOK();

    CXTTabCtrl* tabs_ = nullptr;
    // Children of the tab control, alive as long as the dialog.
    CDlgProxySetting* proxy_ = nullptr;
    CDlgDirectorySetting* directory_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace brelox
