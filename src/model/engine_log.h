#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace brelox {

// The engine's console output of one task's last run, kept in memory for the user to read. The
// encoder appends on the worker thread while a log window reads on the window thread, so every
// access is guarded; nobody is called back, and nothing waits on a reader.
//
// Line ends are kept as "\n": the engine ends its progress lines with "\r" and its others with
// "\n" or "\r\n". Past the limit the oldest lines go first, and the log then begins with a line
// that says how much was dropped.
class CEngineLog {
public:
    static constexpr std::size_t kDefaultLimitBytes = 1024 * 1024;

    // Where a reader has read up to; a default one has read nothing.
    struct Position {
        std::uint64_t revision = 0;
        std::size_t offset = 0;
    };
    // What a reader has not seen yet.
    struct Excerpt {
        std::string text;
        // The text is the whole log: what the reader showed before is gone (a new run, or old
        // lines dropped).
        bool restarted = false;
        Position next;
    };

    explicit CEngineLog(std::size_t limitBytes = kDefaultLimitBytes);
    CEngineLog(const CEngineLog&) = delete;
    CEngineLog& operator=(const CEngineLog&) = delete;

    // A new run begins: what the last one said goes.
    void Clear();
    // The engine's output as it comes, in pieces of any size.
    void Append(std::string_view output);
    // A line of the program's own about the run (why it did not start, how it ended).
    void AppendNote(std::string_view note);

    std::string Text() const;
    std::size_t Size() const;
    std::size_t LimitBytes() const { return limit_; }
    // The text after `from`, or the whole text when `from` is no longer valid.
    Excerpt ReadFrom(const Position& from) const;

private:
    void AppendLocked(std::string_view text);
    void DropOldestLocked();
    std::size_t SizeLocked() const { return notice_.size() + body_.size(); }

    const std::size_t limit_;
    mutable std::mutex mutex_;
    // The line about dropped output, empty while nothing was dropped, then what is kept.
    std::string notice_;
    std::string body_;
    // Counts every change that is not an append at the end, so a reader knows to start over.
    std::uint64_t revision_ = 1;
    std::uint64_t droppedBytes_ = 0;
    bool afterCarriageReturn_ = false;
};

} // namespace brelox
