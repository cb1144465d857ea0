/*
 * Tests the Qt wrappers for file dialogs and message boxes. ToQtNameFilters turns a bar-separated
 * filter string of name and pattern pairs into Qt name filters; it is tested as a pure function.
 * The real QFileDialog and QMessageBox are then opened through the wrappers and answered by
 * ModalAnswer, whose callback runs on the modal dialog once it shows. RunFileDialog copies what
 * the dialog displayed into a SeenFileDialog inside that callback. The test compares those values
 * after the blocking call has returned.
 */
#include "support/modal_answer.h"
#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/message_box.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace brelox;
using brelox::testing::ModalAnswer;

namespace {

// Copied out in the callback because the dialog no longer exists once the blocking call returns;
// opened shows that the callback ran at all.
struct SeenFileDialog {
    QFileDialog::AcceptMode acceptMode{};
    QFileDialog::FileMode fileMode{};
    QStringList nameFilters;
    QString selectedFilter;
    bool confirmsOverwrite = false;
    bool opened = false;
};

// Opens the real dialog, notes what it shows and answers it with `answer` (empty: Cancel).
std::optional<QString> RunFileDialog(bool save, const QString& answer, SeenFileDialog& seen) {
    // Set up before the blocking call, so the answer is in place when the dialog opens.
    ModalAnswer<QFileDialog> respond([&](QFileDialog& dialog) {
        seen = {dialog.acceptMode(),
                dialog.fileMode(),
                dialog.nameFilters(),
                dialog.selectedNameFilter(),
                !dialog.testOption(QFileDialog::DontConfirmOverwrite),
                true};
        // An empty answer cancels, and the wrapper then returns an empty optional, as the test
        // expects.
        if (answer.isEmpty()) {
            dialog.reject();
        } else {
            // Typed, as a user would: selectFile leaves the name field alone once it has the
            // focus, which the dialog gives it a moment after it opens.
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            name->setText(answer);
            static_cast<QDialog&>(dialog).accept(); // reaches the file dialog's own accept
        }
    });
    CQtFileDialogs dialogs;
    // Two name and pattern pairs, so the dialog should list exactly two Qt filters.
    const QString filter = QStringLiteral("Audio|*.mp3|All Files (*.*)|*.*||");
    auto result =
        save ? dialogs.GetSaveFileName(nullptr, filter) : dialogs.GetOpenFileName(nullptr, filter);
    return result;
}

} // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void FilterBecomesQtNameFilters_data();
    void FilterBecomesQtNameFilters();
    void RealFileDialogsOpenOnTheFirstFilter_data();
    void RealFileDialogsOpenOnTheFirstFilter();
    void RealMessageBoxIsAnInformationWithOk();
};

void FileDialogsTest::FilterBecomesQtNameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");

    // Semicolons become spaces inside one pair of parentheses, "*.3gp;*.mpg" giving "(*.3gp
    // *.mpg)", and "All Files (*.*)" with "*.*" becomes "All Files (*)".
    QTest::newRow("input file")
        << QStringLiteral("FLV Video (*.flv)|*.flv|All Media "
                          "Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi;*.asf;*.wmv;*.flv|All Files "
                          "(*.*)|*.*||")
        << QStringList{
               QStringLiteral("FLV Video (*.flv)"),
               QStringLiteral("All Media Formats (*.3gp *.mpg *.mp4 *.swf *.mov *.avi *.asf *.wmv "
                              "*.flv)"),
               QStringLiteral("All Files (*)")};
    QTest::newRow("output file")
        << QStringLiteral(
               "All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi|All Files (*.*)|*.*||")
        << QStringList{QStringLiteral("All Media Formats (*.3gp *.mpg *.mp4 *.swf *.mov *.avi)"),
                       QStringLiteral("All Files (*)")};
    // A name that already ends in its own patterns is kept as it is, not given a second pair of
    // parentheses.
    QTest::newRow("patterns already in the name, spaced")
        << QStringLiteral("Clips (*.avi *.mov)|*.avi;*.mov||")
        << QStringList{QStringLiteral("Clips (*.avi *.mov)")};
    // Qt would read a name's own trailing parentheses as its patterns.
    QTest::newRow("other parentheses in the name")
        << QStringLiteral("Videos (big)|*.avi||")
        << QStringList{QStringLiteral("Videos (big) (*.avi)")};
    // The closing "||" is optional.
    QTest::newRow("without the closing bar")
        << QStringLiteral("Audio|*.mp3") << QStringList{QStringLiteral("Audio (*.mp3)")};
    // A last name with no pattern after it is dropped, not turned into a filter.
    QTest::newRow("unpaired last name")
        << QStringLiteral("Audio|*.mp3|Video") << QStringList{QStringLiteral("Audio (*.mp3)")};
    // An empty string gives an empty list.
    QTest::newRow("empty") << QString() << QStringList{};
}

void FileDialogsTest::FilterBecomesQtNameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(ToQtNameFilters(filter), nameFilters);
}

void FileDialogsTest::RealFileDialogsOpenOnTheFirstFilter_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("open") << false << true;
    QTest::newRow("save") << true << true;
    QTest::newRow("open cancelled") << false << false;
    QTest::newRow("save cancelled") << true << false;
}

void FileDialogsTest::RealFileDialogsOpenOnTheFirstFilter() {
    QFETCH(bool, save);
    QFETCH(bool, confirm);
    // The chosen file is never created, so the save dialog has no existing file to ask about
    // overwriting.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("new.mp3"));
    SeenFileDialog seen;
    const std::optional<QString> result = RunFileDialog(save, confirm ? chosen : QString(), seen);
    QVERIFY(seen.opened);

    QCOMPARE(seen.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile is expected for both modes, which lets the open dialog accept a name that does not
    // exist yet, such as new.mp3.
    QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
    QCOMPARE(seen.nameFilters,
             (QStringList{QStringLiteral("Audio (*.mp3)"), QStringLiteral("All Files (*)")}));
    // The dialog opens on the first filter of the string.
    QCOMPARE(seen.selectedFilter, QStringLiteral("Audio (*.mp3)"));
    QVERIFY(seen.confirmsOverwrite);
    QCOMPARE(result.has_value(), confirm);
    if (confirm) {
        QCOMPARE(*result, chosen);
    }
}

void FileDialogsTest::RealMessageBoxIsAnInformationWithOk() {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    ModalAnswer<QMessageBox> respond([&](QMessageBox& box) {
        caption = box.windowTitle();
        text = box.text();
        icon = box.icon();
        buttons = box.standardButtons();
        // Clicking Ok closes the box, so Show returns and the checks can run.
        box.button(QMessageBox::Ok)->click();
    });
    CQtMessageBox messages;
    messages.Show(nullptr, QStringLiteral("Please add task first"));

    // Answered proves the box was actually shown as a modal dialog.
    QVERIFY(respond.Answered());
    QCOMPARE(caption, QStringLiteral("Brelox video converter"));
    QCOMPARE(text, QStringLiteral("Please add task first"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
