#pragma once

#include "encoding/clock.h"

#include <atomic>
#include <chrono>

namespace brelox::testing {

// A clock that stands still, so that a poll waiting on a silent engine never reaches its longest
// wait by the clock: only a wake-up ends it. After `escape` of real time it jumps far ahead, so
// that a broken wake-up fails the test instead of hanging it; Escaped() tells whether it did.
class FrozenClock : public CClock {
public:
    explicit FrozenClock(std::chrono::seconds escape = std::chrono::seconds(20)) : escape_(escape) {
        Rearm();
    }

    // Counts the real time for the escape anew, from the step a test is about to take.
    void Rearm() {
        escapeAt_ = (std::chrono::steady_clock::now() + escape_).time_since_epoch().count();
        escaped_ = false;
    }

    std::int64_t NowMs() override {
        if (std::chrono::steady_clock::now().time_since_epoch().count() < escapeAt_) {
            return 0;
        }
        escaped_ = true;
        return jump_ += 3'600'000;
    }
    bool Escaped() const { return escaped_; }

private:
    std::chrono::seconds escape_;
    std::atomic<std::chrono::steady_clock::rep> escapeAt_{0};
    std::atomic<bool> escaped_{false};
    std::atomic<std::int64_t> jump_{0};
};

} // namespace brelox::testing
