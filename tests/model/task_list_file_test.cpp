/*
 * Tests CTaskListFile together with SerializeTaskList and ParseTaskList. Save writes the whole
 * list to a path with mode 0600, creating a missing parent folder. Load returns a LoadResult
 * carrying the tasks, an error text and movedAsideTo. A list that cannot be read is renamed aside
 * unchanged, each time under a new name, and the list starts empty; a missing file simply gives an
 * empty list. FullTask fills every field with a value tied to its number, so a field swapped with
 * another shows up, and ExpectSame compares every field except status, which callers check
 * themselves.
 */
#include "model/task_list_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace brelox {
namespace {

// Every field set to a value none of the others has, texts with quotes and non-ASCII letters.
Task FullTask(int n, TaskStatus status) {
    Task task;
    const std::string tag = std::to_string(n);
    task.sourcePath = "/home/ünïcode/in \"" + tag + "\".avi";
    task.sourceUrl = "https://example.com/watch?v=" + tag + "&x=\\";
    task.outputPath = "/out/" + tag + ".mp4";
    // Odd numbers make a network task and even numbers a local one, so a run of consecutive
    // numbers has both types.
    task.type = n % 2 ? TaskType::kNetwork : TaskType::kLocal;
    task.status = status;
    task.reason = "failed\nline " + tag;
    task.commandLine = "-i \"in\" -vcodec mpeg4 " + tag;
    // Both numbers are above 2^53, beyond which a double does not hold every integer. They come
    // back equal only if the file keeps them exact.
    task.downloadedFile = FileIdentity{0xFFFFFFFFFFFFFFF0ULL + n, 9007199254740993ULL + n};
    task.downloadValidator = {"\"etag-" + tag + "\"",
                              n % 3 ? "Sun, 13 Dec 2026 07:0" + tag + ":00 GMT" : ""};
    task.targetFormat = "MP4 " + tag;
    task.advanced = AdvancedOptions{"preset" + tag, "h264", "640x480", "25",    "800k",
                                    "aac",          "2",    "128k",    "44100", 0xFF};
    return task;
}

// Status is left out because a running status comes back changed; each test checks it separately.
void ExpectSame(const Task& expected, const Task& actual) {
    EXPECT_EQ(expected.sourcePath, actual.sourcePath);
    EXPECT_EQ(expected.sourceUrl, actual.sourceUrl);
    EXPECT_EQ(expected.outputPath, actual.outputPath);
    EXPECT_EQ(expected.type, actual.type);
    EXPECT_EQ(expected.reason.Get(), actual.reason.Get());
    EXPECT_EQ(expected.commandLine, actual.commandLine);
    EXPECT_EQ(expected.downloadedFile, actual.downloadedFile);
    EXPECT_EQ(expected.downloadValidator, actual.downloadValidator);
    EXPECT_EQ(expected.targetFormat, actual.targetFormat);
    EXPECT_EQ(expected.advanced, actual.advanced);
}

TEST(TaskListFile, EveryFieldComesBackAndARunningTaskComesBackStopped) {
    // Pairs of the status saved and the status loaded. kDownloading and kEncoding come back as
    // their stopped forms, and every other status comes back as it was.
    const std::vector<std::pair<TaskStatus, TaskStatus>> statuses{
        {TaskStatus::kQueued, TaskStatus::kQueued},
        {TaskStatus::kDownloading, TaskStatus::kDownloadingStopped},
        {TaskStatus::kEncoding, TaskStatus::kEncodingStopped},
        {TaskStatus::kDone, TaskStatus::kDone},
        {TaskStatus::kError, TaskStatus::kError},
        {TaskStatus::kDownloadingStopped, TaskStatus::kDownloadingStopped},
        {TaskStatus::kEncodingStopped, TaskStatus::kEncodingStopped},
    };
    TaskList tasks;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        tasks.Add(FullTask(static_cast<int>(i), statuses[i].first));
    }
    // A default Task, to check that empty fields and an absent downloadedFile also come back.
    Task bare;
    tasks.Add(bare);

    testing::TempDir dir;
    // The sub folder does not exist yet, so Save must create it.
    const CTaskListFile file(QString::fromStdString(dir / "sub/tasks.json"));
    ASSERT_TRUE(file.Save(tasks));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "sub/tasks.json").c_str(), &info), 0);
    // Only the permission bits are kept, so 0600 means read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const CTaskListFile::LoadResult loaded = file.Load();
    EXPECT_TRUE(loaded.movedAsideTo.isEmpty());
    ASSERT_EQ(loaded.tasks.size(), tasks.Count());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(tasks.At(i), loaded.tasks[i]);
        EXPECT_EQ(loaded.tasks[i].status.Get(), statuses[i].second);
    }
    ExpectSame(bare, loaded.tasks.back());
    EXPECT_FALSE(loaded.tasks.back().downloadedFile);
}

// Texts as users' file names and engines' messages have them: other scripts, signs the format
// escapes, and a NUL inside a reason.
TEST(TaskListFile, AnyTextComesBackAsItWas) {
    TaskList tasks;
    Task task = FullTask(3, TaskStatus::kError);
    task.sourcePath = "/vid\xC3\xA9os/\xF0\x9F\x98\x80 \"quoted\" back\\slash\ttab.avi";
    // The length 14 is given because the literal contains a NUL: 6 bytes before it, the NUL
    // itself, 5 after it and 2 control bytes. Built from the pointer alone, the string would stop
    // after 6 bytes.
    task.reason = std::string("before\0after\x01\x1F", 14);
    task.outputPath = "/\xE6\x98\xA0\xE7\x94\xBB/out\u2028.mp4";
    tasks.Add(task);
    testing::TempDir dir;
    const CTaskListFile file(QString::fromStdString(dir / "tasks.json"));
    ASSERT_TRUE(file.Save(tasks));
    const CTaskListFile::LoadResult loaded = file.Load();
    ASSERT_EQ(loaded.tasks.size(), 1u) << loaded.error;
    ExpectSame(task, loaded.tasks[0]);
}

TEST(TaskListFile, NoFileIsAnEmptyListAndNothingMoved) {
    testing::TempDir dir;
    const CTaskListFile::LoadResult loaded =
        CTaskListFile(QString::fromStdString(dir / "tasks.json")).Load();
    EXPECT_TRUE(loaded.tasks.empty());
    EXPECT_TRUE(loaded.movedAsideTo.isEmpty());
}

// A list that is cut short, random bytes, and lists that parse but are not ours or are damaged:
// each is moved aside whole and the list starts empty.
TEST(TaskListFile, AnUnreadableFileIsMovedAsideUnchanged) {
    TaskList tasks;
    tasks.Add(FullTask(1, TaskStatus::kDone));
    tasks.Add(FullTask(2, TaskStatus::kQueued));
    // Each damaged variant starts from a valid serialization of two tasks, so the one change made
    // to it is what makes it unreadable.
    const QByteArray good = SerializeTaskList(tasks);
    // A fixed seed gives the same 4096 bytes on every run, so a failure repeats.
    std::mt19937 random(19);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    QByteArray badStatus = good;
    badStatus.replace("\"done\"", "\"finished\"");
    QByteArray badVersion = good;
    badVersion.replace("\"version\":1", "\"version\":7");
    QByteArray badByte = good;
    badByte.replace("/out/", "/\xC3\x28ut/");
    // In order: a list cut in half, a path with broken bytes, a valid list followed by a NUL and
    // more text, a valid list followed by a second value, random bytes, an unknown status name, an
    // unknown version, a bare array, a task that is a number, and an empty file.
    const std::vector<QByteArray> contents{
        good.left(good.size() / 2),
        badByte,
        good + QByteArray("\0{}", 3),
        good + " {}",
        QByteArray::fromStdString(noise),
        badStatus,
        badVersion,
        "[]",
        "{\"format\":\"brelox-task-list\",\"version\":1,\"tasks\":[7]}",
        ""};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.left(60).toStdString());
        // A folder of its own for each content, so nothing moved aside by an earlier case is in
        // the way.
        testing::TempDir dir;
        const QString path = QString::fromStdString(dir / "tasks.json");
        testing::WriteFile(path.toStdString(), content.toStdString());
        const CTaskListFile::LoadResult loaded = CTaskListFile(path).Load();
        EXPECT_TRUE(loaded.tasks.empty());
        EXPECT_FALSE(loaded.error.empty());
        ASSERT_FALSE(loaded.movedAsideTo.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        // The file moved aside keeps the bytes exactly as they were.
        EXPECT_EQ(testing::ReadFile(loaded.movedAsideTo.toStdString()), content.toStdString());
        // A second damaged list does not take the place of the first.
        testing::WriteFile(path.toStdString(), "x");
        const CTaskListFile::LoadResult again = CTaskListFile(path).Load();
        ASSERT_FALSE(again.movedAsideTo.isEmpty());
        // The second move needs a name of its own, and the first moved file keeps its content.
        EXPECT_NE(again.movedAsideTo, loaded.movedAsideTo);
        EXPECT_EQ(testing::ReadFile(loaded.movedAsideTo.toStdString()), content.toStdString());
    }
}

TEST(TaskListFile, ASaveReplacesTheWholeList) {
    testing::TempDir dir;
    const CTaskListFile file(QString::fromStdString(dir / "tasks.json"));
    TaskList many;
    // Fifty tasks, so a long file is then replaced by a much shorter one, and any leftover text
    // from the first would break the load.
    for (int i = 0; i < 50; ++i) {
        many.Add(FullTask(i, TaskStatus::kQueued));
    }
    ASSERT_TRUE(file.Save(many));
    TaskList one;
    one.Add(FullTask(99, TaskStatus::kError));
    ASSERT_TRUE(file.Save(one));
    const CTaskListFile::LoadResult loaded = file.Load();
    ASSERT_EQ(loaded.tasks.size(), 1u);
    ExpectSame(one.At(0), loaded.tasks[0]);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path().string())).entryList(QDir::Files).size(), 1);
}

} // namespace
} // namespace brelox

namespace brelox {
namespace {

// A constant-quality format keeps its level; a list kept before such formats existed has no
// level at all and still loads.
TEST(TaskListFile, VideoQualityComesBackAndMayBeAbsent) {
    Task task;
    task.sourcePath = "/in.mov";
    task.outputPath = "/out.mkv";
    task.targetFormat = "MKV H.265";
    task.advanced.preset = "High Quality";
    task.advanced.resolution = "720p";
    task.advanced.audioCodec = "Opus";
    task.advanced.audioBitrate = "160k bits/s";
    task.advanced.videoQuality = "CRF 24";
    task.advanced.optionMask = 0x194;
    TaskList tasks;
    tasks.Add(task);
    const QByteArray saved = SerializeTaskList(tasks);
    std::string error;
    // Gives an empty result on failure and fills error with the reason, which the assertion
    // prints.
    const auto loaded = ParseTaskList(saved, &error);
    ASSERT_TRUE(loaded) << error;
    ASSERT_EQ(loaded->size(), 1u);
    ExpectSame(task, loaded->front());

    QByteArray older = saved;
    // Renaming the key leaves a list with no videoQuality, like one saved before that field
    // existed. The level then reads empty while the other fields still load.
    older.replace("\"videoQuality\"", "\"somethingElse\"");
    const auto loadedOlder = ParseTaskList(older, &error);
    ASSERT_TRUE(loadedOlder) << error;
    EXPECT_EQ(loadedOlder->front().advanced.videoQuality, "");
    EXPECT_EQ(loadedOlder->front().advanced.audioCodec, "Opus");
}

} // namespace
} // namespace brelox
