/*
 * Tests drive the add-file dialog through its child widgets, found by numeric object names, and
 * check what it stores once OK closes it: paths, format and options. Each test builds a fresh
 * Fixture. It holds a temporary directory with two small files, the built profile list, scripted
 * file dialogs whose queued answers Browse consumes, and a recording message box that answers
 * replace questions. Paths are written with a leading "$" that Files::Expand turns into the
 * temporary directory, so expected values do not depend on where it lives. Tests fill the edits
 * and the format list with Type, press buttons by id, then compare the tip window, visibility,
 * dialog result and the dialog's public result fields.
 */
#include "encoding/profiles.h"
#include "support/modal_answer.h"
#include "support/scripted_dialogs.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_advanced.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace brelox;
using brelox::testing::CRecordingMessageBox;
using brelox::testing::CScriptedFileDialogs;
using brelox::testing::ModalAnswer;

namespace {

// Turns the plain C string constants used here, such as the tip texts, into QString.
QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

// A temporary directory with "videos/clip.flv" and "videos/old.mpg"; "$" at the start of a path
// stands for the directory.
class Files {
public:
    // Each file gets the five bytes "video"; a later test checks that size to prove a file was not
    // overwritten. A failed open is skipped silently, so a missing file only shows up as a failing
    // check later.
    Files() {
        QDir(dir_.path()).mkdir(QStringLiteral("videos"));
        for (const char* name : {"videos/clip.flv", "videos/old.mpg"}) {
            QFile file(dir_.filePath(Latin1(name)));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("video");
            }
        }
    }

    // Only a leading "$" is replaced, and mid(1) keeps the slash after it: "$/videos" becomes
    // "<temp>/videos". Empty text, "/" and "relative" pass through unchanged.
    QString Expand(const QString& path) const {
        return path.startsWith(QLatin1Char('$')) ? dir_.path() + path.mid(1) : path;
    }
    // The std::string form, for comparing against the dialog's std::string result fields.
    std::string Path(const QString& path) const { return Expand(path).toStdString(); }

private:
    // QTemporaryDir removes the directory with everything in it when Files is destroyed, so every
    // fixture starts from the same two files.
    QTemporaryDir dir_;
};

// The add-file dialog as the main window holds it: one object for every showing.
struct Fixture {
    // Members are built in declaration order, so the files, profiles and scripted services exist
    // before the dialog that uses them, and the dialog is destroyed first.
    Files files;
    ProfileList profiles;
    CScriptedFileDialogs fileDialogs;
    CRecordingMessageBox messageBox;
    // Local-file mode, with the scripted file dialogs answering every Browse instead of real file
    // pickers.
    CAddFileDlg dialog{CAddFileDlg::kModeLocalFile, fileDialogs};

    // The list is built before it is handed over; the Advanced test later sees changes in this
    // same list, so the dialog works on the fixture's list.
    Fixture() {
        BuildProfileList(profiles);
        dialog.SetProfileList(profiles);
        dialog.SetMessageBox(messageBox);
    }

    // Looks up a child whose object name is the decimal id. It returns null when none matches or
    // the type differs, and callers dereference the result unchecked.
    template <typename Control> Control* Find(int id) {
        return dialog.findChild<Control*>(QString::number(id));
    }
    QLineEdit* Input() { return Find<QLineEdit>(1012); }
    QLineEdit* Output() { return Find<QLineEdit>(1010); }
    QComboBox* Formats() { return Find<QComboBox>(1015); }
    // click() runs the button's handler at once, so the checks right after a press already see its
    // outcome.
    void Press(int id) { Find<QPushButton>(id)->click(); }

    // findText gives -1 for a format that is not listed, and setCurrentIndex(-1) leaves no format
    // selected; tests that care compare currentText afterwards.
    void Type(const QString& input, const QString& output, const QString& format) {
        Input()->setText(files.Expand(input));
        Output()->setText(files.Expand(output));
        Formats()->setCurrentIndex(Formats()->findText(format, Qt::MatchExactly));
    }
    // Empty when no tip is visible, so a data row with an empty tip means OK was accepted.
    QString TipShown() const {
        return dialog.TipWindow().isVisible() ? dialog.TipWindow().Body() : QString();
    }
};

// Profile names in list order, for comparing against the combo's items.
QStringList ProfileNames(const ProfileList& profiles) {
    QStringList names;
    for (const Profile& profile : profiles) {
        names.append(QString::fromStdString(profile.name));
    }
    return names;
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows its namesake runs once
// per row.
class AddFileDlgTest : public QObject {
    Q_OBJECT

private slots:
    void OpeningShowsCaptionsAndTheFormats();
    void OkChecksPathsInOrder_data();
    void OkChecksPathsInOrder();
    void ExtensionIsAppendedOnceAfterARefusedInput();
    void FormatListAlwaysOpensOnTheFirstProfile();
    void CancelKeepsThePathsOfTheLastOkAttempt();
    void BrowseAsksTheFileDialogs();
    void AdvancedStoresOptionsOnlyOnOk_data();
    void AdvancedStoresOptionsOnlyOnOk();
    void EnterAfterAdvancedOkConfirmsTheDialog();
    void OutputOfAnotherTaskIsRefused_data();
    void OutputOfAnotherTaskIsRefused();
    void TypedNameOfAnExistingFileAsksFirst();
    void ProposalSkipsAFileAndAListedOutput();
    void FormatChangeRenewsOnlyAnUntouchedProposal();
    void SeveralFilesGetAnOutputEachBesideThem();
    void BatchFolderMustExistAndBeWritable();
    void OneFileChosenAfterABatchIsOneTaskAgain();
};

void AddFileDlgTest::OpeningShowsCaptionsAndTheFormats() {
    Fixture f;
    QCOMPARE(f.dialog.Mode(), CAddFileDlg::kModeLocalFile);
    f.dialog.open();

    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Add File"));
    const QList<QPair<int, QString>> texts = {
        {1011, QStringLiteral("The path of file:")},
        {1009, QStringLiteral("Name of converted file:")},
        {1014, QStringLiteral("The format to convert to:")},
    };
    for (const auto& [id, text] : texts) {
        QCOMPARE(f.Find<QLabel>(id)->text(), text);
    }
    const QList<QPair<int, QString>> captions = {
        {1013, QStringLiteral("Browse")},    {1042, QStringLiteral("Browse")},
        {1022, QStringLiteral("&Advanced")}, {1, QStringLiteral("&OK")},
        {2, QStringLiteral("&Cancel")},
    };
    for (const auto& [id, caption] : captions) {
        QCOMPARE(f.Find<QPushButton>(id)->text(), caption);
    }
    // OK as default button is what lets Return in an edit or the combo confirm the dialog in later
    // tests.
    QVERIFY(f.Find<QPushButton>(1)->isDefault());
    QCOMPARE(f.Input()->text(), QString());
    QCOMPARE(f.Output()->text(), QString());
    // Eleven entries, one per built profile, with the first profile preselected.
    QCOMPARE(f.Formats()->count(), 11);
    QCOMPARE(f.Formats()->itemText(0), QStringLiteral("MP4-iPod"));
    QCOMPARE(f.Formats()->currentIndex(), 0);
    QVERIFY(!f.Formats()->isEditable());
    QCOMPARE(f.Formats()->height(), 20);
    QVERIFY(!f.dialog.TipWindow().isVisible());
    // Closes the open dialog before the fixture is destroyed.
    f.dialog.reject();
}

// "$" is the temporary directory; an empty tip means OK closed the dialog.
void AddFileDlgTest::OkChecksPathsInOrder_data() {
    // "completed" is the output path OK stores after adding the format's extension; it is stored
    // even when the attempt is refused.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("completed");

    const QString clip = QStringLiteral("$/videos/clip.flv");
    const QString outputTip = Latin1(kOutputPathInvalidTip);
    const QString inputTip = Latin1(kInputMissingTip);
    const QString dvd = QStringLiteral("MPEG2-DVD");
    // The existing ".avi" is not the format's extension, so ".mpg" is added after it rather than
    // replacing it.
    QTest::newRow("extension added after another")
        << dvd << clip << QStringLiteral("$/videos/film.avi") << QString()
        << QStringLiteral("$/videos/film.avi.mpg");
    // The extension check ignores case: ".MPG" counts as the DVD format's ".mpg", so nothing is
    // added.
    QTest::newRow("extension there in capitals")
        << dvd << clip << QStringLiteral("$/videos/film.MPG") << QString()
        << QStringLiteral("$/videos/film.MPG");
    QTest::newRow("no extension") << QStringLiteral("MP4-PSP") << clip
                                  << QStringLiteral("$/videos/clip") << QString()
                                  << QStringLiteral("$/videos/clip.mp4");
    QTest::newRow("existing output file")
        << QStringLiteral("MPEG-VCD") << clip << QStringLiteral("$/videos/old.mpg") << QString()
        << QStringLiteral("$/videos/old.mpg");
    // An empty output gets no extension and is refused with the output tip.
    QTest::newRow("empty output") << dvd << clip << QString() << outputTip << QString();
    // A name without a folder is refused even though its extension already fits.
    QTest::newRow("bare file name")
        << dvd << clip << QStringLiteral("film.mpg") << outputTip << QStringLiteral("film.mpg");
    QTest::newRow("missing directory") << dvd << clip << QStringLiteral("$/missing/film.mpg")
                                       << outputTip << QStringLiteral("$/missing/film.mpg");
    // A folder given as output is refused and left without an extension, and so is "/" below; a
    // missing folder likewise gets none, as the Cancel test shows with "$/missing/other".
    QTest::newRow("existing directory")
        << dvd << clip << QStringLiteral("$/videos") << outputTip << QStringLiteral("$/videos");
    QTest::newRow("root") << dvd << clip << QStringLiteral("/") << outputTip << QStringLiteral("/");
    // When both paths are wrong, the output is checked first, so its tip is the one shown.
    QTest::newRow("both wrong: output first")
        << dvd << QStringLiteral("$/videos/none.flv") << QStringLiteral("$/missing/film.mpg")
        << outputTip << QStringLiteral("$/missing/film.mpg");
    QTest::newRow("empty input") << dvd << QString() << QStringLiteral("$/videos/film.mpg")
                                 << inputTip << QStringLiteral("$/videos/film.mpg");
    // The output is completed to film.mpg before the input is found missing, so the stored result
    // carries the extension.
    QTest::newRow("missing input")
        << dvd << QStringLiteral("$/videos/none.flv") << QStringLiteral("$/videos/film") << inputTip
        << QStringLiteral("$/videos/film.mpg");
    QTest::newRow("input is a directory")
        << dvd << QStringLiteral("$/videos") << QStringLiteral("$/videos/film.mpg") << inputTip
        << QStringLiteral("$/videos/film.mpg");
    // The engine overwrites its output, which would destroy the input while reading it.
    QTest::newRow("output is the input")
        << QStringLiteral("MPEG-VCD") << QStringLiteral("$/videos/old.mpg")
        << QStringLiteral("$/videos/./old") << outputTip << QStringLiteral("$/videos/./old.mpg");
}

void AddFileDlgTest::OkChecksPathsInOrder() {
    QFETCH(QString, format);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, tip);
    QFETCH(QString, completed);
    Fixture f;
    // Yes, should the output exist.
    f.messageBox.SetNextAnswer(true);
    f.dialog.open();
    f.Type(input, output, format);
    // Button id 1 is OK; with the fixture's setup it either closes the dialog or shows the tip
    // checked next.
    f.Press(1);

    QCOMPARE(f.TipShown(), tip);
    QCOMPARE(f.dialog.isVisible(), !tip.isEmpty());
    // The input is stored as typed whatever the outcome.
    QCOMPARE(f.dialog.sourcePath, f.files.Path(input));
    QCOMPARE(f.dialog.outputPath, f.files.Path(completed));
    QCOMPARE(f.dialog.targetFormat, format.toStdString());
    // The stored options are the current options of the profile the result names.
    QVERIFY(f.dialog.advanced == FindProfile(f.profiles, f.dialog.targetFormat)->current);
    if (tip.isEmpty()) {
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.Output()->text(), f.files.Expand(completed));
        // Accepting does not create the output; only the row that reuses old.mpg finds an existing
        // file there.
        QVERIFY(!QFile::exists(f.files.Expand(completed)) ||
                completed.endsWith(QStringLiteral("old.mpg")));
    } else {
        QCOMPARE(f.dialog.TipWindow().Title(), QStringLiteral("This field is invalid"));
        // On refusal the edit keeps the typed text, while outputPath already holds the completed
        // path.
        QCOMPARE(f.Output()->text(), f.files.Expand(output));
        f.dialog.reject();
    }
}

// A refused OK leaves the edit at "film.avi". Each later OK completes that text again instead of
// the stored result, so "film.avi.mpg.mpg" never appears.
void AddFileDlgTest::ExtensionIsAppendedOnceAfterARefusedInput() {
    Fixture f;
    f.dialog.open();
    f.Type(QStringLiteral("$/videos/none.flv"), QStringLiteral("$/videos/film.avi"),
           QStringLiteral("MPEG2-DVD"));
    f.Press(1);
    QCOMPARE(f.TipShown(), Latin1(kInputMissingTip));
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/film.avi.mpg")));
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/film.avi")));

    // Second OK with the same edits gives the same result; only the input is then fixed.
    f.Press(1);
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/film.avi.mpg")));
    f.Input()->setText(f.files.Expand(QStringLiteral("$/videos/clip.flv")));
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/film.avi.mpg")));
    // After an accepted OK the edit shows the completed name too.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/film.avi.mpg")));
}

void AddFileDlgTest::FormatListAlwaysOpensOnTheFirstProfile() {
    Fixture f;
    f.dialog.open();
    f.Type(QStringLiteral("$/videos/clip.flv"), QStringLiteral("$/videos/song"),
           QStringLiteral("MP3"));
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.targetFormat, std::string("MP3"));

    // Two showings check that each opening selects the first profile again, whatever the last
    // result or a cancelled choice, and adds no duplicate items.
    for (int showing = 0; showing < 2; ++showing) {
        f.dialog.open();
        QCOMPARE(f.Formats()->currentText(), QStringLiteral("MP4-iPod"));
        QCOMPARE(f.Formats()->count(), 11);
        f.Formats()->setCurrentIndex(5);
        f.dialog.reject();
    }
    QStringList shown;
    for (int i = 0; i < f.Formats()->count(); ++i) {
        shown.append(f.Formats()->itemText(i));
    }
    // The list matches the profile names in order after the repeated openings.
    QCOMPARE(shown, ProfileNames(f.profiles));
}

// OK reads the edits before any check, so even a refused attempt is what the next opening shows;
// text typed and then cancelled is not.
void AddFileDlgTest::CancelKeepsThePathsOfTheLastOkAttempt() {
    Fixture f;
    f.dialog.open();
    f.Type(QStringLiteral("$/videos/clip.flv"), QStringLiteral("$/videos/film.avi"),
           QStringLiteral("MP4-PSP"));
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());

    f.dialog.open();
    // The edit reopens with the completed output of the accepted attempt.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/film.avi.mp4")));
    f.Type(QStringLiteral("$/videos/other.flv"), QStringLiteral("$/missing/other"),
           QStringLiteral("MP3"));
    // Refused because "$/missing" does not exist, so the dialog stays open.
    f.Press(1);
    QVERIFY(f.dialog.isVisible());
    // Typed after the refusal and then dropped by Escape.
    f.Type(QStringLiteral("$/typed.flv"), QStringLiteral("$/typed"), QStringLiteral("MP3"));
    QTest::keyClick(&f.dialog, Qt::Key_Escape);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));

    QCOMPARE(f.dialog.sourcePath, f.files.Path(QStringLiteral("$/videos/other.flv")));
    // The refused attempt's output stays without ".mp3", since a missing folder gets no extension.
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/missing/other")));
    QCOMPARE(f.dialog.targetFormat, std::string("MP3"));
    f.dialog.open();
    QCOMPARE(f.Input()->text(), f.files.Expand(QStringLiteral("$/videos/other.flv")));
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/missing/other")));
    f.dialog.reject();
}

// The four queued answers are taken in press order: a file for input Browse (1013), one for output
// Browse (1042), then two cancellations, shown as nullopt, that leave both edits unchanged.
void AddFileDlgTest::BrowseAsksTheFileDialogs() {
    using Kind = CScriptedFileDialogs::Kind;
    Fixture f;
    f.dialog.open();
    f.fileDialogs.SetNextAnswer(QStringLiteral("/films/chosen.flv"));
    f.fileDialogs.SetNextAnswer(QStringLiteral("/films/out.mp4"));
    f.fileDialogs.SetNextAnswer(std::nullopt);
    f.fileDialogs.SetNextAnswer(std::nullopt);
    f.Press(1013);
    f.Press(1042);
    f.Press(1013);
    f.Press(1042);

    QCOMPARE(f.Input()->text(), QStringLiteral("/films/chosen.flv"));
    QCOMPARE(f.Output()->text(), QStringLiteral("/films/out.mp4"));
    const auto& requests = f.fileDialogs.requests;
    // Every Browse press is recorded, cancelled or not.
    QCOMPARE(requests.size(), 4);
    // The long-standing entries come first, unchanged; one more lists today's media files too.
    const QString inputEntries = QStringLiteral(
        "FLV Video (*.flv)|*.flv|All Media "
        "Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi;*.asf;*.wmv;*.flv|Every Media File|");
    const QString outputEntries =
        QStringLiteral("All Media Formats|*.3gp;*.mpg;*.mp4;*.swf;*.mov;*.avi|Every Media File|");
    const QString lastEntry = QStringLiteral("|All Files (*.*)|*.*||");
    // Requests come in pairs: an Open for the input and a Save for the output, each parented to
    // the dialog. Filters use "description|patterns|" entries and end with "||".
    for (int i = 0; i < requests.size(); i += 2) {
        QVERIFY(requests[i].kind == Kind::Open);
        QVERIFY(requests[i + 1].kind == Kind::Save);
        QCOMPARE(requests[i].parent, &f.dialog);
        QVERIFY2(requests[i].text.startsWith(inputEntries), qPrintable(requests[i].text));
        QVERIFY2(requests[i + 1].text.startsWith(outputEntries), qPrintable(requests[i + 1].text));
        for (const QString& filter : {requests[i].text, requests[i + 1].text}) {
            QVERIFY2(filter.endsWith(lastEntry), qPrintable(filter));
            // Each pattern is followed by ";", so it sits inside a pattern list rather than ending
            // one.
            for (const char* pattern : {"*.mkv;", "*.webm;", "*.m4a;", "*.opus;", "*.flac;"}) {
                QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
            }
        }
    }
    // Browsing only fills the edits: the results change with OK alone.
    QCOMPARE(f.dialog.sourcePath, std::string());
    f.dialog.reject();
}

void AddFileDlgTest::AdvancedStoresOptionsOnlyOnOk_data() {
    // True presses the Advanced dialog's OK (id 1), false its Cancel (id 2).
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

// The options go to the profile chosen in the list, and from there into the next OK's result.
void AddFileDlgTest::AdvancedStoresOptionsOnlyOnOk() {
    QFETCH(bool, confirm);
    Fixture f;
    // Kept to prove that Cancel, and every other profile, stays unchanged.
    const ProfileList before = f.profiles;
    f.dialog.open();
    f.Type(QStringLiteral("$/videos/clip.flv"), QStringLiteral("$/videos/clip"),
           QStringLiteral("MP4-PSP"));
    QString presetsOffered;
    // The callback acts on the Advanced dialog once it opens: it records the first preset offered,
    // picks "High Quality" and presses OK or Cancel. Answered confirms it ran.
    ModalAnswer<CDlgAdvanced> answer([&](CDlgAdvanced& advanced) {
        presetsOffered = advanced.List(1031)->itemText(0);
        QComboBox* presets = advanced.List(1031);
        presets->setCurrentIndex(presets->findText(QStringLiteral("High Quality")));
        advanced.findChild<QPushButton*>(QString::number(confirm ? 1 : 2))->click();
    });
    // 1022 is the Advanced button, shown for the profile selected by Type.
    f.Press(1022);
    QVERIFY(answer.Answered());
    QCOMPARE(presetsOffered, QStringLiteral("Lowest Quality"));

    Profile& psp = *FindProfile(f.profiles, "MP4-PSP");
    if (confirm) {
        // Picking the preset also set the PSP profile's bitrates, resolution and option mask to
        // the values below.
        QCOMPARE(psp.current.preset, std::string("High Quality"));
        QCOMPARE(psp.current.videoBitrate, std::string("800k bits/s"));
        QCOMPARE(psp.current.audioBitrate, std::string("96k bits/s"));
        QCOMPARE(psp.current.resolution, std::string("320X240"));
        QCOMPARE(psp.current.optionMask, 0x3Fu);
    } else {
        QVERIFY(psp.current == FindProfile(before, "MP4-PSP")->current);
    }
    // Only the selected profile changes; every other profile keeps its options.
    for (std::size_t i = 0; i < f.profiles.size(); ++i) {
        if (f.profiles[i].name != "MP4-PSP") {
            QVERIFY(f.profiles[i].current == before[i].current);
        }
    }
    // Advanced leaves the add dialog open; the following OK copies the PSP profile's current
    // options into advanced.
    QVERIFY(f.dialog.isVisible());
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());
    QVERIFY(f.dialog.advanced == psp.current);
}

// Advanced opened from the keyboard and confirmed: the next Enter is the user confirming the add
// dialog, and must not open Advanced again.
void AddFileDlgTest::EnterAfterAdvancedOkConfirmsTheDialog() {
    Fixture f;
    // show and wait until the window is active, because the key clicks below need an active window
    // rather than a direct call.
    f.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    f.Type(QStringLiteral("$/videos/clip.flv"), QStringLiteral("$/videos/clip"),
           QStringLiteral("MP4-PSP"));
    auto* advancedButton = f.Find<QPushButton>(1022);
    // With focus on Advanced, Return presses that button.
    advancedButton->setFocus();
    {
        ModalAnswer<CDlgAdvanced> answer([](CDlgAdvanced& advanced) {
            QComboBox* presets = advanced.List(1031);
            presets->setCurrentIndex(presets->findText(QStringLiteral("High Quality")));
            advanced.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        QTest::keyClick(advancedButton, Qt::Key_Return);
        QVERIFY(answer.Answered());
    }
    // The dialog's focus widget is the one that has the keys once the dialog is active again.
    QCOMPARE(f.dialog.focusWidget(), f.Find<QPushButton>(1));

    bool reopened = false;
    // Should Advanced open again, the callback records it and rejects it, so the test fails
    // instead of waiting on a modal dialog.
    ModalAnswer<CDlgAdvanced> again([&reopened](CDlgAdvanced& advanced) {
        reopened = true;
        advanced.reject();
    });
    QTest::keyClick(f.dialog.focusWidget(), Qt::Key_Return);
    QVERIFY2(!reopened, "Enter opened Advanced again");
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.dialog.advanced.preset, std::string("High Quality"));
}

// The listed tasks use "$/videos/taken.mp4" (an output) and "$/videos/old.mpg" (an input);
// "$/linked" is a link to "$/videos".
void AddFileDlgTest::OutputOfAnotherTaskIsRefused_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("refused");
    const QString mp4 = QStringLiteral("MP4-PSP");
    QTest::newRow("same name") << QStringLiteral("$/videos/taken.mp4") << mp4 << true;
    QTest::newRow("completed to it") << QStringLiteral("$/videos/taken") << mp4 << true;
    QTest::newRow("dot parts") << QStringLiteral("$/videos/../videos/./taken.mp4") << mp4 << true;
    QTest::newRow("through a link") << QStringLiteral("$/linked/taken.mp4") << mp4 << true;
    QTest::newRow("another task's input")
        << QStringLiteral("$/linked/old.mpg") << QStringLiteral("MPEG-VCD") << true;
    QTest::newRow("a free name") << QStringLiteral("$/videos/free.mp4") << mp4 << false;
}

void AddFileDlgTest::OutputOfAnotherTaskIsRefused() {
    QFETCH(QString, output);
    QFETCH(QString, format);
    QFETCH(bool, refused);
    Fixture f;
    // A symbolic link on this platform, so "$/linked/..." names the same files as "$/videos/...".
    QVERIFY(QFile::link(f.files.Expand(QStringLiteral("$/videos")),
                        f.files.Expand(QStringLiteral("$/linked"))));
    // Paths held by the listed tasks; the dialog compares its output against them after resolving
    // dots and links.
    f.dialog.SetTakenPaths({f.files.Path(QStringLiteral("$/videos/old.mpg")),
                            f.files.Path(QStringLiteral("$/videos/taken.mp4"))});
    f.dialog.open();
    f.Type(QStringLiteral("$/videos/clip.flv"), output, format);
    // Guards against a row whose format name is not in the list.
    QCOMPARE(f.Formats()->currentText(), format);
    f.Press(1);
    QCOMPARE(f.dialog.isVisible(), refused);
    QCOMPARE(f.TipShown(), refused ? Latin1(kOutputTakenTip) : QString());
    // Even the row naming the existing old.mpg through the link is refused without the replace
    // question being asked.
    QVERIFY(f.messageBox.asked.isEmpty());
    f.dialog.reject();
}

// The engine replaces its output without a word: a typed name of an existing file is asked
// about, as the save dialog asks; No keeps the dialog open with the file untouched.
void AddFileDlgTest::TypedNameOfAnExistingFileAsksFirst() {
    Fixture f;
    // The question names only the file, not its folder.
    const QString question = QStringLiteral("old.mpg already exists.\nDo you want to replace it?");
    f.dialog.show();
    f.Type(QStringLiteral("$/videos/clip.flv"), QStringLiteral("$/videos/old.mpg"),
           QStringLiteral("MPEG-VCD"));
    // No answer is queued, and the dialog stays open after the question, so the box answers No
    // here and nothing is written.
    f.Press(1);
    QCOMPARE(f.messageBox.asked, QStringList{question});
    QVERIFY(f.dialog.isVisible());
    // After No, focus returns to the output edit for another name.
    QCOMPARE(f.dialog.focusWidget(), f.Output());

    f.messageBox.SetNextAnswer(true);
    f.Press(1);
    QCOMPARE(f.messageBox.asked.size(), 2);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    // Yes accepts the existing file as the output.
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/old.mpg")));

    // The save dialog asked already; a name it gave and OK then completed to another existing
    // file is asked about again.
    f.dialog.show();
    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("MPEG-VCD")));
    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/old.mpg")));
    // The save dialog returns the existing old.mpg itself; OK does not ask again, so the count
    // stays at two.
    f.Press(1042);
    f.Press(1);
    QCOMPARE(f.messageBox.asked.size(), 2);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/old.mpg")));
    f.dialog.show();
    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("MPEG-VCD")));
    // "old" completes to the existing old.mpg, a name the save dialog never showed, so OK asks
    // again; with no answer queued the dialog stays open.
    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/old")));
    f.Press(1042);
    f.Press(1);
    QCOMPARE(f.messageBox.asked.size(), 3);
    QVERIFY(f.dialog.isVisible());
    f.dialog.reject();
    // Still the five bytes Files wrote: no question led to a write.
    QCOMPARE(QFile(f.files.Expand(QStringLiteral("$/videos/old.mpg"))).size(), qint64(5));
}

// Generates the main function that runs every private slot of AddFileDlgTest.
QTEST_MAIN(AddFileDlgTest)
// "videos" holds "old.mpg"; a listed task writes "old (2).mpg". Enter alone takes the proposal.
void AddFileDlgTest::ProposalSkipsAFileAndAListedOutput() {
    Fixture f;
    // Listed as another task's output, so proposals must step past it.
    f.dialog.SetTakenPaths({f.files.Path(QStringLiteral("$/videos/old (2).mpg"))});
    // Set before opening, so the opening proposes an output from it: "clip.mp4" for the first
    // profile.
    f.dialog.sourcePath = f.files.Path(QStringLiteral("$/videos/clip.flv"));
    QVERIFY(QFile::copy(f.files.Expand(QStringLiteral("$/videos/clip.flv")),
                        f.files.Expand(QStringLiteral("$/videos/old.flv"))));
    f.dialog.open();
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/clip.mp4")));

    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/old.flv")));
    f.Press(1013);
    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("MPEG-VCD")));
    // "old.mpg" exists and "old (2).mpg" is taken, so the proposal counts on to "old (3).mpg".
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/old (3).mpg")));
    // Return in the edit goes to the default OK and accepts the proposal.
    QTest::keyClick(f.Output(), Qt::Key_Return);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.outputPath, f.files.Path(QStringLiteral("$/videos/old (3).mpg")));
    // A proposal is not asked about, since it already skips existing files.
    QVERIFY(f.messageBox.asked.isEmpty());
}

void AddFileDlgTest::FormatChangeRenewsOnlyAnUntouchedProposal() {
    Fixture f;
    f.dialog.open();
    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/clip.flv")));
    f.Press(1013);
    auto choose = [&](const char* format) {
        f.Formats()->setCurrentIndex(f.Formats()->findText(QString::fromLatin1(format)));
    };
    // Browsing an input proposes an output beside it with the first profile's extension.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/clip.mp4")));
    choose("MP3");
    // An untouched proposal follows the format: ".mp4" becomes ".mp3".
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/clip.mp3")));

    f.Output()->setFocus();
    f.Output()->end(false);
    // Typing a character marks the output as edited by the user.
    QTest::keyClicks(f.Output(), QStringLiteral("x"));
    choose("MPEG2-DVD");
    // Once edited, a format change leaves the text alone.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/clip.mp3x")));

    // A new input is proposed for anew, and then follows the format again.
    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/old.mpg")));
    f.Press(1013);
    // A new input proposes anew under MPEG2-DVD: old.mpg is the input itself and exists, so the
    // count starts at "(2)".
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/old (2).mpg")));
    choose("MP3");
    // With MP3 the plain "old.mp3" is free, so no number is added.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/old.mp3")));
    f.dialog.reject();
}

namespace {

// "videos" holds "clip.flv", "old.flv" and "old.mpg", "more" another "clip.flv"; the three inputs
// are chosen together with Browse.
QStringList ChooseThreeFiles(Fixture& f) {
    // A second folder, so two inputs share the name "clip.flv".
    QDir(f.files.Expand(QStringLiteral("$"))).mkdir(QStringLiteral("more"));
    const QString clip = f.files.Expand(QStringLiteral("$/videos/clip.flv"));
    const QStringList inputs = {clip, f.files.Expand(QStringLiteral("$/videos/old.flv")),
                                f.files.Expand(QStringLiteral("$/more/clip.flv"))};
    // Both copies take the five-byte clip; return values are not checked.
    QFile::copy(clip, inputs[1]);
    QFile::copy(clip, inputs[2]);
    // A list answer stands for several files chosen together.
    f.fileDialogs.SetNextAnswer(inputs);
    f.Press(1013);
    return inputs;
}

// Maps each path through Files::Path, in the same order, for comparing with the dialog's vector
// fields.
std::vector<std::string> Paths(const Files& files, const QStringList& paths) {
    std::vector<std::string> result;
    for (const QString& path : paths) {
        result.push_back(files.Path(path));
    }
    return result;
}

} // namespace

// One format for all, each file an output of its own beside it that skips an existing file and a
// listed task's output; Enter alone adds them in the order chosen.
void AddFileDlgTest::SeveralFilesGetAnOutputEachBesideThem() {
    Fixture f;
    f.dialog.SetTakenPaths({f.files.Path(QStringLiteral("$/videos/old (2).mpg"))});
    f.dialog.open();
    const QStringList inputs = ChooseThreeFiles(f);

    // With several inputs, the input label shows their count and the output label asks for a
    // folder.
    QCOMPARE(f.Find<QLabel>(1011)->text(), QStringLiteral("The 3 files to convert:"));
    // The edit shows only file names joined by "; ", and the tooltip holds the full paths, one per
    // line.
    QCOMPARE(f.Input()->text(), QStringLiteral("clip.flv; old.flv; clip.flv"));
    QVERIFY(f.Input()->isReadOnly());
    QCOMPARE(f.Input()->toolTip(), inputs.join(QLatin1Char('\n')));
    QCOMPARE(f.Find<QLabel>(1009)->text(), QStringLiteral("Folder of converted files:"));
    auto* nextToInputs = f.Find<QCheckBox>(CAddFileDlg::kNextToInputsId);
    QVERIFY(nextToInputs->isVisible());
    // Checked by default, so each output goes beside its input and the folder edit is disabled.
    QVERIFY(nextToInputs->isChecked());
    QCOMPARE(nextToInputs->text(), QStringLiteral("Ne&xt to each input"));
    QVERIFY(!f.Output()->isEnabled());
    // Tab reads the form top to bottom; the disabled folder is passed over.
    f.Input()->setFocus();
    QList<QWidget*> reached;
    // Five Tab presses from the input edit, recording each widget reached.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(f.dialog.focusWidget(), Qt::Key_Tab);
        reached.append(f.dialog.focusWidget());
    }
    QCOMPARE(reached, (QList<QWidget*>{f.Find<QPushButton>(1013), nextToInputs, f.Formats(),
                                       f.Find<QPushButton>(1022), f.Find<QPushButton>(1)}));

    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("MPEG-VCD")));
    // Return in the combo goes to the default OK.
    QTest::keyClick(f.Formats(), Qt::Key_Return);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.dialog.sourcePaths, Paths(f.files, inputs));
    // clip.mpg is free. old.flv meets old.mpg on disk and the taken "old (2).mpg", so it gets "old
    // (3).mpg". The clip in "more" has its own folder and keeps its name.
    QCOMPARE(f.dialog.outputPaths,
             Paths(f.files, {f.files.Expand(QStringLiteral("$/videos/clip.mpg")),
                             f.files.Expand(QStringLiteral("$/videos/old (3).mpg")),
                             f.files.Expand(QStringLiteral("$/more/clip.mpg"))}));
    QCOMPARE(f.dialog.targetFormat, std::string("MPEG-VCD"));
    QVERIFY(f.messageBox.asked.isEmpty());
}

void AddFileDlgTest::BatchFolderMustExistAndBeWritable() {
    Fixture f;
    f.dialog.open();
    const QStringList inputs = ChooseThreeFiles(f);
    // Unchecking enables the folder edit, filled with the first input's folder.
    f.Find<QCheckBox>(CAddFileDlg::kNextToInputsId)->setChecked(false);
    QVERIFY(f.Output()->isEnabled());
    QCOMPARE(f.Output()->text(), QFileInfo(inputs.front()).absolutePath());

    const QString readOnly = f.files.Expand(QStringLiteral("$/read-only"));
    QDir().mkdir(readOnly);
    // Owner read and execute only, so writing inside should fail.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Refused: a missing folder, a file instead of a folder, and a relative path.
    QStringList refused = {f.files.Expand(QStringLiteral("$/missing")),
                           f.files.Expand(QStringLiteral("$/videos/old.mpg")),
                           QStringLiteral("relative")};
    // Permissions do not hold back the superuser.
    if (geteuid() != 0) {
        refused.append(readOnly);
    }
    // Each refused folder keeps the dialog open with the folder tip.
    for (const QString& folder : refused) {
        f.Output()->setText(folder);
        f.Press(1);
        QVERIFY2(f.dialog.isVisible(), qPrintable(folder));
        QCOMPARE(f.TipShown(), Latin1(kOutputFolderInvalidTip));
    }

    // The folder dialog chooses it; files of one name get one name each.
    const QString out = f.files.Expand(QStringLiteral("$/out"));
    QDir().mkdir(out);
    f.fileDialogs.SetNextAnswer(out);
    // In batch mode output Browse asks for a folder instead of a file.
    f.Press(1042);
    QVERIFY(f.fileDialogs.requests.back().kind == CScriptedFileDialogs::Kind::Folder);
    QCOMPARE(f.Output()->text(), out);
    // An input removed after choosing is found by OK, and the tip names its full path.
    QFile::remove(inputs[1]);
    f.Press(1);
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(f.TipShown(), Latin1(kBatchInputMissingTip).arg(inputs[1]));
    QFile::copy(inputs[0], inputs[1]);
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());
    // All go to "out" with the first profile's ".mp4". The second clip.flv finds "clip.mp4"
    // already given in this batch, so it gets "clip (2).mp4".
    QCOMPARE(f.dialog.outputPaths,
             Paths(f.files, {out + QStringLiteral("/clip.mp4"), out + QStringLiteral("/old.mp4"),
                             out + QStringLiteral("/clip (2).mp4")}));
    // Owner write is restored so the temporary directory can be removed.
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void AddFileDlgTest::OneFileChosenAfterABatchIsOneTaskAgain() {
    Fixture f;
    f.dialog.open();
    ChooseThreeFiles(f);
    f.fileDialogs.SetNextAnswer(f.files.Expand(QStringLiteral("$/videos/old.mpg")));
    // Browsing one file after a batch returns every control to single-file mode.
    f.Press(1013);
    QCOMPARE(f.Find<QLabel>(1011)->text(), QStringLiteral("The path of file:"));
    QCOMPARE(f.Find<QLabel>(1009)->text(), QStringLiteral("Name of converted file:"));
    QVERIFY(!f.Input()->isReadOnly());
    QVERIFY(!f.Find<QCheckBox>(CAddFileDlg::kNextToInputsId)->isVisible());
    QVERIFY(f.Output()->isEnabled());
    // The single input gets a fresh proposal beside it.
    QCOMPARE(f.Output()->text(), f.files.Expand(QStringLiteral("$/videos/old.mp4")));
    f.Press(1);
    QVERIFY(!f.dialog.isVisible());
    // A single accepted file still fills sourcePaths, with one entry.
    QCOMPARE(f.dialog.sourcePaths,
             std::vector<std::string>{f.files.Path(QStringLiteral("$/videos/old.mpg"))});

    // The next showing with several files given by its owner is a batch again.
    f.dialog.SetInputs({f.files.Path(QStringLiteral("$/videos/clip.flv")),
                        f.files.Path(QStringLiteral("$/videos/old.mpg"))});
    f.dialog.open();
    QCOMPARE(f.Find<QLabel>(1011)->text(), QStringLiteral("The 2 files to convert:"));
    f.dialog.reject();
    // An empty list opens in single-file mode again.
    f.dialog.SetInputs({});
    f.dialog.open();
    QCOMPARE(f.Find<QLabel>(1011)->text(), QStringLiteral("The path of file:"));
    f.dialog.reject();
}

#include "add_file_dlg_test.moc"
