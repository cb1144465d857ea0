#pragma once

#include "model/advanced_options.h"
#include "model/engine_log.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brelox {

namespace status {
inline constexpr const char* kQueued = "Queued";
inline constexpr const char* kDownloading = "Downloading";
inline constexpr const char* kEncoding = "Encoding";
inline constexpr const char* kDone = "Done";
inline constexpr const char* kError = "Error";
inline constexpr const char* kDownloadingStopped = "Downloading(stoped)";
inline constexpr const char* kEncodingStopped = "Encoding(stoped)";
} // namespace status

namespace task_type {
inline constexpr const char* kLocal = "Local";
inline constexpr const char* kNetwork = "Network";
} // namespace task_type

// A text that one thread writes while another reads it: the worker sets a task's status while
// the window shows it.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::move(text)) {}
    SharedText(const char* text) : text_(text) {}
    SharedText(const SharedText& other) : text_(other.Get()) {}
    SharedText& operator=(const SharedText& other);
    SharedText& operator=(std::string text);
    // Without it, assigning one of the status constants would be ambiguous.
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

// One conversion job. Type and status hold their display texts and are compared as texts.
struct Task {
    std::string sourcePath;
    std::string sourceUrl;
    std::string outputPath;
    std::string type = task_type::kLocal;
    SharedText status = status::kQueued;
    // Why the task last failed, for the user; empty when it has not, and again when it restarts.
    SharedText reason;
    std::string commandLine;
    // The download file this task created at sourcePath; only that file is ever written again or
    // removed by the task. Empty until the first download attempt has created one.
    std::optional<FileIdentity> downloadedFile;
    std::string targetFormat;
    AdvancedOptions advanced;
    // What the engine printed in the task's last run. Shared, so that a log window still open
    // when the task is deleted reads on safely; a copied task shares it with its original.
    std::shared_ptr<CEngineLog> engineLog = std::make_shared<CEngineLog>();
};

// The last component of a path: what progress texts show of the output file.
std::string FileNameOf(const std::string& path);

} // namespace brelox
