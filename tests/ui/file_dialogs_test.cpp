#include "ui/toolkit/file_dialogs.h"

#include <QtTest>

using namespace brelox;

class FileDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void FilterBecomesQtNameFilters_data();
    void FilterBecomesQtNameFilters();
};

void FileDialogsTest::FilterBecomesQtNameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");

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
    QTest::newRow("patterns already in the name, spaced")
        << QStringLiteral("Clips (*.avi *.mov)|*.avi;*.mov||")
        << QStringList{QStringLiteral("Clips (*.avi *.mov)")};
    // Qt would read a name's own trailing parentheses as its patterns.
    QTest::newRow("other parentheses in the name")
        << QStringLiteral("Videos (big)|*.avi||")
        << QStringList{QStringLiteral("Videos (big) (*.avi)")};
    QTest::newRow("without the closing bar")
        << QStringLiteral("Audio|*.mp3") << QStringList{QStringLiteral("Audio (*.mp3)")};
    QTest::newRow("unpaired last name")
        << QStringLiteral("Audio|*.mp3|Video") << QStringList{QStringLiteral("Audio (*.mp3)")};
    QTest::newRow("empty") << QString() << QStringList{};
}

void FileDialogsTest::FilterBecomesQtNameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QCOMPARE(ToQtNameFilters(filter), nameFilters);
}

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
