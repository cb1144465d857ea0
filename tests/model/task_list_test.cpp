/*
 * Tests TaskList and the types around it: removal by row numbers, adding rows, status access with
 * range checks, SharedText copies and assignment across threads, SharedStatus with its pause flag,
 * the status and type texts the user sees, and FileNameOf. LocalTask builds a local task from an
 * output path, and ListOf builds a list of such tasks. OutputsOf and StatusesOf read a list back
 * row by row, so a whole list can be compared in one check. Two tests run a second thread against
 * a list, or against a pair of SharedText values, to show that reads and assignments stay whole
 * and finish.
 */
#include "model/task_list.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace brelox {
namespace {

using Texts = std::vector<std::string>;

Task LocalTask(const std::string& outputPath) {
    Task task;
    // The source name is built from the output's file name; for example, "a.mp4" gives
    // "/home/user/Videos/a.mp4.flv".
    task.sourcePath = "/home/user/Videos/" + FileNameOf(outputPath) + ".flv";
    task.outputPath = outputPath;
    task.targetFormat = "MP4-PSP";
    task.commandLine = "engine -y -i in " + outputPath;
    return task;
}

TaskList ListOf(const Texts& outputPaths) {
    TaskList list;
    for (const std::string& path : outputPaths) {
        list.Add(LocalTask(path));
    }
    return list;
}

Texts OutputsOf(const TaskList& list) {
    Texts outputs;
    for (std::size_t row = 0; row < list.Count(); ++row) {
        outputs.push_back(list.At(row).outputPath);
    }
    return outputs;
}

Texts StatusesOf(const TaskList& list) {
    Texts statuses;
    for (std::size_t row = 0; row < list.Count(); ++row) {
        // Compares texts rather than enum values, so a failure prints readable statuses.
        statuses.push_back(StatusText(list.At(row).status.Get()));
    }
    return statuses;
}

struct RemoveCase {
    std::string name;
    std::set<std::size_t> selected;
    Texts remaining;
};

// Lets gtest print a case by its name in failure messages instead of by its bytes.
void PrintTo(const RemoveCase& c, std::ostream* out) {
    *out << c.name;
}

// Selected indexes are row numbers before the removal, not positions after earlier removals.
class RemoveSelectedTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveSelectedTest, KeepsTheUnselectedRowsInOrder) {
    TaskList list = ListOf({"a.mp4", "b.mp4", "c.mp4"});
    list.RemoveSelected(GetParam().selected);
    EXPECT_EQ(OutputsOf(list), GetParam().remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemoveSelectedTest,
    testing::Values(RemoveCase{"NothingSelected", {}, {"a.mp4", "b.mp4", "c.mp4"}},
                    RemoveCase{"FirstAndThird", {0, 2}, {"b.mp4"}},
                    RemoveCase{"FirstAndSecond", {0, 1}, {"c.mp4"}},
                    RemoveCase{"LastOnly", {2}, {"a.mp4", "b.mp4"}},
                    RemoveCase{"All", {0, 1, 2}, {}},
                    RemoveCase{"PastTheEndIgnored", {1, 3, 99}, {"a.mp4", "c.mp4"}}),
    [](const auto& info) { return info.param.name; });

TEST(TaskListTest, RemovingFirstAndThirdLeavesTheSecondRecordIntact) {
    TaskList list = ListOf({"/out/a.mp4", "/out/b.3gp", "/out/c.mp3"});
    // Changed through a reference before RemoveSelected is called; the copy taken below is what
    // the surviving row is compared with.
    Task& second = list.At(1);
    second.type = task_type::kNetwork;
    second.sourceUrl = "http://127.0.0.1/b.flv";
    second.advanced.preset = "Nokia N93";
    // SetStatus returns true only for an existing row, as
    // StatusOfAMissingRowIsRefusedAndReadsEmpty checks.
    ASSERT_TRUE(list.SetStatus(1, status::kEncodingStopped));
    const Task before = list.At(1);

    list.RemoveSelected({0, 2});

    ASSERT_EQ(list.Count(), 1u);
    const Task& after = list.At(0);
    EXPECT_EQ(after.sourcePath, before.sourcePath);
    EXPECT_EQ(after.sourceUrl, before.sourceUrl);
    EXPECT_EQ(after.outputPath, before.outputPath);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.status.Get(), status::kEncodingStopped);
    EXPECT_EQ(after.commandLine, before.commandLine);
    EXPECT_EQ(after.targetFormat, before.targetFormat);
    EXPECT_EQ(after.advanced, before.advanced);
}

TEST(TaskListTest, AddingAfterOthersKeepsTheirStatusesAndQueuesTheNewRowLast) {
    TaskList list = ListOf({"a.mp4", "b.mp4"});
    ASSERT_TRUE(list.SetStatus(0, status::kDone));
    ASSERT_TRUE(list.SetStatus(1, status::kError));

    list.Add(LocalTask("c.mp4"));

    EXPECT_EQ(OutputsOf(list), (Texts{"a.mp4", "b.mp4", "c.mp4"}));
    // The new row was never given a status, and a default status reads "Queued".
    EXPECT_EQ(StatusesOf(list), (Texts{"Done", "Error", "Queued"}));
}

TEST(TaskListTest, TheSameFileAddedAgainIsAnIndependentRow) {
    TaskList list;
    list.Add(LocalTask("clip.mp4"));
    ASSERT_TRUE(list.SetStatus(0, status::kDone));
    // Adding the same file again starts from the same record, finished status and all.
    Task again = list.At(0);
    // The copy carries the Done status with it, so it is reset to queued before it is added.
    again.status = status::kQueued;
    list.Add(again);

    // Changing the second row leaves the first at Done, which shows the two rows share no status.
    ASSERT_TRUE(list.SetStatus(1, status::kEncoding));

    EXPECT_EQ(StatusesOf(list), (Texts{"Done", "Encoding"}));
    EXPECT_EQ(OutputsOf(list), (Texts{"clip.mp4", "clip.mp4"}));
}

TEST(TaskListTest, StatusOfAMissingRowIsRefusedAndReadsEmpty) {
    TaskList empty;
    EXPECT_FALSE(empty.SetStatus(0, status::kDone));
    // For a row that does not exist, GetStatus returns an empty optional rather than a value.
    EXPECT_EQ(empty.GetStatus(0), std::nullopt);

    TaskList list = ListOf({"a.mp4", "b.mp4"});
    EXPECT_FALSE(list.SetStatus(2, status::kDone));
    // SetPaused refuses a missing row in the same way, and none of these calls changed the
    // existing rows.
    EXPECT_FALSE(list.SetPaused(2, true));
    EXPECT_EQ(list.GetStatus(2), std::nullopt);
    EXPECT_EQ(StatusesOf(list), (Texts{"Queued", "Queued"}));
}

TEST(SharedTextTest, ACopyChangesIndependentlyOfItsSource) {
    SharedText original = "Queued";
    SharedText copy = original;
    copy.Set("Done");
    EXPECT_EQ(original.Get(), "Queued");
    EXPECT_EQ(copy.Get(), "Done");
    original = copy;
    EXPECT_TRUE(original == std::string("Done"));
}

TEST(SharedTextTest, SelfAssignmentKeepsTheText) {
    SharedText text = "Encoding(stoped)";
    const SharedText& alias = text;
    // Assigning through an alias of itself must not lose the text.
    text = alias;
    EXPECT_EQ(text.Get(), "Encoding(stoped)");
}

// Holding both mutexes at once during assignment would let these two threads deadlock.
TEST(SharedTextTest, CrossAssignmentOnTwoThreadsFinishes) {
    // 20000 assignments in each direction, on two threads, give many chances for the threads to
    // overlap.
    constexpr int kRounds = 20000;
    SharedText first = "Downloading";
    SharedText second = "Encoding";
    std::thread forward([&] {
        for (int i = 0; i < kRounds; ++i) {
            first = second;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        second = first;
    }
    forward.join();
    // Whatever order the last assignments took, both values end with the same text.
    EXPECT_EQ(first.Get(), second.Get());
}

// Reads go through GetStatus and through a copy of the record, the two ways the window reads a
// status. Under ThreadSanitizer an unguarded status shows up as a race even when every read
// happens to come out whole.
TEST(TaskListTest, StatusesSetOnOneThreadReadWholeOnAnother) {
    const std::vector<TaskStatus> written = {status::kEncoding, status::kDownloadingStopped};
    TaskList list = ListOf({"a.mp4", "b.mp4"});
    std::atomic<bool> writing = true;
    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i) {
            // Writes alternate rows on every step and values every two steps: i=0 and i=1 set both
            // rows to kEncoding, then i=2 and i=3 set both to kDownloadingStopped.
            list.SetStatus(i % 2, written[(i / 2) % 2]);
        }
        writing = false;
    });
    std::optional<TaskStatus> unexpected;
    int reads = 0;
    // The reads == 0 test makes at least one read happen even if the worker finishes first.
    while (writing || reads == 0) {
        // Row 0 or 1 always exists, so value() always finds a status.
        const TaskStatus status = list.GetStatus(reads % 2).value();
        const Task copy = list.At(reads % 2);
        for (const TaskStatus seen : {status, copy.status.Get()}) {
            // A status other than the initial Queued or one of the two written values would mean a
            // torn or stray read.
            if (seen != status::kQueued && seen != written[0] && seen != written[1]) {
                unexpected = seen;
            }
        }
        ++reads;
    }
    worker.join();
    EXPECT_EQ(unexpected, std::nullopt)
        << "read a status that was never written, after " << reads << " reads";
}

// The texts the user sees, spelling included; nothing else in the program spells them.
TEST(StatusTextTest, EachValueHasItsExactText) {
    const std::pair<TaskStatus, std::string> cases[] = {
        {status::kQueued, "Queued"},
        {status::kDownloading, "Downloading"},
        {status::kEncoding, "Encoding"},
        {status::kDone, "Done"},
        {status::kError, "Error"},
        {status::kDownloadingStopped, "Downloading(stoped)"},
        {status::kEncodingStopped, "Encoding(stoped)"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(StatusText(value), text);
        // Only an encoding can be paused; any other status reads the same with the flag.
        EXPECT_EQ(StatusText(value, true), value == status::kEncoding ? "Encoding(paused)" : text);
    }
    EXPECT_EQ(std::string(TypeText(task_type::kLocal)), "Local");
    EXPECT_EQ(std::string(TypeText(task_type::kNetwork)), "Network");
}

TEST(SharedStatusTest, APauseIsShownWithItsEncodingAndEndsWithTheNextStatus) {
    TaskList list = ListOf({"a.mp4"});
    ASSERT_TRUE(list.SetStatus(0, status::kEncoding));
    ASSERT_TRUE(list.SetPaused(0, true));
    // A reference to the row's live status, so later SetStatus calls show through it.
    const SharedStatus& shown = list.At(0).status;
    EXPECT_EQ(shown.Get(), status::kEncoding) << "the task keeps its status while paused";
    EXPECT_EQ(std::string(shown.Text()), "Encoding(paused)");
    // A copy of the record carries the pause along with the status.
    const Task copy = list.At(0);
    EXPECT_EQ(std::string(copy.status.Text()), "Encoding(paused)");

    // Setting any new status ends the pause, even one that is not an encoding.
    ASSERT_TRUE(list.SetStatus(0, status::kEncodingStopped));
    EXPECT_FALSE(shown.IsPaused());
    ASSERT_TRUE(list.SetStatus(0, status::kEncoding));
    EXPECT_EQ(std::string(shown.Text()), "Encoding")
        << "a pause does not come back with the status";
}

struct FileNameCase {
    std::string path;
    std::string fileName;
};

TEST(FileNameOfTest, GivesTheLastPathComponent) {
    // A trailing separator or an empty path gives an empty name. On Windows, both separators,
    // drive-relative paths and server paths are also covered.
    const FileNameCase cases[] = {
        {"/home/user/Out/clip.mp4", "clip.mp4"},
        {"/clip.mp4", "clip.mp4"},
        {"relative/dir/My Clip.3gp", "My Clip.3gp"},
        {"clip.mp4", "clip.mp4"},
        {"/home/user/Out/", ""},
        {"", ""},
#ifdef _WIN32
        {"C:\\Users\\me\\Out\\clip.mp4", "clip.mp4"},
        {"C:/Users/me\\Out/clip.mp4", "clip.mp4"},
        {"D:clip.mp4", "clip.mp4"},
        {"\\\\server\\share\\clip.mp4", "clip.mp4"},
#else
        // A backslash is an ordinary character of a file name here.
        {"/home/user/a\\b.mp4", "a\\b.mp4"},
#endif
    };
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.fileName) << "for \"" << c.path << "\"";
    }
}

} // namespace
} // namespace brelox
