#pragma once

#include <chrono>
#include <cstdint>

namespace brelox {

// Milliseconds on a monotonic clock; a test replaces it to cross long time limits quickly.
class CClock {
public:
    virtual ~CClock() = default;
    virtual std::int64_t NowMs() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace brelox
