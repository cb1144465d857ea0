/*
 * Checks CDlgAbout. It compares the logo's placement pixel by pixel with the logo resource, checks
 * the size from dialog units without a title bar, checks the information text split into lines in
 * a hyperlink, and checks what Help, the link, OK and Escape do. A RecordingUrlOpener passed to
 * the dialog collects the URLs it would open, so a click can be checked against a list. Each
 * dialog is opened with open() and ended with reject().
 */
#include "support/recording_url_opener.h"
#include "ui/dialog_units.h"
#include "ui/dlg_about.h"
#include "ui/image_loader.h"
#include "ui/toolkit/hyper_link.h"
#include "ui/widget_resources.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace brelox;
using brelox::testing::RecordingUrlOpener;

namespace {

// Captions are matched exactly, including the & mnemonic marker; the result is nullptr when no
// button has that caption.
QPushButton* Button(QDialog& dialog, const QString& caption) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == caption) {
            return button;
        }
    }
    return nullptr;
}

// The first place where the shown picture differs from the logo, or (-1, -1).
QPoint FirstDifference(const QImage& shown, QPoint corner, const QImage& logo) {
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            // The logo is compared at an offset of corner, so corner plus the logo's size must lie
            // inside shown.
            if (shown.pixel(corner + QPoint(x, y)) != logo.pixel(x, y)) {
                return {x, y};
            }
        }
    }
    return {-1, -1};
}

} // namespace

class DlgAboutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitWidgetResources(); }

    void LogoCentredAtTop_data();
    void LogoCentredAtTop();
    void SizedFromTemplateWithoutTitleBar();
    void InformationTextShownByLines();
    void HelpOpensHelpPageAndStaysOpen();
    void InformationLinkOpensWebSite();
    void OkAndEscapeCloseAsCancel_data();
    void OkAndEscapeCloseAsCancel();
};

void DlgAboutTest::LogoCentredAtTop_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("x");
    QTest::newRow("400 pixels") << 400 << 100;
    // The logo is 200 pixels wide, and the position is (width - 200) / 2 in integer division: 401
    // gives 100.5, which truncates to 100, and 200 gives 0.
    QTest::newRow("odd width rounds down") << 401 << 100;
    QTest::newRow("exactly the logo") << 200 << 0;
}

void DlgAboutTest::LogoCentredAtTop() {
    QFETCH(int, clientWidth);
    QFETCH(int, x);
    QCOMPARE(CDlgAbout::LogoPosition(clientWidth), QPoint(x, 15));

    const auto logo = LoadImageFromResource(kLogoImage, QString::fromLatin1(kImageType));
    QVERIFY(logo.has_value());
    const QImage expected = logo->convertToFormat(QImage::Format_RGB32);
    CDlgAbout dialog;
    dialog.resize(clientWidth, 260);
    dialog.open();
    const QImage shown = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Writes the grab to the temporary directory under a name that holds the width, replacing the
    // file on each run.
    shown.save(QDir::temp().filePath(QStringLiteral("brelox-about-%1.png").arg(clientWidth)));
    dialog.reject();

    const QPoint at(x, 15);
    const QPoint difference = FirstDifference(shown, at, expected);
    QVERIFY2(
        difference == QPoint(-1, -1),
        qPrintable(
            QStringLiteral("logo pixel %1,%2 differs").arg(difference.x()).arg(difference.y())));
    // One pixel to the left there is no logo yet.
    if (x > 0) {
        // Shifted one pixel left the match must fail, so the logo is fixed at x rather than
        // matching over a run of equal columns.
        QVERIFY(FirstDifference(shown, at - QPoint(1, 0), expected) != QPoint(-1, -1));
    }
}

void DlgAboutTest::SizedFromTemplateWithoutTitleBar() {
    CDlgAbout dialog;
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // 231 x 132 dialog units, which at a 6 x 13 base become 347 x 215 pixels.
    QCOMPARE(dialog.size(), CDialogUnits(dialog.font()).Size(231, 132));
}

void DlgAboutTest::InformationTextShownByLines() {
    const QString text = AboutInformation(QStringLiteral("Brelox video converter"));
    // AboutInformation joins its lines with CRLF, while the link shows the same lines joined with
    // a plain newline.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Brelox video converter"));
    QCOMPARE(lines[1], QStringLiteral("Version: 1.5.2"));
    QCOMPARE(lines[2], QStringLiteral("Website: http://www.brelox.example"));

    CDlgAbout dialog;
    dialog.SetInformation(text);
    dialog.open();
    const auto* link = dialog.findChild<CXTHyperLink*>();
    QVERIFY(link != nullptr);
    QCOMPARE(link->text().split(QLatin1Char('\n')), lines);
    QVERIFY(link->alignment() & Qt::AlignHCenter);
    dialog.reject();
}

void DlgAboutTest::HelpOpensHelpPageAndStaysOpen() {
    RecordingUrlOpener opener;
    CDlgAbout dialog(nullptr, &opener);
    dialog.open();
    QPushButton* help = Button(dialog, QStringLiteral("&Help"));
    QVERIFY(help != nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    QCOMPARE(opener.opened,
             QList<QUrl>{QUrl(QStringLiteral("http://www.brelox.example/members_help.php"))});
    // Help opens the page but must not end the dialog.
    QVERIFY(dialog.isVisible());
    dialog.reject();
}

void DlgAboutTest::InformationLinkOpensWebSite() {
    RecordingUrlOpener opener;
    CDlgAbout dialog(nullptr, &opener);
    dialog.SetInformation(AboutInformation(QStringLiteral("Brelox video converter")));
    dialog.open();
    auto* link = dialog.findChild<CXTHyperLink*>();
    QVERIFY(link != nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    // A click opens the URL from the website line without its "Website: " prefix.
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.brelox.example"))});
    dialog.reject();
}

void DlgAboutTest::OkAndEscapeCloseAsCancel_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("OK button") << false;
    QTest::newRow("Escape") << true;
}

void DlgAboutTest::OkAndEscapeCloseAsCancel() {
    QFETCH(bool, byEscape);
    CDlgAbout dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    // Key events reach the dialog only once its window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (byEscape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
        QPushButton* ok = Button(dialog, QStringLiteral("&OK"));
        QVERIFY(ok != nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    QCOMPARE(finished.count(), 1);
    // OK ends the dialog with Rejected, just as Escape does.
    QCOMPARE(finished.front().front().toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(DlgAboutTest)
#include "dlg_about_test.moc"
