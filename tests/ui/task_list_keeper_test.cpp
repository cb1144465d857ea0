// The task list kept between runs, on the window side: the kept tasks come back into the list,
// changes are saved at most about once a second, and an unreadable file is moved aside.
#include "model/task_list_file.h"
#include "support/test_support.h"
#include "ui/task_list_keeper.h"
#include "ui/task_list_model.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace brelox;
using namespace brelox::testing;

namespace {

Task MakeTask(int n, TaskStatus status = TaskStatus::kQueued) {
    Task task;
    task.sourcePath = "/in/" + std::to_string(n) + ".avi";
    task.outputPath = "/out/" + std::to_string(n) + ".mp4";
    task.targetFormat = "MP4";
    task.status = status;
    return task;
}

std::vector<Task> FileTasks(const QString& path) {
    return CTaskListFile(path).Load().tasks;
}

constexpr int kGenerous = 20000;

} // namespace

class TaskListKeeperTest : public QObject {
    Q_OBJECT

private slots:
    void keptTasksComeBackBeforeAnyChangeAndARunningOneStopped() {
        TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        TaskList saved;
        saved.Add(MakeTask(1, TaskStatus::kEncoding));
        saved.Add(MakeTask(2, TaskStatus::kDone));
        QVERIFY(CTaskListFile(path).Save(saved));

        TaskList tasks;
        CTaskListModel model(tasks);
        CTaskListKeeper keeper(model, tasks, CTaskListFile(path), {});
        QVERIFY(keeper.Restore().isEmpty());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(tasks.At(0).status.Get(), TaskStatus::kEncodingStopped);
        QCOMPARE(tasks.At(1).outputPath, std::string("/out/2.mp4"));
        // Restoring is not a change to write back.
        QVERIFY(!keeper.Pending());
    }

    // Thousands of changes in a burst, then more while the first save waits: one write per delay,
    // and the last state is the one on disk.
    void aStreamOfChangesIsSavedAboutOnceASecond() {
        TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        TaskList tasks;
        CTaskListModel model(tasks);
        CTaskListKeeper keeper(model, tasks, CTaskListFile(path), {});
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3000; ++i) {
            model.AppendTask(MakeTask(i));
        }
        QVERIFY(!QFile::exists(path));
        QTRY_COMPARE_WITH_TIMEOUT(keeper.SaveCount(), 1, kGenerous);
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(FileTasks(path).size(), 3000u);

        tasks.SetStatus(5, TaskStatus::kError, "no space");
        model.StatusChanged(5);
        model.RemoveRows({0});
        QTRY_COMPARE_WITH_TIMEOUT(keeper.SaveCount(), 2, kGenerous);
        const std::vector<Task> onDisk = FileTasks(path);
        QCOMPARE(onDisk.size(), 2999u);
        QCOMPARE(onDisk[4].status.Get(), TaskStatus::kError);
        QCOMPARE(onDisk[4].reason.Get(), std::string("no space"));
        QVERIFY(!keeper.Pending());
    }

    // While a run's worker may write the tasks, the save waits; the program's end saves at once.
    void theSaveWaitsForTheRunAndTheEndSavesAtOnce() {
        TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        TaskList tasks;
        CTaskListModel model(tasks);
        bool running = true;
        CTaskListKeeper keeper(model, tasks, CTaskListFile(path), [&running] { return !running; });
        model.AppendTask(MakeTask(1));
        QTest::qWait(2500);
        QCOMPARE(keeper.SaveCount(), 0);
        running = false;
        QTRY_COMPARE_WITH_TIMEOUT(keeper.SaveCount(), 1, kGenerous);

        model.AppendTask(MakeTask(2));
        keeper.SaveNow();
        QCOMPARE(FileTasks(path).size(), 2u);
    }

    void theKeeperSavesWhatIsPendingWhenItEnds() {
        TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        TaskList tasks;
        CTaskListModel model(tasks);
        {
            CTaskListKeeper keeper(model, tasks, CTaskListFile(path), {});
            model.AppendTask(MakeTask(1));
        }
        QCOMPARE(FileTasks(path).size(), 1u);
    }

    void anUnreadableFileIsMovedAsideWithAMessageAndTheListStartsEmpty() {
        TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        WriteFile(path.toStdString(), "{\"format\":\"brelox-task-list\",\"version\":1,\"ta");
        TaskList tasks;
        CTaskListModel model(tasks);
        CTaskListKeeper keeper(model, tasks, CTaskListFile(path), {});
        const QString message = keeper.Restore();
        QCOMPARE(model.rowCount(), 0);
        const QStringList aside = QDir(QString::fromStdString(dir.Path().string()))
                                      .entryList({QStringLiteral("tasks.json.*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(message.contains(aside.front()), qPrintable(message));

        // The next save writes a new list and leaves the old file alone.
        model.AppendTask(MakeTask(1));
        keeper.SaveNow();
        QCOMPARE(FileTasks(path).size(), 1u);
        QCOMPARE(ReadFile(dir / aside.front().toStdString()),
                 std::string("{\"format\":\"brelox-task-list\",\"version\":1,\"ta"));
    }
};

QTEST_MAIN(TaskListKeeperTest)
#include "task_list_keeper_test.moc"
