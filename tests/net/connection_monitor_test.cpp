#include "net/connection_monitor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace brelox {
namespace {

using namespace std::chrono_literals;

// Generous: only a hang can exceed it.
constexpr auto kNoHang = 20s;

// Answers from a script, then with the last answer for ever; counts the questions.
class ScriptedProbe : public IConnectivityProbe {
public:
    explicit ScriptedProbe(std::deque<bool> answers, bool afterwards)
        : answers_(std::move(answers)), afterwards_(afterwards) {}

    bool IsConnected() override {
        std::lock_guard lock(mutex_);
        ++questions_;
        if (answers_.empty()) {
            return afterwards_;
        }
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    int Questions() {
        std::lock_guard lock(mutex_);
        return questions_;
    }

private:
    std::mutex mutex_;
    std::deque<bool> answers_;
    bool afterwards_;
    int questions_ = 0;
};

// Counts the reports and lets a test wait for the first.
class Reports {
public:
    void Add() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    bool WaitForFirst() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kNoHang, [this] { return count_ > 0; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Destroys the monitor on another thread; true when that returned within the bound.
bool DestroyReturns(std::unique_ptr<CConnectionMonitor> monitor) {
    auto destroyed = std::async(std::launch::async, [&monitor] { monitor.reset(); });
    return destroyed.wait_for(kNoHang) == std::future_status::ready;
}

struct LossCase {
    const char* name;
    std::deque<bool> answers;
    // The question at which the loss is reported.
    int reportedAt;
};

class ConnectionLossTest : public ::testing::TestWithParam<LossCase> {};

// A loss counts at its second "not connected" in a row; a single miss between answers of
// "connected" is a blip that ends nothing.
TEST_P(ConnectionLossTest, ReportsTwoMissesInARowOnceAndEnds) {
    ScriptedProbe probe(GetParam().answers, false);
    Reports reports;
    CConnectionMonitor monitor(probe, 5ms, [&reports] { reports.Add(); });
    ASSERT_TRUE(monitor.Start());
    ASSERT_TRUE(reports.WaitForFirst()) << "no report after the connection was lost";
    EXPECT_EQ(probe.Questions(), GetParam().reportedAt);
    // Many intervals later the monitor has asked nothing more and reported nothing more.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.Questions(), GetParam().reportedAt);
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_FALSE(monitor.Start()) << "a monitor watches once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionLossTest,
    ::testing::Values(LossCase{"LostAfterTwoGoodAnswers", {true, true, false}, 4},
                      LossCase{"LostFromTheStart", {}, 2},
                      LossCase{"BlipsThenLost", {false, true, false, true, true, false}, 7},
                      LossCase{"BackAfterEachBlip", {true, false, true, false, true}, 7}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST(ConnectionMonitor, SingleMissesBetweenGoodAnswersAreNeverReported) {
    std::deque<bool> answers;
    for (int i = 0; i < 40; ++i) {
        answers.push_back(i % 2 == 0);
    }
    ScriptedProbe probe(answers, true);
    Reports reports;
    CConnectionMonitor monitor(probe, 1ms, [&reports] { reports.Add(); });
    monitor.Start();
    const auto end = std::chrono::steady_clock::now() + kNoHang;
    while (probe.Questions() < 45 && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    monitor.Stop();
    EXPECT_GE(probe.Questions(), 45);
    EXPECT_EQ(reports.Count(), 0) << "a blip of one question ended the program";
}

// The first question comes one interval after the start, so a loss that is over by then is never
// seen.
TEST(ConnectionMonitor, DropAndReturnWithinOneIntervalGoesUnnoticed) {
    std::atomic<bool> network{true};
    class NetworkProbe : public IConnectivityProbe {
    public:
        explicit NetworkProbe(std::atomic<bool>& network) : network_(network) {}
        bool IsConnected() override {
            ++questions;
            return network_;
        }
        std::atomic<int> questions{0};

    private:
        std::atomic<bool>& network_;
    } probe(network);
    Reports reports;
    auto monitor = std::make_unique<CConnectionMonitor>(probe, 60s, [&reports] { reports.Add(); });
    monitor->Start();
    network = false;
    std::this_thread::sleep_for(200ms);
    network = true;
    ASSERT_TRUE(DestroyReturns(std::move(monitor)));
    EXPECT_EQ(probe.questions, 0);
    EXPECT_EQ(reports.Count(), 0);
}

TEST(ConnectionMonitor, DestructionEndsTheWaitAtOnce) {
    ScriptedProbe probe({}, false);
    Reports reports;
    auto monitor = std::make_unique<CConnectionMonitor>(probe, 60s, [&reports] { reports.Add(); });
    ASSERT_TRUE(monitor->Start());
    EXPECT_TRUE(DestroyReturns(std::move(monitor))) << "destroying the monitor hung in its wait";
    EXPECT_EQ(reports.Count(), 0) << "a stopped monitor reports nothing";
}

TEST(ConnectionMonitor, StopEndsWatchingWithoutReport) {
    ScriptedProbe probe({}, true);
    Reports reports;
    CConnectionMonitor monitor(probe, 1ms, [&reports] { reports.Add(); });
    monitor.Start();
    while (probe.Questions() < 3) {
        std::this_thread::yield();
    }
    monitor.Stop();
    const int asked = probe.Questions();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.Questions(), asked) << "questions after Stop returned";
    EXPECT_EQ(reports.Count(), 0);
    EXPECT_FALSE(monitor.Start());
}

TEST(ConnectionMonitor, NeverStartedMonitorIsDestroyedAtOnce) {
    ScriptedProbe probe({}, false);
    auto monitor = std::make_unique<CConnectionMonitor>(probe, 60s, [] {});
    EXPECT_TRUE(DestroyReturns(std::move(monitor)));
    EXPECT_EQ(probe.Questions(), 0);
}

} // namespace
} // namespace brelox
