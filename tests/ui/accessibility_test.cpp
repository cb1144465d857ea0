// The program without a mouse or without sight: the tab order of every dialog, the labels that
// name their fields, the keys of the main window, what assistive technology reads of the progress
// bar, the task list and the waiting dialog, and the main window's texts on a dark desktop.
#include "support/main_window_harness.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_advanced.h"
#include "ui/dlg_pure_waiting.h"
#include "ui/dlg_setting.h"
#include "ui/text_progress_ctrl.h"
#include "ui/toolkit/browse_edit.h"
#include "ui/toolkit/list_ctrl.h"
#include "ui/toolkit/tab_ctrl.h"
#include "ui/toolkit/xt_button.h"
#include "ui/web_browser.h"
#include "ui/widget_resources.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabBar>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

// A dialog made, shown and brought into the state its row of a table names.
using DialogMaker = std::function<std::unique_ptr<QWidget>()>;
// Registers the maker type with Qt's meta-type system so it can be a column of QTest's data
// tables.
Q_DECLARE_METATYPE(DialogMaker)

namespace brelox {
namespace {

using testing::Harness;
using testing::WindowTestFiles;
using Id = CDuruzUduviDlg::ButtonId;

// How a test names a control: its id, or else what it shows.
QString Describe(const QWidget* widget) {
    // Every tab bar is named "tabs" whatever its object name; otherwise the object name, then a
    // button's text, then the class name.
    if (qobject_cast<const QTabBar*>(widget) != nullptr) {
        return QStringLiteral("tabs");
    }
    if (!widget->objectName().isEmpty()) {
        return widget->objectName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    return QString::fromLatin1(widget->metaObject()->className());
}

// The controls Tab reaches in `window`, in order, from the first one after the window itself.
// A control that hands its focus to another (a tab widget to its tabs) is passed over, as Tab
// passes over it; so are hidden controls.
QStringList TabOrder(QWidget* window) {
    QStringList order;
    // Walks the focus chain once round, starting after the window and stopping when it returns to
    // it or the chain ends.
    for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window;
         w = w->nextInFocusChain()) {
        // Counts only controls Tab can focus and that hand their focus to no other; isAncestorOf
        // keeps only the window's own controls.
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->focusProxy() == nullptr &&
            w->isVisibleTo(window) && window->isAncestorOf(w)) {
            order.append(Describe(w));
        }
    }
    return order;
}

// WCAG's contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance from channels in 0 to 1: each is linearised, then weighted 0.2126, 0.7152
    // and 0.0722.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    // The lighter luminance plus 0.05 over the darker one plus 0.05, so the order of the arguments
    // does not matter; white on black gives 1.05 / 0.05 = 21.
    return std::max(x, y) / std::min(x, y);
}

// Light text on dark window, base and button colours, with a dark blue highlight and white
// highlighted text.
QPalette DarkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor text(240, 240, 240);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase}) {
        dark.setColor(role, window);
    }
    dark.setColor(QPalette::Base, base);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, text);
    }
    dark.setColor(QPalette::Highlight, QColor(38, 79, 120));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    return dark;
}

// QtTest runs the private slots as tests in declaration order; each _data slot fills the table of
// the test after it.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void TabOrderFollowsTheReadingOrder_data();
    void TabOrderFollowsTheReadingOrder();
    void LabelsNameTheirFields_data();
    void LabelsNameTheirFields();
    void HomeAndEndGoToTheFirstAndLastRow();
    void F5StartsAndShiftF5StopsAsTheButtonsAllow();
    void StartAndStopShowTheirKeysInTheListMenu();
    void ProgressBarReadsAsAProgressBar();
    void TaskListSaysHowManyTasksAndWhereEachCellLies();
    void WaitingDialogIsNamedByItsMessage();
    void DarkDesktopKeepsEveryTextReadable();

private:
    // Test files made once in initTestCase and removed in cleanupTestCase.
    std::unique_ptr<WindowTestFiles> files_;
    // Built once and shared by every dialog maker that needs profiles.
    ProfileList profiles_;
    // The file dialogs object passed to the Add File and Settings dialogs.
    testing::CScriptedFileDialogs fileDialogs_;
};

// Widget resources are set up before any dialog or window is made.
void AccessibilityTest::initTestCase() {
    InitWidgetResources();
    files_ = std::make_unique<WindowTestFiles>();
    BuildProfileList(profiles_);
}

void AccessibilityTest::cleanupTestCase() {
    files_.reset();
}

void AccessibilityTest::TabOrderFollowsTheReadingOrder_data() {
    QTest::addColumn<DialogMaker>("make");
    QTest::addColumn<QStringList>("expected");
    // Returns a maker for the Add File dialog in the given mode; the dialog gets the profile list
    // before it is shown.
    const auto addDialog = [this](int mode) {
        return [this, mode]() -> std::unique_ptr<QWidget> {
            auto dialog = std::make_unique<CAddFileDlg>(mode, fileDialogs_);
            dialog->SetProfileList(profiles_);
            dialog->show();
            return dialog;
        };
    };
    // Expected orders are object names as Describe gives them, here control ids.
    QTest::newRow("Add File") << DialogMaker(addDialog(CAddFileDlg::kModeLocalFile))
                              << QStringList{QStringLiteral("1012"), QStringLiteral("1013"),
                                             QStringLiteral("1010"), QStringLiteral("1042"),
                                             QStringLiteral("1015"), QStringLiteral("1022"),
                                             QStringLiteral("1"),    QStringLiteral("2")};
    // The URL mode's order lacks 1013, which the local-file mode has after 1012.
    QTest::newRow("Add URL") << DialogMaker(addDialog(CAddFileDlg::kModeVideoPage))
                             << QStringList{QStringLiteral("1012"), QStringLiteral("1010"),
                                            QStringLiteral("1042"), QStringLiteral("1015"),
                                            QStringLiteral("1022"), QStringLiteral("1"),
                                            QStringLiteral("2")};
    QTest::newRow("Advanced Setting") << DialogMaker([this]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<CDlgAdvanced>(*FindProfile(profiles_, "MP4-iPod"));
        dialog->show();
        return dialog;
    }) << QStringList{QStringLiteral("1031"), QStringLiteral("1032"), QStringLiteral("1033"),
                      QStringLiteral("1034"), QStringLiteral("1035"), QStringLiteral("1036"),
                      QStringLiteral("1024"), QStringLiteral("1039"), QStringLiteral("1040"),
                      QStringLiteral("1"),    QStringLiteral("2")};
    // The dialog is shown first and the tab chosen after, so the order is taken of a page switched
    // to after opening.
    const auto settings = [this](int tab) {
        return [this, tab]() -> std::unique_ptr<QWidget> {
            auto dialog = std::make_unique<CDlgSetting>(fileDialogs_);
            dialog->show();
            dialog->TabControl()->setCurrentIndex(tab);
            return dialog;
        };
    };
    // The pages make their check boxes at every opening; the order must hold all the same.
    QTest::newRow("Settings, Directory")
        << DialogMaker(settings(CDlgSetting::kDirectoryTab))
        << QStringList{QStringLiteral("tabs"), QStringLiteral("1056"), QStringLiteral("1058"),
                       QStringLiteral("..."),  QStringLiteral("1060"), QStringLiteral("1"),
                       QStringLiteral("2")};
    QTest::newRow("Settings, Proxy")
        << DialogMaker(settings(CDlgSetting::kProxyTab))
        << QStringList{QStringLiteral("tabs"), QStringLiteral("1043"), QStringLiteral("1045"),
                       QStringLiteral("1056"), QStringLiteral("1052"), QStringLiteral("1053"),
                       QStringLiteral("1058"), QStringLiteral("1"),    QStringLiteral("2")};
    // The expected list is the same as the Directory row's, so a reopened dialog must give the
    // first opening's order.
    QTest::newRow("Settings, opened again") << DialogMaker([this]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<CDlgSetting>(fileDialogs_);
        dialog->show();
        dialog->reject();
        dialog->show();
        return dialog;
    }) << QStringList{QStringLiteral("tabs"), QStringLiteral("1056"), QStringLiteral("1058"),
                      QStringLiteral("..."),  QStringLiteral("1060"), QStringLiteral("1"),
                      QStringLiteral("2")};
}

void AccessibilityTest::TabOrderFollowsTheReadingOrder() {
    QFETCH(DialogMaker, make);
    QFETCH(QStringList, expected);
    // The maker has already shown the dialog; the unique_ptr destroys it when the row ends.
    const std::unique_ptr<QWidget> dialog = make();
    QCOMPARE(TabOrder(dialog.get()), expected);
}

void AccessibilityTest::LabelsNameTheirFields_data() {
    QTest::addColumn<DialogMaker>("make");
    // Pairs of ids: a label, then the field it names.
    QTest::addColumn<QStringList>("labelsAndFields");
    QTest::newRow("Add File") << DialogMaker([this]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<CAddFileDlg>(CAddFileDlg::kModeLocalFile, fileDialogs_);
        dialog->SetProfileList(profiles_);
        dialog->show();
        return dialog;
    }) << QStringList{QStringLiteral("1011"), QStringLiteral("1012"), QStringLiteral("1009"),
                      QStringLiteral("1010"), QStringLiteral("1014"), QStringLiteral("1015")};
    QTest::newRow("Advanced Setting") << DialogMaker([this]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<CDlgAdvanced>(*FindProfile(profiles_, "MPEG-VCD"));
        dialog->show();
        return dialog;
    }) << QStringList{QStringLiteral("1023"), QStringLiteral("1031"), QStringLiteral("1025"),
                      QStringLiteral("1032"), QStringLiteral("1038"), QStringLiteral("1040")};
    QTest::newRow("Settings") << DialogMaker([this]() -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<CDlgSetting>(fileDialogs_);
        dialog->show();
        return dialog;
    }) << QStringList{QStringLiteral("1049"), QStringLiteral("1045"), QStringLiteral("1054"),
                      QStringLiteral("1052"), QStringLiteral("1055"), QStringLiteral("1053"),
                      QStringLiteral("1057"), QStringLiteral("1058")};
}

// A screen reader names a field by its label's text; a drop-down list's list of choices too.
void AccessibilityTest::LabelsNameTheirFields() {
    QFETCH(DialogMaker, make);
    QFETCH(QStringList, labelsAndFields);
    const std::unique_ptr<QWidget> dialog = make();
    // Steps two at a time; an odd last entry is ignored.
    for (qsizetype i = 0; i + 1 < labelsAndFields.size(); i += 2) {
        const auto* label = dialog->findChild<QLabel*>(labelsAndFields[i]);
        QVERIFY2(label != nullptr, qPrintable(labelsAndFields[i]));
        // Ids are unique within a page only: the field is the label's sibling.
        auto* field = label->parentWidget()->findChild<QWidget*>(labelsAndFields[i + 1],
                                                                 Qt::FindDirectChildrenOnly);
        QVERIFY2(field != nullptr, qPrintable(labelsAndFields[i + 1]));
        QVERIFY(!label->text().isEmpty());
        // The buddy ties the label to its field, for its keyboard shortcut and for the accessible
        // name checked below.
        QCOMPARE(label->buddy(), field);
        // A drop-down's popup view must carry the label's text minus its last character; any other
        // field must take the label's full text as its accessible name.
        if (const auto* list = qobject_cast<QComboBox*>(field)) {
            QString name = label->text();
            name.chop(1); // the colon
            QCOMPARE(list->view()->accessibleName(), name);
        } else {
            QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
                     label->text());
        }
    }
}

void AccessibilityTest::HomeAndEndGoToTheFirstAndLastRow() {
    // 30 rows by 6 columns; every cell of a row shows that row's number.
    QStandardItemModel model(30, 6);
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 6; ++column) {
            model.setItem(row, column, new QStandardItem(QStringLiteral("cell %1").arg(row)));
        }
    }
    CXTListCtrl list;
    list.setModel(&model);
    list.resize(200, 150);
    list.show();
    // Starting mid-list, at row 10, column 2, so End and Home visibly move by rows.
    list.setCurrentIndex(model.index(10, 2));
    QTest::keyClick(&list, Qt::Key_End);
    QCOMPARE(list.currentIndex().row(), 29);
    // End moves the selection as well as the current index: exactly one row, the last, is
    // selected.
    QCOMPARE(list.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list.selectionModel()->selectedRows().front().row(), 29);
    QTest::keyClick(&list, Qt::Key_Home);
    QCOMPARE(list.currentIndex().row(), 0);
    // Shift extends the selection to the end, as in any list.
    QTest::keyClick(&list, Qt::Key_End, Qt::ShiftModifier);
    // From row 0, Shift+End selects rows 0 to 29, all 30.
    QCOMPARE(list.selectionModel()->selectedRows().size(), 30);
}

void AccessibilityTest::F5StartsAndShiftF5StopsAsTheButtonsAllow() {
    Harness harness(files_->slowEngineDir);
    CDuruzUduviDlg& window = harness.window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Start with an empty list says so, as the button does.
    QTest::keyClick(window.ListView(), Qt::Key_F5);
    QCOMPARE(harness.messageBox.shown, QStringList{QString::fromLatin1(kAddTaskFirstMessage)});

    Task task;
    task.sourcePath = files_->longClip;
    task.outputPath = files_->temp / "keys.mp4";
    task.targetFormat = "MP4-PSP";
    window.AddTask(std::move(task));
    // With a task in the list, F5 starts the run; the test waits up to 20 s for an engine child
    // process before checking the status.
    QTest::keyClick(window.ListView(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!testing::EngineChildren().empty(), 20000);
    QCOMPARE(testing::Status(window, 0), QString::fromLatin1(StatusText(status::kEncoding)));
    // Start is disabled during the run, and so is its key.
    QTest::keyClick(window.ListView(), Qt::Key_F5);
    // No second message box: the count stays at the one from the empty list.
    QCOMPARE(harness.messageBox.shown.size(), 1);
    QVERIFY(window.IsRunActive());

    QTest::keyClick(window.ListView(), Qt::Key_F5, Qt::ShiftModifier);
    // Shift+F5 stops the run; Start becoming enabled again marks its end, and the row must then
    // read as stopped.
    QTRY_VERIFY_WITH_TIMEOUT(window.Button(Id::IDC_START)->isEnabled(), 20000);
    QCOMPARE(testing::Status(window, 0), QString::fromLatin1(StatusText(status::kEncodingStopped)));
    // The engine child processes must also go away after the stop.
    QTRY_VERIFY_WITH_TIMEOUT(testing::EngineChildren().empty(), 20000);
    // Stop is disabled after the run: its key shows no waiting dialog.
    QTest::keyClick(window.ListView(), Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY(!window.WaitingDialog().isVisible());
}

void AccessibilityTest::StartAndStopShowTheirKeysInTheListMenu() {
    using Entry = CDuruzUduviDlg::ListMenuEntry;
    Harness harness(files_->engineDir);
    const auto* start = harness.window.ListMenuAction(Entry::Start);
    const auto* stop = harness.window.ListMenuAction(Entry::Stop);
    // The actions carry exactly these keys and must show them in the list's context menu.
    QCOMPARE(start->shortcut(), QKeySequence(Qt::Key_F5));
    QCOMPARE(stop->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    QVERIFY(start->isShortcutVisibleInContextMenu());
    QVERIFY(stop->isShortcutVisibleInContextMenu());
}

void AccessibilityTest::ProgressBarReadsAsAProgressBar() {
    Harness harness(files_->engineDir);
    CTextProgressCtrl* bar = harness.window.ProgressBar();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(face != nullptr);
    QCOMPARE(face->role(), QAccessible::ProgressBar);
    // The bar has the progress bar role, the fixed name Progress and a value interface ranging
    // from 0 to 100.
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Progress"));
    QAccessibleValueInterface* value = face->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    bar->ShowPercent(true);
    bar->SetWindowText(QStringLiteral("clip.mp4:Encoding:"));
    bar->SetPos(42);
    QCOMPARE(value->currentValue().toInt(), 42);
    // The description joins the window text and the percent: "clip.mp4:Encoding:" plus "42%".
    QCOMPARE(face->text(QAccessible::Description), QStringLiteral("clip.mp4:Encoding:42%"));
    // Another range: the value stays a percentage.
    bar->SetRange32(0, 200);
    bar->SetPos(45);
    // 45 of 0 to 200 is 22.5 percent, read as 23, so the value is rounded, not truncated.
    QCOMPARE(value->currentValue().toInt(), 23);
    bar->SetRange32(5, 5);
    // An empty range, 5 to 5, must read as 0.
    QCOMPARE(value->currentValue().toInt(), 0);
}

void AccessibilityTest::TaskListSaysHowManyTasksAndWhereEachCellLies() {
    Harness harness(files_->engineDir);
    CDuruzUduviDlg& window = harness.window;
    // The accessible name carries the task count, with "task" singular for one.
    QCOMPARE(window.ListView()->accessibleName(), QStringLiteral("Task list, 0 tasks"));
    for (const char* name : {"one.mp4", "two.mp4"}) {
        Task task;
        task.sourcePath = files_->shortClip;
        task.outputPath = files_->temp / name;
        task.targetFormat = "MP4-PSP";
        window.AddTask(std::move(task));
    }
    QCOMPARE(window.ListView()->accessibleName(), QStringLiteral("Task list, 2 tasks"));
    // Removing a row must update the name without any other call.
    window.Model().RemoveRows({0});
    QCOMPARE(window.ListView()->accessibleName(), QStringLiteral("Task list, 1 task"));
    const QModelIndex status = window.Model().index(0, CTaskListModel::Status);
    // Each cell describes itself by column name and row, counted from 1.
    QCOMPARE(status.data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Status, row 1"));
}

// The dialog has no title bar; its title stays empty, and its message names it.
void AccessibilityTest::WaitingDialogIsNamedByItsMessage() {
    CDlgPureWaitng dialog;
    dialog.SetMessage(QString::fromLatin1(kStoppingTaskMessage));
    dialog.show();
    // The accessible name must come from the message even though the title is empty.
    QCOMPARE(QAccessible::queryAccessibleInterface(&dialog)->text(QAccessible::Name),
             QString::fromLatin1(kStoppingTaskMessage));
    QVERIFY(dialog.windowTitle().isEmpty());
    // Every child that is not a button must have an accessible name; the first without one is
    // reported by its class name.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(child) == nullptr) {
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(child)->text(QAccessible::Name).isEmpty(),
                child->metaObject()->className());
        }
    }
    dialog.hide();
}

// Each text against what lies behind it, at 4:1 or more: the bar's own blue takes white text at
// 4.0:1, as on a light desktop.
void AccessibilityTest::DarkDesktopKeepsEveryTextReadable() {
    // The usual palette is saved and set again at the end, and the harness lives in its own block,
    // so its window is gone before the palette is put back.
    const QPalette usual = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
        Harness harness(files_->engineDir);
        CDuruzUduviDlg& window = harness.window;
        window.show();
        const CTextProgressCtrl* bar = window.ProgressBar();
        // The filled part of the bar is held to 4.0; every other pair below to 4.5.
        QVERIFY(Contrast(ToQColor(bar->GetBarTextColor()), ToQColor(bar->GetBarColor())) >= 4.0);
        QVERIFY(Contrast(ToQColor(bar->GetTextColor()), ToQColor(bar->GetBkColor())) >= 4.5);
        // findChild gives the first CWebBrowser2 under the window; its text is checked against its
        // base colour.
        const auto* banner = window.findChild<CWebBrowser2*>();
        QVERIFY(Contrast(banner->palette().color(QPalette::Text),
                         banner->palette().color(QPalette::Base)) >= 4.5);
        const QPalette list = window.ListView()->palette();
        QVERIFY(Contrast(list.color(QPalette::Text), list.color(QPalette::Base)) >= 4.5);
        QVERIFY(Contrast(list.color(QPalette::HighlightedText), list.color(QPalette::Highlight)) >=
                4.5);
        const QPalette button = window.Button(Id::IDC_START)->palette();
        QVERIFY(Contrast(button.color(QPalette::ButtonText), button.color(QPalette::Button)) >=
                4.5);
    }
    QApplication::setPalette(usual);
}

} // namespace
} // namespace brelox

// Creates the QApplication these widget tests need and runs every private slot of
// AccessibilityTest as a test.
QTEST_MAIN(brelox::AccessibilityTest)
#include "accessibility_test.moc"
