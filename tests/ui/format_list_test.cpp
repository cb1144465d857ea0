/*
 * Tests how the add-file and advanced dialogs treat formats and presets whose encoder the engine
 * lacks. FakeEngineEncoders runs a fixture engine script through CEngineEncoders to get a list
 * that is missing some encoders. Missing encoders are marked with a tooltip, built from
 * kEncoderMissingTip, and a foreground colour. Pressing OK on a marked choice shows that tip in
 * the tip window and keeps the dialog open. Fixture builds the full profile list and writes a
 * small input file, so in these tests the missing encoder is the only thing that should block OK.
 * The encoder list may be given before or after the dialog opens.
 */
#include "encoding/engine_encoders.h"
#include "encoding/profiles.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "ui/add_file_dlg.h"
#include "ui/dlg_advanced.h"
#include "ui/format_marks.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace brelox;
using brelox::testing::CRecordingMessageBox;
using brelox::testing::CScriptedFileDialogs;

namespace {

// What an engine without SVT-AV1 and AMR lists, asked as the program asks at start.
EngineEncoders FakeEngineEncoders() {
    // For returns null when it gets no list; the result is then an empty optional, which differs
    // from the empty set passed further down.
    CEngineEncoders asked;
    const auto* names = asked.For(
        std::string(testing::kFixturesDir) + "/engine/lists-no-svtav1-no-amr.sh", nullptr);
    return names != nullptr ? EngineEncoders(*names) : std::nullopt;
}

QString MissingTip(const char* encoder) {
    // Fills the tip template with the encoder's name, so the expected tips follow whatever
    // template text the program uses.
    return QString::fromLatin1(kEncoderMissingTip).arg(QLatin1String(encoder));
}

// The add-file dialog over the whole format list, with an input to convert and a free output.
struct Fixture {
    QTemporaryDir dir;
    ProfileList profiles;
    CScriptedFileDialogs fileDialogs;
    CRecordingMessageBox messageBox;
    // Built last, after the file dialogs it refers to, and so destroyed first.
    CAddFileDlg dialog{CAddFileDlg::kModeLocalFile, fileDialogs};

    Fixture() {
        BuildFullProfileList(profiles);
        dialog.SetProfileList(profiles);
        dialog.SetMessageBox(messageBox);
        // The input exists and is not empty, so choosing it is never the cause of a refusal.
        QFile input(dir.filePath(QStringLiteral("clip.flv")));
        if (input.open(QIODevice::WriteOnly)) {
            input.write("video");
        }
    }
    // Controls are named by their numeric ids, as in the dialog.
    template <typename Control> Control* Find(int id) {
        return dialog.findChild<Control*>(QString::number(id));
    }
    QComboBox* Formats() { return Find<QComboBox>(1015); }
    void Choose(const QString& format) {
        Find<QLineEdit>(1012)->setText(dir.filePath(QStringLiteral("clip.flv")));
        // 1012 takes the input and 1010 the output, a free name in the same temporary directory.
        Find<QLineEdit>(1010)->setText(dir.filePath(QStringLiteral("clip out")));
        // A name not in the list gives index -1, which leaves no format chosen.
        Formats()->setCurrentIndex(Formats()->findText(format, Qt::MatchExactly));
    }
    QString TipShown() const {
        // Returns an empty string while the tip window is hidden, so a row that expects no tip
        // compares against QString().
        return dialog.TipWindow().isVisible() ? dialog.TipWindow().Body() : QString();
    }
};

} // namespace

class FormatListTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsEveryFormatInOrderAndMarksThoseWithoutEncoder();
    void OkRefusesAFormatWhoseEncoderIsMissing_data();
    void OkRefusesAFormatWhoseEncoderIsMissing();
    void EncodersArrivingWhileShownMarkTheList();
    void OkRefusesSeveralFilesForAFormatWhoseEncoderIsMissing();
    void PhonePresetWithoutEncoderIsMarkedAndRefused();
    void ConstantQualityFormatOffersQualityLevels();
};

void FormatListTest::ShowsEveryFormatInOrderAndMarksThoseWithoutEncoder() {
    Fixture f;
    f.dialog.SetEngineEncoders(FakeEngineEncoders());
    f.dialog.open();
    // Compared as a whole list, so both the set of formats and their order matter.
    const QStringList expected = {
        QStringLiteral("MP4-iPod"),
        QStringLiteral("MP4-PSP"),
        QStringLiteral("Mobile Phone-3GP"),
        QStringLiteral("MP3"),
        QStringLiteral("AVI-Xvid"),
        QStringLiteral("Flash-SWF"),
        QStringLiteral("Zune Video"),
        QStringLiteral("Quick Time-MOV"),
        QStringLiteral("MPEG-VCD"),
        QStringLiteral("MPEG-SVCD"),
        QStringLiteral("MPEG2-DVD"),
        QStringLiteral("MP4 H.264 HD"),
        QStringLiteral("MKV H.265"),
        QStringLiteral("WebM VP9"),
        QStringLiteral("MP4 AV1"),
        QStringLiteral("M4A AAC"),
        QStringLiteral("Opus Audio"),
        QStringLiteral("FLAC Lossless"),
        QStringLiteral("MP3 High Quality"),
        QStringLiteral("Copy streams (MKV)"),
        QStringLiteral("Copy streams (MP4)"),
    };
    QStringList shown;
    QStringList marked;
    for (int i = 0; i < f.Formats()->count(); ++i) {
        shown.append(f.Formats()->itemText(i));
        // A non-empty tooltip counts as a mark, and every marked item must also have a foreground
        // colour set.
        const QString tip = f.Formats()->itemData(i, Qt::ToolTipRole).toString();
        if (!tip.isEmpty()) {
            marked.append(f.Formats()->itemText(i) + QStringLiteral(": ") + tip);
            QVERIFY(f.Formats()->itemData(i, Qt::ForegroundRole).isValid());
        }
    }
    QCOMPARE(shown, expected);
    // The fake engine lacks the Xvid, FLV and disc encoders too.
    const QStringList expectedMarks = {
        QStringLiteral("AVI-Xvid: ") + MissingTip("libxvid"),
        QStringLiteral("Zune Video: ") + MissingTip("libxvid"),
        QStringLiteral("MP4 AV1: ") + MissingTip("libsvtav1"),
    };
    // Exactly three marks are expected: "AVI-Xvid" and "Zune Video" for libxvid, and "MP4 AV1" for
    // libsvtav1.
    QCOMPARE(marked, expectedMarks);
}

void FormatListTest::OkRefusesAFormatWhoseEncoderIsMissing_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("tip");
    QTest::newRow("AV1") << QStringLiteral("MP4 AV1") << MissingTip("libsvtav1");
    // With an empty tip, OK must accept: the dialog hides and keeps the chosen format in
    // targetFormat.
    QTest::newRow("H.264 HD") << QStringLiteral("MP4 H.264 HD") << QString();
    QTest::newRow("copy") << QStringLiteral("Copy streams (MKV)") << QString();
}

void FormatListTest::OkRefusesAFormatWhoseEncoderIsMissing() {
    QFETCH(QString, format);
    QFETCH(QString, tip);
    Fixture f;
    f.dialog.SetEngineEncoders(FakeEngineEncoders());
    f.dialog.open();
    f.Choose(format);
    f.Find<QPushButton>(1)->click();
    QCOMPARE(f.TipShown(), tip);
    QCOMPARE(f.dialog.isVisible(), !tip.isEmpty());
    if (tip.isEmpty()) {
        QCOMPARE(f.dialog.targetFormat, format.toStdString());
    }
}

// The list is read in the background and may come after the dialog opened; an engine that
// listed nothing refuses nothing.
void FormatListTest::EncodersArrivingWhileShownMarkTheList() {
    Fixture f;
    f.dialog.SetEngineEncoders(std::set<std::string>{});
    f.dialog.open();
    const int av1 = f.Formats()->findText(QStringLiteral("MP4 AV1"));
    // isNull, not isEmpty: with an empty encoder list the item carries no tooltip data at all.
    QVERIFY(f.Formats()->itemData(av1, Qt::ToolTipRole).isNull());
    // The index looked up earlier is reused, so updating the marks must not reorder the list.
    f.dialog.SetEngineEncoders(FakeEngineEncoders());
    QCOMPARE(f.Formats()->itemData(av1, Qt::ToolTipRole).toString(), MissingTip("libsvtav1"));
}

void FormatListTest::OkRefusesSeveralFilesForAFormatWhoseEncoderIsMissing() {
    Fixture f;
    std::vector<std::string> inputs;
    // Two empty inputs are enough for a batch; only their paths are handed to the dialog.
    for (const char* name : {"one.mov", "two.mov"}) {
        QFile file(f.dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        inputs.push_back(file.fileName().toStdString());
    }
    f.dialog.SetInputs(inputs);
    f.dialog.SetEngineEncoders(FakeEngineEncoders());
    f.dialog.open();
    QVERIFY(f.dialog.IsBatch());
    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("MP4 AV1")));
    f.Find<QPushButton>(1)->click();
    QCOMPARE(f.TipShown(), MissingTip("libsvtav1"));
    QVERIFY(f.dialog.isVisible());
    f.Formats()->setCurrentIndex(f.Formats()->findText(QStringLiteral("WebM VP9")));
    f.Find<QPushButton>(1)->click();
    QVERIFY(!f.dialog.isVisible());
    // After OK the batch gets one output path for each of the two inputs.
    QCOMPARE(f.dialog.outputPaths.size(), std::size_t{2});
}

void FormatListTest::PhonePresetWithoutEncoderIsMarkedAndRefused() {
    Fixture f;
    // phone refers into the fixture's profile list, which was given to the add-file dialog, so the
    // options stored in phone.current below are the ones its OK checks.
    Profile& phone = *FindProfile(f.profiles, "Mobile Phone-3GP");
    CDlgAdvanced advanced(phone);
    advanced.SetEngineEncoders(FakeEngineEncoders());
    advanced.open();
    QComboBox* presets = advanced.List(CDlgAdvanced::kPresetListId);
    const int nokia6600 = presets->findText(QStringLiteral("Nokia 6600"));
    // Marks are per preset: Nokia 6600 needs amr_nb, which the fake engine lacks, while Nokia N93
    // carries no mark.
    QCOMPARE(presets->itemData(nokia6600, Qt::ToolTipRole).toString(), MissingTip("amr_nb"));
    const int nokiaN93 = presets->findText(QStringLiteral("Nokia N93"));
    QVERIFY(presets->itemData(nokiaN93, Qt::ToolTipRole).isNull());
    presets->setCurrentIndex(nokia6600);
    advanced.findChild<QPushButton*>(QStringLiteral("1"))->click();
    // The advanced dialog only returns its options; they take effect once written into the profile
    // here.
    phone.current = advanced.Options();

    f.dialog.SetEngineEncoders(FakeEngineEncoders());
    f.dialog.open();
    f.Choose(QStringLiteral("Mobile Phone-3GP"));
    f.Find<QPushButton>(1)->click();
    QCOMPARE(f.TipShown(), MissingTip("amr_nb"));
    QVERIFY(f.dialog.isVisible());
}

void FormatListTest::ConstantQualityFormatOffersQualityLevels() {
    ProfileList profiles;
    BuildFullProfileList(profiles);
    CDlgAdvanced dialog(*FindProfile(profiles, "MKV H.265"));
    dialog.open();
    QCOMPARE(dialog.Label(1026)->text(), QStringLiteral("Video Quality:"));
    QComboBox* quality = dialog.List(1033);
    // The quality list offers five levels, and the first is "CRF 21".
    QCOMPARE(quality->count(), 5);
    QCOMPARE(quality->itemText(0), QStringLiteral("CRF 21"));
    QComboBox* presets = dialog.List(CDlgAdvanced::kPresetListId);
    // Choosing the preset sets the quality to "CRF 24" and locks that list.
    presets->setCurrentIndex(presets->findText(QStringLiteral("High Quality")));
    QCOMPARE(quality->currentText(), QStringLiteral("CRF 24"));
    QVERIFY(!quality->isEnabled());
    QVERIFY(dialog.List(1035)->isEnabled()); // the size stays the user's choice
    dialog.List(1039)->setCurrentIndex(1);   // Opus
    dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    const AdvancedOptions& chosen = dialog.Options();
    QCOMPARE(chosen.preset, std::string("High Quality"));
    QCOMPARE(chosen.videoQuality, std::string("CRF 24"));
    // No video bitrate is stored, since the video is set by quality instead.
    QCOMPARE(chosen.videoBitrate, std::string());
    QCOMPARE(chosen.audioCodec, std::string("Opus"));
    QCOMPARE(chosen.audioBitrate, std::string("160k bits/s"));
    QCOMPARE(chosen.resolution, std::string("Source size"));
}

QTEST_MAIN(FormatListTest)
#include "format_list_test.moc"
