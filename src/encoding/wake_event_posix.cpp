/*
 * Builds the wake-up on a nonblocking eventfd counter: Raise adds one, Consume reads and zeroes
 * it, and Wait polls for readability before consuming.
 */
#include "encoding/wake_event.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Rounds up so a retried wait never ends before the deadline; a passed deadline gives 0, which
// makes poll return at once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void WaitReadable(int fd, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd entry{fd, POLLIN, 0};
    int timeout = milliseconds;
    // A signal interrupts poll with EINTR; it restarts with only the time left, or waits forever
    // again when the time given was negative.
    while (poll(&entry, 1, timeout) < 0 && errno == EINTR) {
        timeout = milliseconds < 0 ? -1 : MillisecondsLeft(deadline);
    }
}

} // namespace

CWakeEvent::CWakeEvent() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeEvent::~CWakeEvent() {
    if (handle_ >= 0) {
        close(Fd(handle_));
    }
}

void CWakeEvent::Raise() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full, which is raised all the same.
    while (write(Fd(handle_), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool CWakeEvent::Consume() {
    std::uint64_t count = 0;
    ssize_t result;
    do {
        result = read(Fd(handle_), &count, sizeof count);
    } while (result < 0 && errno == EINTR);
    // While the counter is zero the nonblocking read fails with EAGAIN, which counts as not
    // raised.
    return result == static_cast<ssize_t>(sizeof count) && count > 0;
}

bool CWakeEvent::Wait(int milliseconds) {
    WaitReadable(Fd(handle_), milliseconds);
    return Consume();
}

} // namespace brelox
