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

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void WaitReadable(int fd, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd entry{fd, POLLIN, 0};
    int timeout = milliseconds;
    while (poll(&entry, 1, timeout) < 0 && errno == EINTR) {
        timeout = milliseconds < 0 ? -1 : MillisecondsLeft(deadline);
    }
}

} // namespace

CWakeEvent::CWakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeEvent::~CWakeEvent() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void CWakeEvent::Raise() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full, which is raised all the same.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool CWakeEvent::Consume() {
    std::uint64_t count = 0;
    ssize_t result;
    do {
        result = read(fd_, &count, sizeof count);
    } while (result < 0 && errno == EINTR);
    return result == static_cast<ssize_t>(sizeof count) && count > 0;
}

bool CWakeEvent::Wait(int milliseconds) {
    WaitReadable(fd_, milliseconds);
    return Consume();
}

} // namespace brelox
