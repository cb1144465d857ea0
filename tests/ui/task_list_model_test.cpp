/*
 * Tests the table model that shows a task list as four columns: output file name, status, type and
 * target format. Each test wraps a TaskList in a CTaskListModel and changes the list directly. A
 * status change reaches views only when the test then calls StatusChanged, but data() reads the
 * list as it stands, so a cell shows a new status without that call. The tests cover appends,
 * status and pause display, failure reasons, tooltips, row removal and per-row progress. Where a
 * QAbstractItemModelTester is attached, any signal that breaks the model contract fails the test.
 */
#include "ui/task_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace brelox;

namespace {

// The source path is built from the output name, so RemoveRows can check that each record kept its
// own pair: "a" gives "/videos/a.flv" and "/out/a".
Task MakeTask(const std::string& output, TaskStatus status = status::kQueued) {
    Task task;
    task.sourcePath = "/videos/" + output + ".flv";
    task.outputPath = "/out/" + output;
    task.targetFormat = "MP4-PSP";
    task.status = status;
    return task;
}

// The File Name column shows the output path, so this lists the outputs in row order.
QStringList Outputs(const CTaskListModel& model) {
    QStringList outputs;
    for (int row = 0; row < model.rowCount(); ++row) {
        outputs << model.index(row, CTaskListModel::FileName).data().toString();
    }
    return outputs;
}

} // namespace

// Each slot ending in _data supplies the rows for the test slot of the same name.
class TaskListModelTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsFourColumnsOfTheTask();
    void AppendAddsOneRowAtTheEnd();
    void StatusChangeSignalsOnlyThatCell();
    void FailureReasonShowsInTooltipAndMark();
    void PausedEncodingIsOnlyShown();
    void TooltipNamesInputAndOutputInFull_data();
    void TooltipNamesInputAndOutputInFull();
    void RemoveRows_data();
    void RemoveRows();
    void RowPercentShowsOnlyWhileTheTaskRuns();
};

void TaskListModelTest::ShowsFourColumnsOfTheTask() {
    TaskList tasks;
    CTaskListModel model(tasks);
    // The tester stays attached for the whole test and checks every later signal the model sends.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendTask(MakeTask("clip.mp4", status::kEncodingStopped));

    const QStringList headers = {QStringLiteral("File Name"), QStringLiteral("Status"),
                                 QStringLiteral("Type"), QStringLiteral("Target Format")};
    QCOMPARE(model.columnCount(), 4);
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    }
    // The File Name cell shows the output path rather than the source. A task whose type was left
    // unset shows as Local.
    const QStringList cells = {QStringLiteral("/out/clip.mp4"), QStringLiteral("Encoding(stoped)"),
                               QStringLiteral("Local"), QStringLiteral("MP4-PSP")};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.index(0, column).data().toString(), cells[column]);
    }
}

void TaskListModelTest::AppendAddsOneRowAtTheEnd() {
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendTask(MakeTask("a.mp4"));
    // Both this status change and the first append happen before the spies exist, so only the
    // second append is counted. Checking row 0 afterwards shows that the append left the earlier
    // row alone.
    tasks.SetStatus(0, status::kDone);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.AppendTask(MakeTask("b.mp4"));

    QCOMPARE(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last. First and last both being 1 means
    // exactly one row was added, after the existing one.
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.index(0, CTaskListModel::Status).data().toString(), QStringLiteral("Done"));
    QCOMPARE(model.index(1, CTaskListModel::Status).data().toString(), QStringLiteral("Queued"));
}

void TaskListModelTest::StatusChangeSignalsOnlyThatCell() {
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
        model.AppendTask(MakeTask(name));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    tasks.SetStatus(1, status::kEncoding);
    // The model does not watch the list, so the caller must announce each change by row.
    model.StatusChanged(1);
    model.StatusChanged(7); // a row that is not there any more says nothing

    QCOMPARE(changed.count(), 1);
    const auto first = changed[0][0].value<QModelIndex>();
    const auto last = changed[0][1].value<QModelIndex>();
    // First and last are the same Status cell, so no other column or row is refreshed.
    QCOMPARE(first, model.index(1, CTaskListModel::Status));
    QCOMPARE(last, first);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(first.data().toString(), QStringLiteral("Encoding"));
}

void TaskListModelTest::FailureReasonShowsInTooltipAndMark() {
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendTask(MakeTask("a.mp4"));
    model.AppendTask(MakeTask("b.mp4"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    tasks.SetStatus(1, status::kError, "the engine has no encoder \"amr_nb\"");
    model.StatusChanged(1);

    QCOMPARE(changed.count(), 1);
    // The third argument lists the changed roles. Both tooltip and decoration must be named, or
    // views would keep the old tooltip or the old icon.
    const auto roles = changed[0][2].value<QList<int>>();
    QVERIFY(roles.contains(Qt::ToolTipRole) && roles.contains(Qt::DecorationRole));
    // Every cell of the failed row ends its tooltip with a newline and the reason, only its Status
    // cell gets an icon, and row 0 gets neither.
    for (int column = 0; column < CTaskListModel::ColumnCount; ++column) {
        QVERIFY(model.index(1, column)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("\nthe engine has no encoder \"amr_nb\"")));
        QCOMPARE(model.index(1, column).data(Qt::DecorationRole).isValid(),
                 column == CTaskListModel::Status);
        QVERIFY(!model.index(0, column)
                     .data(Qt::ToolTipRole)
                     .toString()
                     .contains(QStringLiteral("amr_nb")));
        QVERIFY(!model.index(0, column).data(Qt::DecorationRole).isValid());
    }
    // The status text itself stays one of the seven.
    QCOMPARE(model.index(1, CTaskListModel::Status).data().toString(), QStringLiteral("Error"));

    tasks.SetStatus(1, status::kEncoding); // a new start clears the reason
    model.StatusChanged(1);
    // Once the new status has cleared the reason, the Status icon goes away.
    QVERIFY(!model.index(1, CTaskListModel::Status).data(Qt::DecorationRole).isValid());
}

void TaskListModelTest::TooltipNamesInputAndOutputInFull_data() {
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    // The tooltip is "Input: " plus the source, a newline, "Output: " plus the output, and then a
    // newline and the reason when there is one.
    const QString paths = QStringLiteral("Output: /tmp/a very long folder name/clip (2).mp4");
    QTest::newRow("local") << false << QString()
                           << QStringLiteral("Input: /videos/a long name.flv\n") + paths;
    QTest::newRow("network shows the address")
        << true << QString() << QStringLiteral("Input: http://host/v?id=1\n") + paths;
    QTest::newRow("failed") << false << QStringLiteral("no space left")
                            << QStringLiteral("Input: /videos/a long name.flv\n") + paths +
                                   QStringLiteral("\nno space left");
}

void TaskListModelTest::TooltipNamesInputAndOutputInFull() {
    QFETCH(bool, network);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    TaskList tasks;
    CTaskListModel model(tasks);
    Task task;
    task.sourcePath = "/videos/a long name.flv";
    task.outputPath = "/tmp/a very long folder name/clip (2).mp4";
    // A network task keeps its file source path, but its tooltip must show the URL instead.
    if (network) {
        task.type = TaskType::kNetwork;
        task.sourceUrl = "http://host/v?id=1";
    }
    // An empty reason adds no trailing line, as the "local" row expects.
    task.reason = reason.toStdString();
    model.AppendTask(std::move(task));
    // Every column gives the same tooltip.
    for (int column = 0; column < CTaskListModel::ColumnCount; ++column) {
        QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(), expected);
    }
}

void TaskListModelTest::PausedEncodingIsOnlyShown() {
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendTask(MakeTask("a.mp4", status::kDone));
    model.AppendTask(MakeTask("b.mp4", status::kEncoding));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto status = [&](int row) {
        return model.index(row, CTaskListModel::Status).data().toString();
    };

    // Pausing changes only what is displayed. The stored status stays kEncoding, and one
    // dataChanged covers just the Status cell.
    tasks.SetPaused(1, true);
    model.StatusChanged(1);
    QCOMPARE(status(1), QStringLiteral("Encoding(paused)"));
    QCOMPARE(tasks.At(1).status.Get(), status::kEncoding);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.front().at(0).toModelIndex(), model.index(1, CTaskListModel::Status));
    QCOMPARE(status(0), QStringLiteral("Done"));

    // Whatever status the task takes next is shown as it is.
    tasks.SetStatus(1, status::kEncodingStopped);
    // There is no StatusChanged call here. Setting any new status drops the paused display,
    // because data() reads the list directly.
    QCOMPARE(status(1), QStringLiteral("Encoding(stoped)"));
    tasks.SetStatus(1, status::kEncoding);
    QCOMPARE(status(1), QStringLiteral("Encoding"));

    // Pausing and then resuming leaves the plain status text.
    tasks.SetPaused(1, true);
    tasks.SetPaused(1, false);
    QCOMPARE(status(1), QStringLiteral("Encoding"));
}

void TaskListModelTest::RemoveRows_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("left");
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* name : list) {
            out << QStringLiteral("/out/") + QString::fromLatin1(name);
        }
        return out;
    };
    // Rows are given as indices into five tasks named "a" to "e".
    QTest::newRow("nothing selected") << QList<int>{} << names({"a", "b", "c", "d", "e"});
    QTest::newRow("first, third and fifth") << QList<int>{0, 2, 4} << names({"b", "d"});
    QTest::newRow("a run from the top") << QList<int>{0, 1, 2, 3} << names({"e"});
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << names({});
    // Row 9 is past the end and is ignored, so only row 4 is removed.
    QTest::newRow("past the end ignored") << QList<int>{4, 9} << names({"a", "b", "c", "d"});
}

void TaskListModelTest::RemoveRows() {
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        model.AppendTask(MakeTask(name));
    }
    // Marking "b" as done lets the loop below tell whether its record moved with its row.
    tasks.SetStatus(1, status::kDone);
    // A std::set passes the rows sorted and without duplicates.
    std::set<std::size_t> rows;
    for (int row : selected) {
        rows.insert(static_cast<std::size_t>(row));
    }

    model.RemoveRows(rows);

    QCOMPARE(Outputs(model), left);
    QCOMPARE(static_cast<int>(tasks.Count()), left.size());
    // The records move with their rows.
    for (std::size_t row = 0; row < tasks.Count(); ++row) {
        // A remaining record is done exactly when its output is "/out/b". Its source must still
        // match its own output: "/out/d" must go with "/videos/d.flv".
        const bool wasB = tasks.At(row).outputPath == "/out/b";
        QCOMPARE(tasks.GetStatus(row) == status::kDone, wasB);
        QCOMPARE(QString::fromStdString(tasks.At(row).sourcePath),
                 QString::fromStdString(tasks.At(row).outputPath)
                         .replace(QStringLiteral("/out/"), QStringLiteral("/videos/")) +
                     QStringLiteral(".flv"));
    }
}

// A running task's own percentage stands behind its status text, which stays as it is; a finished
// task shows none, and the end of the run clears them all.
void TaskListModelTest::RowPercentShowsOnlyWhileTheTaskRuns() {
    TaskList tasks;
    CTaskListModel model(tasks);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AppendTask(MakeTask("a.mp4", status::kEncoding));
    model.AppendTask(MakeTask("b.mp4", status::kDownloading));
    // Progress is read through its own role on the Status column only.
    const auto progress = [&model](int row) {
        return model.index(row, CTaskListModel::Status).data(CTaskListModel::ProgressRole);
    };
    // Row 0 is encoding but shows no progress until SetRowProgress gives it some.
    QVERIFY(!progress(0).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.SetRowProgress(0, 42);
    model.SetRowProgress(1, 7);
    // Each SetRowProgress sends one dataChanged, and it is for that row's Status cell.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, CTaskListModel::Status));
    QCOMPARE(progress(0), QVariant(42));
    QCOMPARE(progress(1), QVariant(7));
    // Other columns of the row give no progress.
    QVERIFY(!model.index(0, CTaskListModel::FileName).data(CTaskListModel::ProgressRole).isValid());
    QCOMPARE(model.index(0, CTaskListModel::Status).data().toString(), QStringLiteral("Encoding"));

    tasks.SetStatus(0, status::kDone);
    model.StatusChanged(0);
    // Once StatusChanged reports the finished status, row 0 gives no progress.
    QVERIFY(!progress(0).isValid());
    // ClearRowProgress drops the progress of every row, even of row 1, which is still downloading.
    model.ClearRowProgress();
    QVERIFY(!progress(1).isValid());
}

QTEST_MAIN(TaskListModelTest)
#include "task_list_model_test.moc"
