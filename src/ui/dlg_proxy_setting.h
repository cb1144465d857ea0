#pragma once

#include "model/settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace brelox {

// The "Proxy" page of the settings dialog: whether downloads go through an HTTP proxy, its
// address as one text (host, optionally ":" and a port), and a user name and password for it.
// Nothing is checked. The user name and password can be edited only when both "Use proxy" and
// "Need password" are ticked; without "Use proxy" everything but that box is disabled, and
// "Need password" keeps its mark.
//
// Controls carry their ids as objectName: check boxes 1043 "Use proxy" and 1056 "Need password",
// made anew by every Open(), edits 1045 (host), 1052 (user), 1053 (password), labels 1049, 1054,
// 1055. The password shows as dots; the check box 1058 "Show" (ours) shows it in clear until the
// next opening. It is enabled with the password.
class CDlgProxySetting : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 131;
    static constexpr int kUseProxyId = 1043;
    static constexpr int kNeedPasswordId = 1056;
    static constexpr int kShowPasswordId = 1058;

    explicit CDlgProxySetting(QWidget* parent = nullptr);
    ~CDlgProxySetting() override;

    // The page's opening: makes the check boxes, fills the controls from the fields, sets the
    // labels and applies the enabling rules.
    void Open();
    // The controls into the fields.
    void ControlsToFields();

    // The page's fields; texts UTF-8.
    ProxySettings settings;

private:
    void MakeControls();
    void MakeCheckBoxes();
    void FieldsToControls();
    void OnUseProxy();
    void OnNeedPassword();
    void OnShowPassword(bool show);

    QCheckBox* useProxyBox_ = nullptr;
    QCheckBox* needPasswordBox_ = nullptr;
    QLabel* hostLabel_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* showPasswordBox_ = nullptr;
};

} // namespace brelox
