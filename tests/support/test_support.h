#pragma once

#include "model/utf8_path.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brelox::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // UTF-8, as every path in the program.
    std::string operator/(const std::string& name) const {
        return Utf8Text(path_ / Utf8Path(name));
    }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

// Sets an environment variable for as long as it lives (empty: removed), then restores it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Runs a program with the given arguments (no shell), waits, and returns its exit status
// (-1 when it could not be run). Its output goes to the null device unless `output` is given.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// True once the process is gone (on POSIX: also reaped, since a zombie still answers).
bool ProcessHasEnded(std::int64_t pid);

#ifndef _WIN32
// The children of this process that run `program` (a path; links resolved) and have not ended:
// zombies are left out.
std::vector<std::int64_t> RunningChildren(const std::string& program);
#endif

// Makes a clip of FFmpeg's test picture and tone with the real FFmpeg.
void MakeClip(const std::string& path, int seconds);

// True when FFmpeg decodes the whole file without an error.
bool FfmpegCanRead(const std::string& path);

inline constexpr const char* kEnginePath = BRELOX_ENGINE_PATH;
inline constexpr const char* kFixturesDir = BRELOX_FIXTURES_DIR;
inline constexpr const char* kPrintArgsPath = BRELOX_PRINT_ARGS_PATH;

} // namespace brelox::testing
