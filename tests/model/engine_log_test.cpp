/*
 * Checks CEngineLog from the outside. Appended pieces have CR, CRLF and LF turned into newlines
 * however the pieces split them, and notes go on bracketed lines of their own. Once the log passes
 * its byte limit, text is dropped from the front and a notice line with the dropped byte count
 * takes its place. ReadFrom lets a reader keep a Position and fetch only new text, with a restart
 * flag after a drop or a Clear telling it to replace what it shows. The last test runs a writer
 * thread against a reading loop to check that these reads add up to the log's final text.
 */
#include "model/engine_log.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace brelox {
namespace {

// One scenario: the pieces go to a fresh log by Append in order, and expected is the whole Text
// afterwards.
struct LineEndCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
};

TEST(EngineLog, LineEndsBecomeNewlinesWhereverThePiecesBreak) {
    // The split CRLF case shows the log must remember a trailing CR so that an LF at the start of
    // the next piece adds no second line end; "LF CR" shows that only CR followed by LF merges.
    const LineEndCase cases[] = {
        {"progress lines end in CR",
         {"frame=    1 time=00:00:00.04\rframe=    2 time=00:00:00.08\r"},
         "frame=    1 time=00:00:00.04\nframe=    2 time=00:00:00.08\n"},
        {"CRLF is one line end",
         {"Duration: 00:00:02.00\r\nStream #0:0\n"},
         "Duration: 00:00:02.00\nStream #0:0\n"},
        {"CRLF split between reads",
         {"Input #0\r", "\nOutput #0\r", "\n"},
         "Input #0\nOutput #0\n"},
        {"LF CR is two line ends", {"a\n\rb"}, "a\n\nb"},
        {"empty pieces change nothing", {"", "a", "", "\r", "", "\n"}, "a\n"},
        {"unfinished line kept", {"frame=", "  3 fps"}, "frame=  3 fps"},
    };
    // A fresh log for each case, so a CR pending at the end of one case cannot swallow an LF in
    // the next.
    for (const auto& c : cases) {
        CEngineLog log;
        for (const auto& piece : c.pieces) {
            log.Append(piece);
        }
        EXPECT_EQ(log.Text(), c.expected) << c.name;
    }
}

TEST(EngineLog, NotesStandOnLinesOfTheirOwn) {
    CEngineLog log;
    log.Append("frame=  9 time=00:00:00.36\r");
    log.Append("partial");
    // "partial" has no line end yet, so the log ends that line before the note and the note gets
    // its own newline.
    log.AppendNote("the engine ended with exit status 0");
    EXPECT_EQ(log.Text(), "frame=  9 time=00:00:00.36\npartial\n"
                          "[the engine ended with exit status 0]\n");
    log.Clear();
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(log.Size(), 0u);
}

TEST(EngineLog, PastOneMebibyteTheOldestLinesGoWithALineSayingSo) {
    CEngineLog log;
    ASSERT_EQ(log.LimitBytes(), 1024u * 1024u);
    std::string all;
    // Lines are appended until their newline-converted total reaches three times the limit, so the
    // log must drop, and Size must stay within the limit after every single append.
    for (int i = 0; all.size() < 3 * log.LimitBytes(); ++i) {
        const std::string line =
            "frame=" + std::to_string(i) + " size=    1234kB time=00:00:01.00 bitrate= 99.9kbits/s";
        log.Append(line + '\r');
        all += line + '\n';
        ASSERT_LE(log.Size(), log.LimitBytes()) << "after line " << i;
    }
    const std::string text = log.Text();
    // The first line of Text is the drop notice; everything after it is the kept output.
    const std::size_t noticeEnd = text.find('\n') + 1;
    const std::string notice = text.substr(0, noticeEnd);
    const std::string kept = text.substr(noticeEnd);
    ASSERT_TRUE(notice.starts_with("[the oldest ")) << notice;
    EXPECT_TRUE(notice.ends_with(" bytes of this run's output were dropped]\n")) << notice;
    // stoull reads the digits right after "[the oldest " and stops at the next space, so "[the
    // oldest 1234 bytes ..." gives 1234.
    const std::size_t dropped = std::stoull(notice.substr(std::string("[the oldest ").size()));
    // The notice's count plus the kept bytes must make up all of the converted output: the count
    // is exact and nothing is lost between the dropped and the kept part.
    EXPECT_EQ(dropped + kept.size(), all.size());
    EXPECT_EQ(kept, all.substr(dropped)) << "the newest output, whole";
    EXPECT_TRUE(kept.starts_with("frame=")) << "the kept part begins with a whole line";
    // Trimming must keep more than half the limit, so one drop cannot shrink the log to a few
    // lines.
    EXPECT_GT(kept.size(), log.LimitBytes() / 2);

    log.Clear();
    log.Append("next run\n");
    EXPECT_EQ(log.Text(), "next run\n") << "a new run forgets what was dropped";
}

TEST(EngineLog, ReaderGetsWhatIsNewAndStartsOverAfterADropOrANewRun) {
    // A limit of 4096 bytes, so the 60 lines of 100 bytes appended below force a drop.
    CEngineLog log(4096);
    // A default Position reads as a restart with empty text, so a new reader always starts by
    // replacing what it shows.
    const auto first = log.ReadFrom({});
    EXPECT_TRUE(first.restarted);
    EXPECT_EQ(first.text, "");

    log.Append("Duration: 00:00:02.00\r\n");
    const auto second = log.ReadFrom(first.next);
    EXPECT_FALSE(second.restarted);
    EXPECT_EQ(second.text, "Duration: 00:00:02.00\n");
    const auto nothing = log.ReadFrom(second.next);
    EXPECT_FALSE(nothing.restarted);
    EXPECT_EQ(nothing.text, "");

    for (int i = 0; i < 60; ++i) {
        log.Append(std::string(99, 'x') + '\n');
    }
    // Text was dropped beyond the reader's position, so the read restarts and hands over the whole
    // current Text, notice included, instead of leaving a gap.
    const auto afterDrop = log.ReadFrom(nothing.next);
    EXPECT_TRUE(afterDrop.restarted);
    EXPECT_EQ(afterDrop.text, log.Text());
    EXPECT_TRUE(afterDrop.text.starts_with("[the oldest "));

    log.Clear();
    log.Append("next run\n");
    // A position from before Clear also yields a restart, even though the new text is shorter than
    // what was read before.
    const auto afterClear = log.ReadFrom(afterDrop.next);
    EXPECT_TRUE(afterClear.restarted);
    EXPECT_EQ(afterClear.text, "next run\n");
}

// Spins until `done` holds, for a minute at most.
template <typename Done> void SpinUntil(const Done& done) {
    // The deadline makes a stuck thread fail the test's expectations rather than hang the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// The worker appends while the window reads: the reader ends with exactly the log's text. For
// its first bursts the two take turns, so that the reader falls behind by more than the log
// keeps, whichever thread the machine favours; then both run freely.
TEST(EngineLog, ReaderOnAnotherThreadKeepsUpWithTheWriter) {
    CEngineLog log(8192);
    constexpr int kLines = 20000;
    constexpr int kBurst = 1000;    // about 12 KB of lines: more than the log keeps
    constexpr int kHeldBursts = 5;  // taken in turns
    std::atomic<int> written{0};    // lines appended so far
    std::atomic<int> readAfter{-1}; // lines there were when the reader's last read began
    std::thread worker([&] {
        for (int i = 1; i <= kLines; ++i) {
            log.Append("frame=" + std::to_string(i - 1) + '\r');
            written = i;
            // After each of the first kHeldBursts bursts, the worker waits until a read has begun
            // with at least i lines written; at i = 1000 it waits for readAfter >= 1000.
            if (i % kBurst == 0 && i <= kHeldBursts * kBurst) {
                SpinUntil([&] { return readAfter >= i; });
            }
        }
    });
    std::string shown;
    CEngineLog::Position at;
    int restarts = 0;
    int nextTurn = kBurst;
    for (bool last = false; !last;) {
        // In the held phase, the reader waits for a whole burst before reading, so a burst larger
        // than the log lands between two reads and forces a restart.
        if (nextTurn <= kHeldBursts * kBurst) {
            SpinUntil([&] { return written >= nextTurn; });
        }
        // before is sampled ahead of ReadFrom, so the read sees at least that many lines; last is
        // set only when every line was written before the read began, so the final read holds the
        // last line.
        const int before = written;
        last = before == kLines;
        const auto excerpt = log.ReadFrom(at);
        // Published only after the read, which releases a worker waiting on this burst.
        readAfter = before;
        // nextTurn advances only when this read covered the burst it waited for, so each held
        // burst is handed over exactly once.
        if (before >= nextTurn) {
            nextTurn += kBurst;
        }
        at = excerpt.next;
        // A restart replaces everything shown so far; otherwise the excerpt is only the new text
        // and is appended.
        if (excerpt.restarted) {
            shown = excerpt.text;
            ++restarts;
        } else {
            shown += excerpt.text;
        }
    }
    // Joined before comparing, so Text no longer changes.
    worker.join();
    EXPECT_EQ(shown, log.Text());
    EXPECT_TRUE(shown.ends_with("frame=" + std::to_string(kLines - 1) + '\n'));
    // Each held burst overruns the 8192-byte log between two reads, so at least kHeldBursts - 1
    // restarts are expected.
    EXPECT_GE(restarts, kHeldBursts - 1) << "a reader that fell behind did not start over";
}

} // namespace
} // namespace brelox
