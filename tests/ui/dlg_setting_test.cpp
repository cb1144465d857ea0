/*
 * Exercises CDlgSetting, a two-tab settings dialog with a proxy page and a directory page, through
 * a Fixture that fills the pages' fields as an owner would and finds controls by numeric object
 * name. Each showing builds the page check boxes from those fields, and a click on a box writes
 * its field at once; OK carries the text controls back into the fields as well. Tab clicks show
 * and enable only the active page, and enabling rules tie the proxy credentials to the two proxy
 * boxes. The folder changes only through its browse button, which asks CScriptedFileDialogs, so
 * tests script answers and inspect the recorded requests.
 */
#include "support/scripted_dialogs.h"
#include "ui/dlg_setting.h"
#include "ui/toolkit/browse_edit.h"
#include "ui/toolkit/tab_ctrl.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>

using namespace brelox;
using brelox::testing::CScriptedFileDialogs;

namespace {

// A click on the box's mark, where Qt takes it for the box.
void Click(QCheckBox* box) {
    // Pressing at half the box's height from its top-left corner lands on the indicator rather
    // than the text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

// Stored as ints, as the proxy settings hold them; nonzero counts as ticked.
struct StoredValues {
    int useProxy;
    int needPassword;
};

// The settings dialog as the main window holds it, with the page fields an owner would set.
struct Fixture {
    // Constructed before the dialog that receives it and destroyed after it, by member order.
    CScriptedFileDialogs fileDialogs;
    CDlgSetting dialog{fileDialogs};

    // Fields are written before any showing; the controls are made from them when the dialog is
    // shown.
    explicit Fixture(StoredValues stored = {0, 0}) {
        ProxySettings& proxy = dialog.ProxyPage().settings;
        proxy.useProxy = stored.useProxy;
        proxy.proxyAddress = "proxy.example.net:3128";
        proxy.needPassword = stored.needPassword;
        proxy.proxyUser = "alice";
        proxy.proxyPassword = "s3cret";
        dialog.DirectoryPage().deleteDownloaded = 1;
        dialog.DirectoryPage().downloadDir = "/home/alice/.local/share";
    }

    CDlgProxySetting& Proxy() { return dialog.ProxyPage(); }
    CDlgDirectorySetting& Directory() { return dialog.DirectoryPage(); }
    // Looks up a child whose object name is the decimal id, so Find<QCheckBox>(Proxy(), 1043)
    // looks for a box named "1043" on the proxy page.
    template <typename Control> Control* Find(QWidget& page, int id) {
        return page.findChild<Control*>(QString::number(id));
    }
    QCheckBox* UseProxy() { return Find<QCheckBox>(Proxy(), 1043); }
    QCheckBox* NeedPassword() { return Find<QCheckBox>(Proxy(), 1056); }
    // The same id 1056 names different boxes on the two pages, which is why every lookup is scoped
    // to a page.
    QCheckBox* DeleteDownloaded() { return Find<QCheckBox>(Directory(), 1056); }
    QLineEdit* Host() { return Find<QLineEdit>(Proxy(), 1045); }
    QLineEdit* User() { return Find<QLineEdit>(Proxy(), 1052); }
    QLineEdit* Password() { return Find<QLineEdit>(Proxy(), 1053); }
    QCheckBox* ShowPassword() { return Find<QCheckBox>(Proxy(), 1058); }
    CXTBrowseEdit* Folder() { return Directory().DirectoryEdit(); }

    // As a user does: a click on the tab.
    void ClickTab(int index) {
        QTabBar* bar = dialog.TabControl()->tabBar();
        // Clicks the centre of the tab's rectangle, so the switch goes through the tab bar as a
        // user's would rather than setting the index directly.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    void OpenOnProxyTab() {
        // Shown first because the dialog opens on the directory tab.
        dialog.show();
        ClickTab(CDlgSetting::kProxyTab);
    }
    // Clicks the dialog's button with that object name; every Press(1) below is followed by an
    // Accepted result.
    void Press(int id) { dialog.findChild<QPushButton*>(QString::number(id))->click(); }

    // The enabled state of host, user and password (with their labels), "Need password".
    QString Enabled() {
        auto on = [](bool enabled) {
            return enabled ? QStringLiteral("on") : QStringLiteral("off");
        };
        // A field counts as on only when both it and its label are enabled; one string lets a
        // single QCOMPARE report all four states.
        const bool host = Host()->isEnabled() && Find<QLabel>(Proxy(), 1049)->isEnabled();
        const bool user = User()->isEnabled() && Find<QLabel>(Proxy(), 1054)->isEnabled();
        const bool password = Password()->isEnabled() && Find<QLabel>(Proxy(), 1055)->isEnabled();
        return QStringLiteral("host %1, user %2, password %3, need password %4")
            .arg(on(host), on(user), on(password), on(NeedPassword()->isEnabled()));
    }
};

} // namespace

class DlgSettingTest : public QObject {
    Q_OBJECT

private slots:
    void OpensOnTheDirectoryTabWithThePagesFilled();
    void OpeningAppliesTheEnablingRules_data();
    void OpeningAppliesTheEnablingRules();
    void UseProxyRulesTheCredentialsAndKeepsNeedPassword();
    void TabsShowOnlyTheActivePage();
    void FolderFieldChangesOnlyThroughTheBrowser();
    void BrowserStartsAtTheCurrentDirectoryForAnEmptyField();
    void OkTransfersBothPages();
    void EveryOpeningMakesNewCheckBoxesFromTheFields();
    void PasswordShowsDotsUntilShowIsTicked();
    void ConversionsAtOnceGoesFromOneToTheCores();
};

void DlgSettingTest::OpensOnTheDirectoryTabWithThePagesFilled() {
    Fixture f;
    f.dialog.show();
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Settings"));
    CXTTabCtrl* tabs = f.dialog.TabControl();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Proxy"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Directory"));
    // Opens on the directory tab, with the proxy page hidden and disabled.
    QCOMPARE(tabs->currentIndex(), CDlgSetting::kDirectoryTab);
    QVERIFY(f.Directory().isVisible());
    QVERIFY(!f.Proxy().isVisible());
    QVERIFY(!f.Proxy().isEnabled());

    QCOMPARE(f.DeleteDownloaded()->text(),
             QStringLiteral("Delete downloaded file after converting"));
    // Ticked because the fixture stored deleteDownloaded as 1.
    QVERIFY(f.DeleteDownloaded()->isChecked());
    QCOMPARE(f.Find<QLabel>(f.Directory(), 1057)->text(),
             QStringLiteral("The directory of downloaded file:"));
    QCOMPARE(f.Folder()->text(), QStringLiteral("/home/alice/.local/share"));
    QCOMPARE(f.Folder()->BrowseButton()->text(), QStringLiteral("..."));

    QCOMPARE(f.UseProxy()->text(), QStringLiteral("Use proxy"));
    QCOMPARE(f.NeedPassword()->text(), QStringLiteral("Need password"));
    QCOMPARE(f.Find<QLabel>(f.Proxy(), 1049)->text(), QStringLiteral("Host address:"));
    QCOMPARE(f.Find<QLabel>(f.Proxy(), 1054)->text(), QStringLiteral("User name:"));
    QCOMPARE(f.Find<QLabel>(f.Proxy(), 1055)->text(), QStringLiteral("Password:"));
    QCOMPARE(f.Host()->text(), QStringLiteral("proxy.example.net:3128"));
    QCOMPARE(f.User()->text(), QStringLiteral("alice"));
    // Dots until "Show" is ticked: someone may be looking over the user's shoulder.
    QCOMPARE(f.Password()->echoMode(), QLineEdit::Password);
    QCOMPARE(f.Password()->text(), QStringLiteral("s3cret"));
}

void DlgSettingTest::OpeningAppliesTheEnablingRules_data() {
    QTest::addColumn<int>("useProxy");
    QTest::addColumn<int>("needPassword");
    QTest::addColumn<QString>("enabled");
    // Host and Need password follow Use proxy; user and password need both Use proxy and Need
    // password.
    QTest::newRow("no proxy, password ticked")
        << 0 << 1 << QStringLiteral("host off, user off, password off, need password off");
    QTest::newRow("no proxy at all")
        << 0 << 0 << QStringLiteral("host off, user off, password off, need password off");
    QTest::newRow("proxy without password")
        << 1 << 0 << QStringLiteral("host on, user off, password off, need password on");
    QTest::newRow("proxy with password")
        << 1 << 1 << QStringLiteral("host on, user on, password on, need password on");
}

void DlgSettingTest::OpeningAppliesTheEnablingRules() {
    QFETCH(int, useProxy);
    QFETCH(int, needPassword);
    QFETCH(QString, enabled);
    Fixture f({useProxy, needPassword});
    f.OpenOnProxyTab();
    QCOMPARE(f.Enabled(), enabled);
    // Use proxy stays enabled in every row, so the user can always turn the proxy on.
    QVERIFY(f.UseProxy()->isEnabled());
    QCOMPARE(f.UseProxy()->isChecked(), useProxy != 0);
    // The mark shows the stored value even where the box is disabled.
    QCOMPARE(f.NeedPassword()->isChecked(), needPassword != 0);
}

void DlgSettingTest::UseProxyRulesTheCredentialsAndKeepsNeedPassword() {
    // Stored: no proxy, Need password ticked.
    Fixture f({0, 1});
    f.OpenOnProxyTab();
    // Ticking Use proxy enables everything, because Need password was already ticked.
    Click(f.UseProxy());
    QCOMPARE(f.Enabled(), QStringLiteral("host on, user on, password on, need password on"));

    Click(f.NeedPassword());
    QCOMPARE(f.Enabled(), QStringLiteral("host on, user off, password off, need password on"));
    Click(f.NeedPassword());
    QCOMPARE(f.Enabled(), QStringLiteral("host on, user on, password on, need password on"));

    // Unticking Use proxy disables the rest but leaves Need password's mark.
    Click(f.UseProxy());
    QCOMPARE(f.Enabled(), QStringLiteral("host off, user off, password off, need password off"));
    QVERIFY(f.NeedPassword()->isChecked());

    // OK stores both values as left: no proxy, password still needed.
    f.Press(1);
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.Proxy().settings.useProxy, false);
    QCOMPARE(f.Proxy().settings.needPassword, true);
}

void DlgSettingTest::TabsShowOnlyTheActivePage() {
    Fixture f({1, 1});
    f.dialog.show();
    f.ClickTab(CDlgSetting::kProxyTab);
    QVERIFY(f.Proxy().isVisible() && f.Proxy().isEnabled());
    QVERIFY(!f.Directory().isVisible() && !f.Directory().isEnabled());
    // Focus moves into the page made current.
    QVERIFY(f.Proxy().isAncestorOf(f.dialog.focusWidget()));
    // Typed on one page, still there after a visit to the other.
    f.User()->setText(QStringLiteral("bob"));
    f.ClickTab(CDlgSetting::kDirectoryTab);
    QVERIFY(f.Directory().isVisible() && f.Directory().isEnabled());
    QVERIFY(!f.Proxy().isVisible() && !f.Proxy().isEnabled());
    QVERIFY(f.Directory().isAncestorOf(f.dialog.focusWidget()));
    // The folder's button went with its page and came back with it.
    QVERIFY(f.Folder()->BrowseButton()->isEnabled());
    f.ClickTab(CDlgSetting::kProxyTab);
    // The browse button is disabled with its hidden page.
    QVERIFY(!f.Folder()->BrowseButton()->isEnabled());
    QCOMPARE(f.User()->text(), QStringLiteral("bob"));
    // Enabling the page again must not enable what the rules disabled.
    Click(f.NeedPassword());
    f.ClickTab(CDlgSetting::kDirectoryTab);
    f.ClickTab(CDlgSetting::kProxyTab);
    QCOMPARE(f.Enabled(), QStringLiteral("host on, user off, password off, need password on"));
}

void DlgSettingTest::FolderFieldChangesOnlyThroughTheBrowser() {
    Fixture f;
    f.dialog.show();
    CXTBrowseEdit* folder = f.Folder();
    QPushButton* browse = folder->BrowseButton();
    // Read-only: the typed path and Backspace leave the stored path unchanged.
    QVERIFY(folder->isReadOnly());
    folder->setFocus();
    QTest::keyClicks(folder, QStringLiteral("/tmp"));
    QTest::keyClick(folder, Qt::Key_Backspace);
    QCOMPARE(folder->text(), QStringLiteral("/home/alice/.local/share"));

    // The button sits right beside the field and follows it in the tab order.
    QVERIFY(browse->isVisible() && browse->isEnabled());
    QCOMPARE(browse->parentWidget(), &f.Directory());
    QVERIFY(browse->x() > folder->geometry().right());
    // The button starts right of the field, less than 8 pixels away, on the same row.
    QVERIFY(browse->x() - folder->geometry().right() < 8);
    QCOMPARE(browse->y(), folder->y());
    QCOMPARE(folder->nextInFocusChain(), browse);

    // nullopt scripts a cancelled folder dialog: one request is recorded and the field keeps its
    // text.
    f.fileDialogs.SetNextAnswer(std::nullopt);
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(f.fileDialogs.requests.size(), 1);
    const auto& request = f.fileDialogs.requests.front();
    QVERIFY(request.kind == CScriptedFileDialogs::Kind::Folder);
    QCOMPARE(request.text, QStringLiteral("Directory name:"));
    QCOMPARE(request.startDir, QStringLiteral("/home/alice/.local/share"));
    // The folder dialog is asked with the directory page as its parent.
    QCOMPARE(request.parent, &f.Directory());
    QCOMPARE(folder->text(), QStringLiteral("/home/alice/.local/share"));

    f.fileDialogs.SetNextAnswer(QStringLiteral("/srv/videos"));
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(folder->text(), QStringLiteral("/srv/videos"));
    // The button is usable exactly when its field is.
    folder->setEnabled(false);
    QVERIFY(!browse->isEnabled());
    folder->setEnabled(true);
    QVERIFY(browse->isEnabled());
    f.Press(1);
    // OK copies the browsed folder into downloadDir.
    QCOMPARE(f.Directory().downloadDir, std::string("/srv/videos"));
}

void DlgSettingTest::BrowserStartsAtTheCurrentDirectoryForAnEmptyField() {
    Fixture f;
    f.Directory().downloadDir.clear();
    f.dialog.show();
    QTest::mouseClick(f.Folder()->BrowseButton(), Qt::LeftButton);
    QCOMPARE(f.fileDialogs.requests.size(), 1);
    // An empty field makes the browser start at the process's current directory, and the field
    // stays empty afterwards.
    QCOMPARE(f.fileDialogs.requests.front().startDir, QDir::currentPath());
    QCOMPARE(f.Folder()->text(), QString());
}

void DlgSettingTest::OkTransfersBothPages() {
    Fixture f({1, 1});
    f.OpenOnProxyTab();
    f.Host()->setText(QStringLiteral("10.0.0.1:8080"));
    f.User()->setText(QStringLiteral("bob"));
    f.Password()->setText(QStringLiteral("p w"));
    f.ClickTab(CDlgSetting::kDirectoryTab);
    // Unticks Delete downloaded, stored as 1, so the field becomes 0.
    Click(f.DeleteDownloaded());
    f.fileDialogs.SetNextAnswer(QStringLiteral("/srv/videos"));
    QTest::mouseClick(f.Folder()->BrowseButton(), Qt::LeftButton);
    // Enter presses the default button, OK.
    QTest::keyClick(&f.dialog, Qt::Key_Return);
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.Proxy().settings.useProxy, true);
    QCOMPARE(f.Proxy().settings.proxyAddress, std::string("10.0.0.1:8080"));
    QCOMPARE(f.Proxy().settings.needPassword, true);
    QCOMPARE(f.Proxy().settings.proxyUser, std::string("bob"));
    QCOMPARE(f.Proxy().settings.proxyPassword, std::string("p w"));
    // The click's change reaches the field together with the text fields taken back on OK.
    QCOMPARE(f.Directory().deleteDownloaded, 0);
    QCOMPARE(f.Directory().downloadDir, std::string("/srv/videos"));
}

void DlgSettingTest::EveryOpeningMakesNewCheckBoxesFromTheFields() {
    Fixture f({1, 1});
    f.OpenOnProxyTab();
    // QPointer turns null when the box it tracks is deleted.
    QPointer<QCheckBox> first = f.UseProxy();
    Click(f.UseProxy());
    // Escape rejects and hides the dialog.
    QTest::keyClick(&f.dialog, Qt::Key_Escape);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));

    f.dialog.show();
    // The first box was deleted when the dialog showed again.
    QVERIFY(first.isNull());
    // The two boxes made anew and "Show", which is made once with the page.
    QCOMPARE(f.Proxy().findChildren<QCheckBox*>().size(), 3);
    QCOMPARE(f.Directory().findChildren<QCheckBox*>().size(), 1);
    // Each showing starts on the directory tab again.
    QCOMPARE(f.dialog.TabControl()->currentIndex(), CDlgSetting::kDirectoryTab);
    f.ClickTab(CDlgSetting::kProxyTab);
    // The field kept what the click left there; the box shows it.
    QCOMPARE(f.UseProxy()->isChecked(), f.Proxy().settings.useProxy);
    // The click left useProxy at 0, so every proxy control is off.
    QCOMPARE(f.Enabled(), QStringLiteral("host off, user off, password off, need password off"));
}

void DlgSettingTest::PasswordShowsDotsUntilShowIsTicked() {
    Fixture f({1, 1});
    f.OpenOnProxyTab();
    QCOMPARE(f.ShowPassword()->text(), QStringLiteral("Show"));
    QVERIFY(f.ShowPassword()->isEnabled());
    QVERIFY(!f.ShowPassword()->isChecked());
    QCOMPARE(f.Password()->echoMode(), QLineEdit::Password);
    // In Password mode the display text is mask characters, never the stored text.
    QVERIFY(!f.Password()->displayText().contains(QStringLiteral("s3cret")));

    Click(f.ShowPassword());
    QCOMPARE(f.Password()->displayText(), QStringLiteral("s3cret"));
    Click(f.NeedPassword());
    // Show is disabled together with the password field when Need password is unticked.
    QVERIFY2(!f.ShowPassword()->isEnabled(), "enabled with the password");
    Click(f.NeedPassword());

    f.Press(1);
    // Showing the password in clear does not change what OK stores.
    QCOMPARE(f.Proxy().settings.proxyPassword, std::string("s3cret"));
    // A reopening resets Show to unticked and the field to masked echo.
    f.OpenOnProxyTab();
    QVERIFY(!f.ShowPassword()->isChecked());
    QCOMPARE(f.Password()->echoMode(), QLineEdit::Password);
}

// The count a run keeps going at once: offered from one to the number of cores, shown as stored,
// and taken back with OK.
void DlgSettingTest::ConversionsAtOnceGoesFromOneToTheCores() {
    Fixture f;
    Settings settings;
    // The highest offered value, so the spin box must show the upper bound.
    settings.ConversionsAtOnce = MaxConversionsAtOnce();
    // Fills the page from Settings before showing, since the spin box is made from the page's
    // fields.
    f.dialog.SettingsToFields(settings);
    f.dialog.show();
    QSpinBox* count = f.Directory().ConversionsBox();
    QCOMPARE(count->objectName(), QStringLiteral("1060"));
    QCOMPARE(count->minimum(), 1);
    QCOMPARE(count->maximum(), MaxConversionsAtOnce());
    QCOMPARE(count->value(), MaxConversionsAtOnce());
    QCOMPARE(f.Find<QLabel>(f.Directory(), 1059)->text(),
             QStringLiteral("Conversions at the same time:"));
    count->setValue(1);
    f.Press(1);
    // OK put the spin box value into the page; FieldsToSettings then copies it back into Settings.
    f.dialog.FieldsToSettings(settings);
    QCOMPARE(settings.ConversionsAtOnce, 1);
}

// Creates the application object and runs every private slot of the test class in declaration
// order.
QTEST_MAIN(DlgSettingTest)
#include "dlg_setting_test.moc"
