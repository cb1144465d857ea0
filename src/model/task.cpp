#include "model/task.h"

#include <utility>

namespace brelox {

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

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace brelox
