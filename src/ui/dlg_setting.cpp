#include "ui/dlg_setting.h"

#include "ui/dialog_controls.h"
#include "ui/dialog_units.h"
#include "ui/toolkit/tab_ctrl.h"

#include <QShowEvent>
#include <QTabBar>
#include <algorithm>
#include <vector>

namespace brelox {
namespace {

constexpr int kWidthUnits = 207;
constexpr int kHeightUnits = 171;
constexpr const char* kOkCaption = "OK";
constexpr const char* kCancelCaption = "Cancel";

// The controls of `page` that Tab stops at, top to bottom and left to right. The pages make
// their check boxes anew at every opening, so their creation order is no reading order.
std::vector<QWidget*> InReadingOrder(QWidget* page) {
    std::vector<QWidget*> controls;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) != 0) {
            controls.push_back(child);
        }
    }
    const auto place = [page](const QWidget* control) {
        const QPoint at = control->mapTo(page, QPoint(0, 0));
        return std::pair(at.y(), at.x());
    };
    std::stable_sort(controls.begin(), controls.end(),
                     [&place](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
    return controls;
}

} // namespace

CDlgSetting::CDlgSetting(IFileDialogs& fileDialogs, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kSettingsCaption));
    MakeControls(fileDialogs);
}

CDlgSetting::~CDlgSetting() = default;

void CDlgSetting::MakeControls(IFileDialogs& fileDialogs) {
    const CDialogUnits units(font());
    setFixedSize(units.Size(kWidthUnits, kHeightUnits));
    tabs_ = new CXTTabCtrl(this);
    tabs_->setObjectName(QStringLiteral("1047"));
    tabs_->setGeometry(units.Rect(7, 7, 193, 138));
    tabs_->setAccessibleName(QString::fromLatin1(kSettingsCaption));
    proxy_ = new CDlgProxySetting(tabs_);
    proxy_->hide();
    directory_ = new CDlgDirectorySetting(fileDialogs, tabs_);
    directory_->hide();

    okButton_ = new DialogButton(QString::fromLatin1(kOkCaption), this);
    okButton_->setObjectName(QStringLiteral("1"));
    okButton_->setGeometry(units.Rect(49, 150, 50, 14));
    okButton_->setDefault(true);
    cancelButton_ = new DialogButton(QString::fromLatin1(kCancelCaption), this);
    cancelButton_->setObjectName(QStringLiteral("2"));
    cancelButton_->setGeometry(units.Rect(112, 150, 50, 14));
    connect(okButton_, &QPushButton::clicked, this, &CDlgSetting::OnOK);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// A spontaneous show is the window system giving back a minimised dialog, not an opening.
void CDlgSetting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        OnInitDialog();
    }
}

// Adding a view activates its tab, so the dialog opens on the last one added: "Directory".
void CDlgSetting::OnInitDialog() {
    tabs_->RemoveAllViews();
    proxy_->Open();
    directory_->Open();
    tabs_->AddView(QString::fromLatin1(kProxyTabTitle), proxy_);
    tabs_->AddView(QString::fromLatin1(kDirectoryTabTitle), directory_);
    SetTabOrder();
}

// The tabs, each page's controls as they read, then OK and Cancel; Tab passes over the hidden
// page's controls, which are disabled.
void CDlgSetting::SetTabOrder() {
    std::vector<QWidget*> order{tabs_->tabBar()};
    for (int index = 0; index < tabs_->count(); ++index) {
        const std::vector<QWidget*> controls = InReadingOrder(tabs_->widget(index));
        order.insert(order.end(), controls.begin(), controls.end());
    }
    order.push_back(okButton_);
    order.push_back(cancelButton_);
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void CDlgSetting::SettingsToFields(const Settings& settings) {
    proxy_->settings = settings.proxy;
    directory_->deleteDownloaded = settings.DelDownloadedFile != 0 ? 1 : 0;
    directory_->downloadDir = settings.DownloadDir;
    directory_->conversionsAtOnce = settings.ConversionsAtOnce;
}

void CDlgSetting::FieldsToSettings(Settings& settings) const {
    settings.proxy = proxy_->settings;
    settings.DelDownloadedFile = directory_->deleteDownloaded;
    settings.DownloadDir = directory_->downloadDir;
    settings.ConversionsAtOnce = directory_->conversionsAtOnce;
}

void CDlgSetting::OnOK() {
    proxy_->ControlsToFields();
    directory_->ControlsToFields();
    accept();
}

} // namespace brelox
