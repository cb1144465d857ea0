#include "model/engine_log.h"

#include <algorithm>

namespace brelox {
namespace {

// Room kept for the line about dropped output, whatever its count.
constexpr std::size_t kNoticeRoom = 96;
constexpr std::size_t kSmallestLimit = 4 * kNoticeRoom;

std::string DroppedNotice(std::uint64_t bytes) {
    return "[the oldest " + std::to_string(bytes) + " bytes of this run's output were dropped]\n";
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

CEngineLog::CEngineLog(std::size_t limitBytes) : limit_(std::max(limitBytes, kSmallestLimit)) {}

void CEngineLog::Clear() {
    std::lock_guard lock(mutex_);
    notice_.clear();
    body_.clear();
    droppedBytes_ = 0;
    afterCarriageReturn_ = false;
    ++revision_;
}

void CEngineLog::Append(std::string_view output) {
    std::string lines;
    lines.reserve(output.size());
    std::lock_guard lock(mutex_);
    for (const char c : output) {
        // The "\n" of a "\r\n" may come in the next piece.
        if (c == '\n' && afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            continue;
        }
        afterCarriageReturn_ = c == '\r';
        lines.push_back(c == '\r' ? '\n' : c);
    }
    AppendLocked(lines);
}

void CEngineLog::AppendNote(std::string_view note) {
    std::lock_guard lock(mutex_);
    std::string line;
    if (!body_.empty() && body_.back() != '\n') {
        line.push_back('\n');
    }
    line.append("[").append(note).append("]\n");
    afterCarriageReturn_ = false;
    AppendLocked(line);
}

void CEngineLog::AppendLocked(std::string_view text) {
    body_.append(text);
    if (SizeLocked() > limit_) {
        DropOldestLocked();
    }
}

// Drops down to seven eighths of the limit, not just below it, so that a reader starts over
// only now and then, and cuts after a line end, so that the log goes on with whole lines.
void CEngineLog::DropOldestLocked() {
    const std::size_t keep = limit_ - limit_ / 8 - kNoticeRoom;
    std::size_t cut = body_.size() > keep ? body_.size() - keep : 0;
    if (cut > 0 && body_[cut - 1] != '\n') {
        const std::size_t lineEnd = body_.find('\n', cut);
        if (lineEnd != std::string::npos) {
            cut = lineEnd + 1;
        } else {
            while (cut < body_.size() && IsUtf8Continuation(body_[cut])) {
                ++cut;
            }
        }
    }
    droppedBytes_ += cut;
    body_.erase(0, cut);
    notice_ = DroppedNotice(droppedBytes_);
    ++revision_;
}

std::string CEngineLog::Text() const {
    std::lock_guard lock(mutex_);
    return notice_ + body_;
}

std::size_t CEngineLog::Size() const {
    std::lock_guard lock(mutex_);
    return SizeLocked();
}

CEngineLog::Excerpt CEngineLog::ReadFrom(const Position& from) const {
    std::lock_guard lock(mutex_);
    Excerpt excerpt;
    excerpt.next = {revision_, SizeLocked()};
    if (from.revision != revision_ || from.offset > SizeLocked()) {
        excerpt.text = notice_ + body_;
        excerpt.restarted = true;
    } else if (from.offset >= notice_.size()) {
        excerpt.text = body_.substr(from.offset - notice_.size());
    } else {
        excerpt.text = notice_.substr(from.offset) + body_;
    }
    return excerpt;
}

} // namespace brelox
