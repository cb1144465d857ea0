#include "model/task.h"

#include <ostream>
#include <utility>

namespace brelox {

const char* StatusText(TaskStatus status, bool paused) {
    switch (status) {
    case TaskStatus::kQueued:
        return "Queued";
    case TaskStatus::kDownloading:
        return "Downloading";
    case TaskStatus::kEncoding:
        return paused ? "Encoding(paused)" : "Encoding";
    case TaskStatus::kDone:
        return "Done";
    case TaskStatus::kError:
        return "Error";
    case TaskStatus::kDownloadingStopped:
        return "Downloading(stoped)";
    case TaskStatus::kEncodingStopped:
        return "Encoding(stoped)";
    }
    return "";
}

std::ostream& operator<<(std::ostream& out, TaskStatus status) {
    return out << StatusText(status);
}

const char* TypeText(TaskType type) {
    switch (type) {
    case TaskType::kLocal:
        return "Local";
    case TaskType::kNetwork:
        return "Network";
    }
    return "";
}

std::ostream& operator<<(std::ostream& out, TaskType type) {
    return out << TypeText(type);
}

SharedText& SharedText::operator=(const SharedText& other) {
    // Copying out first means only one of the two mutexes is ever held, so two threads assigning
    // a pair of texts to each other cannot deadlock.
    if (this != &other) {
        Set(other.Get());
    }
    return *this;
}

SharedText& SharedText::operator=(std::string text) {
    Set(std::move(text));
    return *this;
}

SharedText& SharedText::operator=(const char* text) {
    return *this = std::string(text);
}

std::string SharedText::Get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void SharedText::Set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

bool SharedText::operator==(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return text_ == text;
}

SharedStatus& SharedStatus::operator=(const SharedStatus& other) {
    state_.store(other.state_.load());
    return *this;
}

SharedStatus& SharedStatus::operator=(TaskStatus status) {
    Set(status);
    return *this;
}

void SharedStatus::SetPaused(bool paused) {
    State state = state_.load();
    while (!state_.compare_exchange_weak(state, State{state.status, paused})) {
    }
}

const char* SharedStatus::Text() const {
    const State state = state_.load();
    return StatusText(state.status, state.paused);
}

std::string FileNameOf(const std::string& path) {
#ifdef _WIN32
    // A typed or dropped Windows path separates its folders with backslashes, and "C:clip.mp4"
    // names a file on a drive without a folder.
    const std::size_t slash = path.find_last_of("/\\:");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace brelox
