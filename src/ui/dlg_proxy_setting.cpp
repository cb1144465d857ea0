/*
 * Builds the "Proxy" settings page and keeps its controls' enabled state in step with its two
 * check boxes. MakeControls() creates the labels, edits and "Show" box once. Each Open() recreates
 * the two check boxes, fills every control from settings, sets the labels and then applies the
 * enabling rules through OnUseProxy(), which ends in OnNeedPassword(). Both handlers first copy
 * every control into settings and then enable controls from those fields, so settings also take in
 * the edits' texts whenever a box is clicked.
 */
#include "ui/dlg_proxy_setting.h"

#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace brelox {
namespace {

constexpr int kWidthUnits = 194;
constexpr int kHeightUnits = 134;

constexpr const char* kUseProxyText = "Use proxy";
constexpr const char* kNeedPasswordText = "Need password";
constexpr const char* kHostLabel = "Host address:";
constexpr const char* kUserLabel = "User name:";
constexpr const char* kPasswordLabel = "Password:";
constexpr const char* kShowPasswordText = "Show";

} // namespace

CDlgProxySetting::CDlgProxySetting(QWidget* parent) : QWidget(parent) {
    MakeControls();
}

CDlgProxySetting::~CDlgProxySetting() = default;

void CDlgProxySetting::MakeControls() {
    const CDialogUnits units(font());
    resize(units.Size(kWidthUnits, kHeightUnits));
    hostLabel_ = MakeControl<QLabel>(this, 1049, units.Rect(7, 20, 86, 10));
    hostEdit_ = MakeControl<DialogEdit>(this, 1045, units.Rect(7, 32, 180, 13));
    userLabel_ = MakeControl<QLabel>(this, 1054, units.Rect(7, 67, 59, 13));
    userEdit_ = MakeControl<DialogEdit>(this, 1052, units.Rect(79, 67, 108, 13));
    passwordLabel_ = MakeControl<QLabel>(this, 1055, units.Rect(7, 83, 59, 13));
    passwordEdit_ = MakeControl<DialogEdit>(this, 1053, units.Rect(79, 83, 108, 13));
    showPasswordBox_ = MakeControl<QCheckBox>(this, kShowPasswordId, units.Rect(79, 99, 108, 12));
    showPasswordBox_->setText(QString::fromLatin1(kShowPasswordText));
    showPasswordBox_->setFocusPolicy(Qt::StrongFocus);
    hostLabel_->setBuddy(hostEdit_);
    userLabel_->setBuddy(userEdit_);
    passwordLabel_->setBuddy(passwordEdit_);
    // toggled fires on any change of the box, including setChecked() from code.
    connect(showPasswordBox_, &QCheckBox::toggled, this, &CDlgProxySetting::OnShowPassword);
}

// The boxes are not part of the page's layout: every opening makes them again, in the page's
// font, at rectangles given by their edges.
void CDlgProxySetting::MakeCheckBoxes() {
    // Deleting the earlier boxes also drops their connections; on the first Open() both pointers
    // are null.
    delete useProxyBox_;
    delete needPasswordBox_;
    const CDialogUnits units(font());
    useProxyBox_ = MakeControl<QCheckBox>(this, kUseProxyId, units.Rect(7, 4, 107 - 7, 17 - 4));
    needPasswordBox_ =
        MakeControl<QCheckBox>(this, kNeedPasswordId, units.Rect(7, 51, 107 - 7, 64 - 51));
    useProxyBox_->setText(QString::fromLatin1(kUseProxyText));
    needPasswordBox_->setText(QString::fromLatin1(kNeedPasswordText));
    for (QCheckBox* box : {useProxyBox_, needPasswordBox_}) {
        box->setFont(font());
        box->setFocusPolicy(Qt::StrongFocus);
        box->show();
    }
    // The tab order follows the template: each box before the fields below it.
    QWidget::setTabOrder(useProxyBox_, hostEdit_);
    QWidget::setTabOrder(hostEdit_, needPasswordBox_);
    QWidget::setTabOrder(needPasswordBox_, userEdit_);
    QWidget::setTabOrder(userEdit_, passwordEdit_);
    QWidget::setTabOrder(passwordEdit_, showPasswordBox_);
    // clicked fires only for the user's actions, not for setChecked(), so Open() applies the rules
    // itself after FieldsToControls().
    connect(useProxyBox_, &QCheckBox::clicked, this, &CDlgProxySetting::OnUseProxy);
    connect(needPasswordBox_, &QCheckBox::clicked, this, &CDlgProxySetting::OnNeedPassword);
}

void CDlgProxySetting::Open() {
    MakeCheckBoxes();
    FieldsToControls();
    hostLabel_->setText(QString::fromLatin1(kHostLabel));
    userLabel_->setText(QString::fromLatin1(kUserLabel));
    passwordLabel_->setText(QString::fromLatin1(kPasswordLabel));
    // Applies the enabling rules to the values just loaded, since setting the boxes emitted no
    // clicked.
    OnUseProxy();
}

void CDlgProxySetting::FieldsToControls() {
    useProxyBox_->setChecked(settings.useProxy);
    hostEdit_->setText(QString::fromStdString(settings.proxyAddress));
    needPasswordBox_->setChecked(settings.needPassword);
    userEdit_->setText(QString::fromStdString(settings.proxyUser));
    passwordEdit_->setText(QString::fromStdString(settings.proxyPassword));
    // Someone may be looking over the user's shoulder at every opening.
    showPasswordBox_->setChecked(false);
    // setChecked(false) emits toggled only when the box was ticked; this call sets the password to
    // dots in every case.
    OnShowPassword(false);
}

void CDlgProxySetting::ControlsToFields() {
    settings.useProxy = useProxyBox_->isChecked();
    settings.proxyAddress = hostEdit_->text().toStdString();
    settings.needPassword = needPasswordBox_->isChecked();
    settings.proxyUser = userEdit_->text().toStdString();
    settings.proxyPassword = passwordEdit_->text().toStdString();
}

void CDlgProxySetting::OnUseProxy() {
    // Copies the controls first so the field holds the state of the box just clicked.
    ControlsToFields();
    const bool enable = settings.useProxy;
    // The "Use proxy" box is not in this list: it stays enabled. A disabled "Need password" box
    // keeps its mark.
    for (QWidget* control : {static_cast<QWidget*>(needPasswordBox_),
                             static_cast<QWidget*>(hostLabel_), static_cast<QWidget*>(hostEdit_)}) {
        control->setEnabled(enable);
    }
    // The credential controls depend on both boxes, so a change to "Use proxy" applies their rule
    // as well.
    OnNeedPassword();
}

void CDlgProxySetting::OnNeedPassword() {
    ControlsToFields();
    // Decided from the fields just copied from the controls.
    const bool enable = settings.CredentialsInUse();
    for (QWidget* control :
         {static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(userEdit_),
          static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(passwordEdit_),
          static_cast<QWidget*>(showPasswordBox_)}) {
        control->setEnabled(enable);
    }
}

void CDlgProxySetting::OnShowPassword(bool show) {
    // Only the display changes; the text in the edit stays the same.
    passwordEdit_->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
}

} // namespace brelox
