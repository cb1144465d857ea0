#pragma once

#include "model/advanced_options.h"
#include "model/engine_log.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brelox {

// Where a task stands. The scheduler decides on these values; StatusText gives what the user sees.
enum class TaskStatus : std::uint8_t {
    kQueued,
    kDownloading,
    kEncoding,
    kDone,
    kError,
    kDownloadingStopped,
    kEncodingStopped,
};

namespace status {
using enum TaskStatus;
} // namespace status

// The one source of the status texts, for the list cell, the progress text and anything else
// that shows a status: "Queued", ..., "Encoding(stoped)"; "Encoding(paused)" while the engine of
// an encoding task is suspended.
const char* StatusText(TaskStatus status, bool paused = false);
std::ostream& operator<<(std::ostream& out, TaskStatus status);

enum class TaskType : std::uint8_t { kLocal, kNetwork };

namespace task_type {
using enum TaskType;
} // namespace task_type

// "Local" or "Network", as the list shows it.
const char* TypeText(TaskType type);
std::ostream& operator<<(std::ostream& out, TaskType type);

// A text that one thread writes while another reads it: the worker sets a task's failure reason
// while the window shows it.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::move(text)) {}
    SharedText(const char* text) : text_(text) {}
    SharedText(const SharedText& other) : text_(other.Get()) {}
    SharedText& operator=(const SharedText& other);
    SharedText& operator=(std::string text);
    // Without it, assigning a literal would be ambiguous.
    SharedText& operator=(const char* text);

    std::string Get() const;
    void Set(std::string text);
    bool operator==(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// A file as the system knows it, whatever name it has now: its device and inode (on Windows its
// volume serial number and file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What the reply that began a download file said of the file it served, so that a later attempt
// asks for the rest of that same file only. Empty when the reply said nothing usable.
struct DownloadValidator {
    std::string entityTag;    // a strong ETag as sent, quotes included
    std::string lastModified; // the Last-Modified date as sent

    bool Empty() const { return entityTag.empty() && lastModified.empty(); }
    bool operator==(const DownloadValidator&) const = default;
};

// A task's status and whether its engine is suspended, which the worker sets while the window
// shows them. Both sit in one atomic value, so a reader never sees a pause with a status it
// does not belong to.
class SharedStatus {
public:
    SharedStatus(TaskStatus status = TaskStatus::kQueued) : state_(State{status, false}) {}
    SharedStatus(const SharedStatus& other) : state_(other.state_.load()) {}
    SharedStatus& operator=(const SharedStatus& other);
    SharedStatus& operator=(TaskStatus status);

    TaskStatus Get() const { return state_.load().status; }
    // A new status ends a pause: the scheduler resumes an engine before it moves its task on.
    void Set(TaskStatus status) { state_.store(State{status, false}); }
    bool IsPaused() const { return state_.load().paused; }
    void SetPaused(bool paused);
    // What the status cell shows.
    const char* Text() const;
    bool operator==(TaskStatus status) const { return Get() == status; }

private:
    struct State {
        TaskStatus status;
        bool paused;
    };
    // The window reads it on every paint; a lock there could wait for the worker.
    static_assert(std::atomic<State>::is_always_lock_free);
    std::atomic<State> state_;
};

// One conversion job.
struct Task {
    std::string sourcePath;
    std::string sourceUrl;
    std::string outputPath;
    TaskType type = TaskType::kLocal;
    SharedStatus status;
    // Why the task last failed, for the user; empty when it has not, and again when it restarts.
    SharedText reason;
    std::string commandLine;
    // The download file this task created at sourcePath; only that file is ever written again or
    // removed by the task. Empty until the first download attempt has created one.
    std::optional<FileIdentity> downloadedFile;
    // Of the file's contents so far; a stopped download goes on from the file's size only while
    // the server still serves the file this names.
    DownloadValidator downloadValidator;
    std::string targetFormat;
    AdvancedOptions advanced;
    // What the engine printed in the task's last run. Shared, so that a log window still open
    // when the task is deleted reads on safely; a copied task shares it with its original.
    std::shared_ptr<CEngineLog> engineLog = std::make_shared<CEngineLog>();
};

// The last component of a path: what progress texts show of the output file.
std::string FileNameOf(const std::string& path);

} // namespace brelox
