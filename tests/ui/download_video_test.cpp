/*
 * Tests the add-URL dialog against a RecordingUrlOpener, which records each URL it is asked to
 * open instead of opening it. Fixture builds the dialog over that opener and finds its controls by
 * object names. Each test shows the dialog and drives it with typed text, a click or a key. It
 * then checks the opener's recorded URLs, the dialog's result and visibility, and the address the
 * dialog kept. PageFor builds the expected page as plain text for comparison with the encoded URL
 * the dialog produced.
 */
#include "net/publisher_site.h"
#include "support/recording_url_opener.h"
#include "ui/download_video.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QtTest>

using namespace brelox;
using brelox::testing::RecordingUrlOpener;

namespace {

// The address is appended raw, not percent-encoded, so the comparison holds only if the typed text
// reaches the page unchanged; an empty address gives a page that ends in "url=".
QString PageFor(const QString& address) {
    return QString::fromLatin1(kPublisherWebSite) +
           QStringLiteral("/zevozoz/indexe.php?action=get_movie&url=") + address;
}

struct Fixture {
    RecordingUrlOpener opener;
    // Members are destroyed in reverse order, so the dialog goes before the opener whose address
    // it was given.
    CDownloadVideo dialog{&opener};

    // Controls are found by their numeric ids as object names ("1006" the address, "1" Download);
    // a renamed control makes findChild return null, which the tests then dereference.
    QLineEdit* Address() { return dialog.findChild<QLineEdit*>(QStringLiteral("1006")); }
    QPushButton* Download() { return dialog.findChild<QPushButton*>(QStringLiteral("1")); }
    QStringList Labels() {
        QStringList texts;
        // All labels are collected, so the checks below look for texts anywhere in the list and
        // never by position.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        return texts;
    }
};

} // namespace

class DownloadVideoTest : public QObject {
    Q_OBJECT

private slots:
    void OpensWithTheTemplateTexts();
    void DownloadOpensThePublisherPageWithTheAddressAsTyped_data();
    void DownloadOpensThePublisherPageWithTheAddressAsTyped();
    void AddressFieldsReachThePageAsTheirOwnParts();
    void EnterPressesDownload();
    void EscapeAndCloseBoxOpenNothing();
};

void DownloadVideoTest::OpensWithTheTemplateTexts() {
    Fixture f;
    f.dialog.show();
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Brelox video converter"));
    QCOMPARE(f.Download()->text(), QStringLiteral("Download"));
    QVERIFY(f.Download()->isDefault());
    QCOMPARE(f.Address()->text(), QString());
    const QStringList labels = f.Labels();
    QVERIFY2(labels.contains(QStringLiteral("The URL of video:")), qPrintable(labels.join(u'|')));
    // Only the prefix is checked, so the sample address itself may change freely.
    const auto sample = std::find_if(labels.begin(), labels.end(), [](const QString& text) {
        return text.startsWith(QStringLiteral("Sample URL: http"));
    });
    QVERIFY2(sample != labels.end(), qPrintable(labels.join(u'|')));
    // Showing the dialog alone must not open any page.
    QVERIFY(f.opener.opened.isEmpty());
}

void DownloadVideoTest::DownloadOpensThePublisherPageWithTheAddressAsTyped_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("plain page") << QStringLiteral("http://www.youtube.com/watch?v=jNQXAC9IVRw");
    QTest::newRow("more fields and a fragment")
        << QStringLiteral("http://videos.example.com/watch?v=a1b2&list=PL9&index=3#t=42");
    QTest::newRow("escapes kept as typed")
        << QStringLiteral("http://videos.example.com/w?title=caf%C3%A9%26bar&x=%2F");
    // An empty address still opens the page once, ending in "url=".
    QTest::newRow("empty") << QString();
}

void DownloadVideoTest::DownloadOpensThePublisherPageWithTheAddressAsTyped() {
    QFETCH(QString, address);
    Fixture f;
    f.dialog.show();
    f.Address()->setText(address);
    QTest::mouseClick(f.Download(), Qt::LeftButton);

    QCOMPARE(f.opener.opened.size(), 1);
    // The escaped row passes only if %C3%A9, %26 and %2F come out of toEncoded exactly as they
    // were typed.
    QCOMPARE(QString::fromLatin1(f.opener.opened.front().toEncoded()), PageFor(address));
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!f.dialog.isVisible());
    // The dialog also keeps the typed text, as a std::string, in its address member.
    QCOMPARE(f.dialog.address, address.toStdString());
}

// Not escaped: the typed "&" and "#" split the publisher's query and start its fragment.
void DownloadVideoTest::AddressFieldsReachThePageAsTheirOwnParts() {
    const QUrl page =
        MovieRequestUrl(QStringLiteral("http://v.example.com/watch?v=a1&list=PL9#t=42"));
    QVERIFY(page.isValid());
    const QUrlQuery query(page);
    QCOMPARE(query.queryItemValue(QStringLiteral("action")), QStringLiteral("get_movie"));
    QCOMPARE(query.queryItemValue(QStringLiteral("url")),
             QStringLiteral("http://v.example.com/watch?v=a1"));
    QCOMPARE(query.queryItemValue(QStringLiteral("list")), QStringLiteral("PL9"));
    QCOMPARE(page.fragment(), QStringLiteral("t=42"));
    // The typed address comes after the "?", so it never changes the page's path.
    QCOMPARE(page.path(), QStringLiteral("/zevozoz/indexe.php"));
}

void DownloadVideoTest::EnterPressesDownload() {
    Fixture f;
    f.dialog.show();
    f.Address()->setFocus();
    // The address is typed key by key, so the line edit sees the input as it would from a user.
    QTest::keyClicks(f.Address(), QStringLiteral("http://v.example.com/w?v=1&t=2"));
    // Return reaches the Download button because it is the default button, as the first test
    // checks.
    QTest::keyClick(f.Address(), Qt::Key_Return);
    QCOMPARE(f.opener.opened.size(), 1);
    QCOMPARE(QString::fromLatin1(f.opener.opened.front().toEncoded()),
             PageFor(QStringLiteral("http://v.example.com/w?v=1&t=2")));
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
}

void DownloadVideoTest::EscapeAndCloseBoxOpenNothing() {
    // Each case gets a fresh Fixture, so the first close cannot leave state in the second.
    for (const bool escape : {true, false}) {
        Fixture f;
        f.dialog.show();
        f.Address()->setText(QStringLiteral("http://v.example.com/watch?v=1"));
        if (escape) {
            QTest::keyClick(f.Address(), Qt::Key_Escape);
        } else {
            // Closing a visible QDialog rejects it, so both ways must give Rejected.
            f.dialog.close();
        }
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
        QVERIFY(f.opener.opened.isEmpty());
    }
}

QTEST_MAIN(DownloadVideoTest)
#include "download_video_test.moc"
