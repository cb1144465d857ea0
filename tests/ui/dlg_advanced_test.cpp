/*
 * Checks CDlgAdvanced against the built-in profile list: what its labels and lists show when
 * opened, which option rows each preset enables, and the AdvancedOptions record it gives on OK.
 * Controls are reached by object names that are their numeric ids; list 1031 holds the presets and
 * the other eight ids are the option rows, each paired with a label. Choose picks entries by exact
 * text as a user would, Press clicks a button by object name ("1" accepts, "2" rejects), and
 * Fields flattens the record so a whole result compares at once.
 */
#include "encoding/profiles.h"
#include "ui/dlg_advanced.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace brelox;

namespace {

// The option lists in the order of the rows, preset list first.
const QList<int> kListIds = {1031, 1032, 1033, 1034, 1035, 1036, 1024, 1039, 1040};
// Dropping the first id leaves the eight option lists, in the same row order as the label ids in
// RowsAgreeWithLabels.
const QList<int> kOptionListIds = kListIds.mid(1);

// The profile must be present, since the reference is taken from the pointer; the tests pass only
// names from the built list.
const Profile& ProfileNamed(const ProfileList& profiles, const char* name) {
    const Profile* profile = FindProfile(profiles, name);
    Q_ASSERT(profile != nullptr);
    return *profile;
}

// The nine texts of the record in the order of its fields, then its mask in hex.
QStringList Fields(const AdvancedOptions& o) {
    QStringList fields;
    for (const std::string* text :
         {&o.preset, &o.videoCodec, &o.resolution, &o.frameRate, &o.videoBitrate, &o.audioCodec,
          &o.channels, &o.audioBitrate, &o.sampleRate}) {
        fields.append(QString::fromStdString(*text));
    }
    fields.append(QString::number(o.optionMask, 16));
    return fields;
}

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items.append(list->itemText(i));
    }
    return items;
}

// The result keeps the order of kOptionListIds, so each expected enabled list in the data must
// follow that order.
QList<int> EnabledLists(const CDlgAdvanced& dialog) {
    QList<int> enabled;
    for (int id : kOptionListIds) {
        if (dialog.List(id)->isEnabled()) {
            enabled.append(id);
        }
    }
    return enabled;
}

// A label and its list are always enabled or disabled together.
bool RowsAgreeWithLabels(const CDlgAdvanced& dialog) {
    // Entry row pairs with kOptionListIds[row]: 1025 with 1032, 1026 with 1033, and so on to 1038
    // with 1040.
    const QList<int> labelIds = {1025, 1026, 1027, 1028, 1029, 1030, 1037, 1038};
    for (int row = 0; row < labelIds.size(); ++row) {
        if (dialog.Label(labelIds[row])->isEnabled() !=
            dialog.List(kOptionListIds[row])->isEnabled()) {
            return false;
        }
    }
    return true;
}

QStringList Shown(const CDlgAdvanced& dialog, const QList<int>& ids) {
    QStringList shown;
    for (int id : ids) {
        shown.append(dialog.List(id)->currentText());
    }
    return shown;
}

// Each step is "id=text": the user picks that text in that list.
void Choose(CDlgAdvanced& dialog, const QStringList& steps) {
    for (const QString& step : steps) {
        // The id is the text before the first '='; everything after it, including any further '=',
        // is the entry's text.
        const int id = step.section(QLatin1Char('='), 0, 0).toInt();
        const QString text = step.section(QLatin1Char('='), 1);
        QComboBox* list = dialog.List(id);
        QVERIFY2(list != nullptr, qPrintable(step));
        const int index = list->findText(text, Qt::MatchExactly);
        QVERIFY2(index >= 0, qPrintable(step));
        // No click is simulated, so the dialog's reaction must follow from the index change alone.
        list->setCurrentIndex(index);
    }
}

void Press(CDlgAdvanced& dialog, const char* buttonId) {
    // The button is found by object name, not by caption.
    auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(buttonId));
    QVERIFY(button != nullptr);
    button->click();
}

} // namespace

class DlgAdvancedTest : public QObject {
    Q_OBJECT

private slots:
    void OpeningShowsTheProfilesChoices_data();
    void OpeningShowsTheProfilesChoices();
    void OkGivesTheChosenOptions_data();
    void OkGivesTheChosenOptions();
    void CancelGivesNothingAndLeavesTheProfile();
    void EveryOpeningStartsOnTheFirstPreset();
    void RowsAreReachedByTheirIds();
};

void DlgAdvancedTest::OpeningShowsTheProfilesChoices_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QString>("presetLabel");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QStringList>("firstValues");

    // MP3 offers only a custom quality, with only the audio bit rate and channel rows open.
    QTest::newRow("MP3") << QStringLiteral("MP3") << QStringList{QStringLiteral("Custom Quality")}
                         << QStringLiteral("Quality:") << QList<int>{1036, 1024}
                         << QStringList{QStringLiteral("16k bits/s"), QStringLiteral("Mono")};
    // The VCD formats fix every option, so no option list is enabled.
    QTest::newRow("MPEG-VCD") << QStringLiteral("MPEG-VCD")
                              << QStringList{QStringLiteral("VCD PAL"), QStringLiteral("VCD NTSC")}
                              << QStringLiteral("Format:") << QList<int>{} << QStringList{};
    // The first quality level locks video bit rate, audio bit rate and channels at once.
    QTest::newRow("MP4-iPod")
        << QStringLiteral("MP4-iPod")
        << QStringList{QStringLiteral("Lowest Quality"), QStringLiteral("Lower Quality"),
                       QStringLiteral("Low Quality"),    QStringLiteral("Normal Quality"),
                       QStringLiteral("Meduim Quality"), QStringLiteral("Preferable Quality"),
                       QStringLiteral("High Quality"),   QStringLiteral("Superb Quality"),
                       QStringLiteral("Custom Quality")}
        << QStringLiteral("Quality:") << QList<int>{1032, 1034, 1035}
        << QStringList{QStringLiteral("H264"), QStringLiteral("14.985 fps"),
                       QStringLiteral("160X120")};
}

void DlgAdvancedTest::OpeningShowsTheProfilesChoices() {
    QFETCH(QString, profile);
    QFETCH(QStringList, presets);
    QFETCH(QString, presetLabel);
    QFETCH(QList<int>, enabled);
    QFETCH(QStringList, firstValues);
    ProfileList profiles;
    BuildProfileList(profiles);
    CDlgAdvanced dialog(ProfileNamed(profiles, profile.toUtf8().constData()));
    dialog.open();

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Advanced Setting"));
    // Label 1023 heads the preset list, and its text depends on the profile.
    QCOMPARE(dialog.Label(1023)->text(), presetLabel);
    QCOMPARE(Items(dialog.List(1031)), presets);
    // Each opening selects the first preset.
    QCOMPARE(dialog.List(1031)->currentIndex(), 0);
    QVERIFY(dialog.List(1031)->isEnabled());
    QCOMPARE(EnabledLists(dialog), enabled);
    QVERIFY(RowsAgreeWithLabels(dialog));
    QCOMPARE(Shown(dialog, enabled), firstValues);
    dialog.reject();
}

void DlgAdvancedTest::OkGivesTheChosenOptions_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QStringList>("result");

    const QString stereo = QStringLiteral("Stereo");
    const QString mono = QStringLiteral("Mono");
    const QString none;
    // The rows are in Fields order; rows the profile does not use come back empty, and the mask
    // prints as "30".
    QTest::newRow("MP3 as it opens")
        << QStringLiteral("MP3") << QStringList{} << QList<int>{1036, 1024}
        << QStringList{QStringLiteral("Custom Quality"),
                       none,
                       none,
                       none,
                       none,
                       none,
                       mono,
                       QStringLiteral("16k bits/s"),
                       none,
                       QStringLiteral("30")};
    QTest::newRow("MP3 with values chosen")
        << QStringLiteral("MP3")
        << QStringList{QStringLiteral("1036=128k bits/s"), QStringLiteral("1024=Stereo")}
        << QList<int>{1036, 1024}
        << QStringList{QStringLiteral("Custom Quality"),
                       none,
                       none,
                       none,
                       none,
                       none,
                       stereo,
                       QStringLiteral("128k bits/s"),
                       none,
                       QStringLiteral("30")};
    // Only the preset name is returned, with a mask of zero.
    QTest::newRow("MPEG-VCD VCD NTSC")
        << QStringLiteral("MPEG-VCD") << QStringList{QStringLiteral("1031=VCD NTSC")}
        << QList<int>{}
        << QStringList{QStringLiteral("VCD NTSC"), none, none, none, none, none, none, none, none,
                       QStringLiteral("0")};
    // Codec, size and frame rate stay as the user chose them; the level sets the other three.
    QTest::newRow("MP4-iPod High Quality")
        << QStringLiteral("MP4-iPod")
        << QStringList{QStringLiteral("1032=XVID"), QStringLiteral("1031=High Quality")}
        << QList<int>{1032, 1034, 1035}
        << QStringList{QStringLiteral("High Quality"),
                       QStringLiteral("XVID"),
                       QStringLiteral("160X120"),
                       QStringLiteral("14.985 fps"),
                       QStringLiteral("900k bits/s"),
                       none,
                       stereo,
                       QStringLiteral("128k bits/s"),
                       none,
                       QStringLiteral("3f")};
    // Switching back to Custom Quality enables all six rows but keeps the values the level set;
    // the codec is H264 because it was never changed.
    QTest::newRow("MP4-iPod High Quality then Custom Quality")
        << QStringLiteral("MP4-iPod")
        << QStringList{QStringLiteral("1031=High Quality"), QStringLiteral("1031=Custom Quality")}
        << QList<int>{1032, 1033, 1034, 1035, 1036, 1024}
        << QStringList{QStringLiteral("Custom Quality"),
                       QStringLiteral("H264"),
                       QStringLiteral("160X120"),
                       QStringLiteral("14.985 fps"),
                       QStringLiteral("900k bits/s"),
                       none,
                       stereo,
                       QStringLiteral("128k bits/s"),
                       none,
                       QStringLiteral("3f")};
    // A row locked by one level stays locked under the next, which sets its own value there.
    QTest::newRow("MP4-iPod High Quality then Lowest Quality")
        << QStringLiteral("MP4-iPod")
        << QStringList{QStringLiteral("1031=High Quality"), QStringLiteral("1031=Lowest Quality")}
        << QList<int>{1032, 1034, 1035}
        << QStringList{QStringLiteral("Lowest Quality"),
                       QStringLiteral("H264"),
                       QStringLiteral("160X120"),
                       QStringLiteral("14.985 fps"),
                       QStringLiteral("128k bits/s"),
                       none,
                       mono,
                       QStringLiteral("32k bits/s"),
                       none,
                       QStringLiteral("3f")};
    // This preset fills every field itself and leaves no list enabled.
    QTest::newRow("Mobile Phone-3GP Nokia 6600")
        << QStringLiteral("Mobile Phone-3GP") << QStringList{QStringLiteral("1031=Nokia 6600")}
        << QList<int>{}
        << QStringList{QStringLiteral("Nokia 6600"),
                       QStringLiteral("H263"),
                       QStringLiteral("176X144"),
                       QStringLiteral("15 fps"),
                       QStringLiteral("120k bits/s"),
                       QStringLiteral("AMR-NB"),
                       mono,
                       QStringLiteral("64k bits/s"),
                       QStringLiteral("8000 HZ"),
                       QStringLiteral("ff")};
}

void DlgAdvancedTest::OkGivesTheChosenOptions() {
    QFETCH(QString, profile);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, enabled);
    QFETCH(QStringList, result);
    ProfileList profiles;
    BuildProfileList(profiles);
    CDlgAdvanced dialog(ProfileNamed(profiles, profile.toUtf8().constData()));
    dialog.open();
    Choose(dialog, steps);

    QCOMPARE(EnabledLists(dialog), enabled);
    QVERIFY(RowsAgreeWithLabels(dialog));
    // Button "1" accepts the dialog; the chosen values are read from it after it closes.
    Press(dialog, "1");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Fields(dialog.Options()), result);
}

void DlgAdvancedTest::CancelGivesNothingAndLeavesTheProfile() {
    ProfileList profiles;
    BuildProfileList(profiles);
    const Profile& profile = ProfileNamed(profiles, "Mobile Phone-3GP");
    // A copy is taken so that any change the dialog made to the profile would show in the
    // comparison.
    const AdvancedOptions before = profile.current;
    CDlgAdvanced dialog(profile);
    dialog.open();
    Choose(dialog, {QStringLiteral("1031=Nokia N93")});
    Press(dialog, "2");

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Fields(profile.current), Fields(before));
}

// The profile's current options are never shown: each opening starts from its lists again.
void DlgAdvancedTest::EveryOpeningStartsOnTheFirstPreset() {
    ProfileList profiles;
    BuildProfileList(profiles);
    // The first profile in the built list must offer the preset and list values expected below.
    Profile& profile = profiles.front();
    {
        CDlgAdvanced first(profile);
        first.open();
        Choose(first, {QStringLiteral("1031=Custom Quality"), QStringLiteral("1033=768k bits/s"),
                       QStringLiteral("1035=640X360")});
        Press(first, "1");
        // The accepted options are stored in the profile, yet the next opening ignores them.
        profile.current = first.Options();
    }
    QCOMPARE(QString::fromStdString(profile.current.videoBitrate), QStringLiteral("768k bits/s"));

    CDlgAdvanced dialog(profile);
    // The same dialog is opened twice, so a second opening after an OK must also reset to the
    // first preset.
    for (int showing = 1; showing <= 2; ++showing) {
        dialog.open();
        QCOMPARE(dialog.List(1031)->currentText(), QStringLiteral("Lowest Quality"));
        QCOMPARE(Shown(dialog, {1032, 1033, 1034, 1035, 1036, 1024}),
                 (QStringList{QStringLiteral("H264"), QStringLiteral("128k bits/s"),
                              QStringLiteral("14.985 fps"), QStringLiteral("160X120"),
                              QStringLiteral("32k bits/s"), QStringLiteral("Mono")}));
        Choose(dialog, {QStringLiteral("1031=Superb Quality"), QStringLiteral("1032=MPEG4")});
        Press(dialog, "1");
    }
}

void DlgAdvancedTest::RowsAreReachedByTheirIds() {
    ProfileList profiles;
    BuildProfileList(profiles);
    CDlgAdvanced dialog(ProfileNamed(profiles, "Mobile Phone-3GP"));
    dialog.open();
    const QList<QPair<int, QString>> labels = {
        {1023, QStringLiteral("Quality:")},          {1025, QStringLiteral("Video Codec:")},
        {1026, QStringLiteral("Video Bitrate:")},    {1027, QStringLiteral("Video Frame Rate:")},
        {1028, QStringLiteral("Video Resolution:")}, {1029, QStringLiteral("Audio Bitrate:")},
        {1030, QStringLiteral("Audio Channel:")},    {1037, QStringLiteral("Audio Codec:")},
        {1038, QStringLiteral("Audio Sample:")},
    };
    for (const auto& [id, text] : labels) {
        QCOMPARE(dialog.Label(id)->text(), text);
        QCOMPARE(dialog.Label(id)->objectName(), QString::number(id));
    }
    for (int id : kListIds) {
        QCOMPARE(dialog.List(id)->objectName(), QString::number(id));
        QVERIFY(!dialog.List(id)->isEditable());
    }
    // In this profile, list 1040 offers six entries.
    QCOMPARE(dialog.List(1040)->count(), 6);
    // The label and list id sets differ, so an id from one kind finds nothing of the other.
    QVERIFY(dialog.Label(1031) == nullptr);
    QVERIFY(dialog.List(1023) == nullptr);
    dialog.reject();
}

QTEST_MAIN(DlgAdvancedTest)
#include "dlg_advanced_test.moc"
