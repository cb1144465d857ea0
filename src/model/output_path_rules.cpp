/*
 * Checks and proposes the paths of converted files on a '/'-separated system. An output must be
 * absolute, not a directory, and inside an existing directory; an input must exist and not be a
 * directory. ProposeOutputPath numbers names built from the input's base name and the target
 * extension until one names no existing entry, not the input and no taken path; ProposeOutputPaths
 * adds each proposal to the taken list so a batch gets no two alike.
 */
#include "model/output_path_rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace brelox {
namespace {

namespace fs = std::filesystem;

constexpr char kSeparator = '/';

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::path(path), error);
}

// The path without its last component; false when there is none to remove ("film.mpg", "/").
bool RemoveLastComponent(const std::string& path, std::string& directory) {
    const std::size_t slash = path.rfind(kSeparator);
    // No slash means a bare name, and a trailing slash leaves no last component to strip.
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    // A file directly under the root keeps "/" as its directory: "/film.mpg" gives "/".
    directory = slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash);
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace

// A relative path would put the file wherever the program happens to run from, and a path that
// ends in '/' names a directory, which would get a file called only by its extension.
bool IsValidOutputPath(const std::string& path) {
    // An existing directory at the path itself is refused, so "/tmp" fails though "/tmp/x" may
    // pass.
    if (path.empty() || path.front() != kSeparator || IsDirectory(path)) {
        return false;
    }
    std::string directory;
    return RemoveLastComponent(path, directory) && IsDirectory(directory);
}

bool IsConvertibleInput(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    // A status error leaves a status that does not exist, so an unreadable path counts as not
    // convertible.
    return !path.empty() && fs::exists(status) && !fs::is_directory(status);
}

std::string PathExtension(const std::string& path) {
    std::size_t dot = std::string::npos;
    // The last dot wins, but a later space or slash cancels it: "clip.v2 final" has none,
    // "film.tar.gz" gives ".gz".
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '.') {
            dot = i;
        } else if (path[i] == ' ' || path[i] == kSeparator) {
            dot = std::string::npos;
        }
    }
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string CompleteExtension(const std::string& path, const std::string& extension) {
    // The comparison ignores ASCII case, so "CLIP.MP4" stays as it is for ".mp4", while "clip.avi"
    // becomes "clip.avi.mp4".
    if (extension.empty() || EqualIgnoringCase(PathExtension(path), extension)) {
        return path;
    }
    return path + extension;
}

bool NameSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    const bool same = fs::equivalent(fs::path(first), fs::path(second), error);
    return !error && same;
}

bool NameSamePlace(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) {
        return false;
    }
    // Exact text and file identity settle existing files; weakly_canonical then also matches paths
    // to files not yet made.
    if (first == second || NameSameFile(first, second)) {
        return true;
    }
    std::error_code firstError;
    std::error_code secondError;
    const fs::path a = fs::weakly_canonical(fs::path(first), firstError);
    const fs::path b = fs::weakly_canonical(fs::path(second), secondError);
    return !firstError && !secondError && a == b;
}

bool CollidesWithAny(const std::string& path, const std::vector<std::string>& taken) {
    return std::any_of(taken.begin(), taken.end(),
                       [&path](const std::string& other) { return NameSamePlace(path, other); });
}

// Beyond any number of taken names the search gives up and offers nothing rather than loop on.
std::string ProposeOutputPath(const std::string& input, const std::string& extension,
                              const std::vector<std::string>& taken, const std::string& folder) {
    std::string directory;
    if (!RemoveLastComponent(input, directory)) {
        return {};
    }
    if (!folder.empty()) {
        directory = folder;
        while (directory.size() > 1 && directory.back() == kSeparator) {
            directory.pop_back();
        }
    }
    const std::string name = input.substr(input.rfind(kSeparator) + 1);
    std::string base = name.substr(0, name.size() - PathExtension(name).size());
    if (base.empty()) {
        base = name; // ".profile"
    }
    // Under the root the directory is dropped so the stem begins with one slash, not "//".
    const std::string stem = (directory == "/" ? std::string() : directory) + kSeparator + base;
    constexpr int kMostTries = 100000;
    // The first try has no number; later ones add " (2)", " (3)" and so on: "/v/film (2).mp4".
    for (int number = 1; number <= kMostTries; ++number) {
        const std::string candidate =
            stem + (number == 1 ? std::string() : " (" + std::to_string(number) + ")") + extension;
        std::error_code error;
        // symlink_status counts a dangling link as present, so no proposal lands on one; an error
        // counts as absent.
        const bool present = fs::exists(fs::symlink_status(fs::path(candidate), error));
        // Besides naming nothing on disk, the candidate must not be the input under another
        // spelling nor any taken path.
        if (!present && !NameSamePlace(candidate, input) && !CollidesWithAny(candidate, taken)) {
            return candidate;
        }
    }
    return {};
}

std::vector<std::string> ProposeOutputPaths(const std::vector<std::string>& inputs,
                                            const std::string& extension,
                                            std::vector<std::string> taken,
                                            const std::string& folder) {
    // Another input of the batch is an existing file, so no proposal can land on it either.
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const std::string& input : inputs) {
        outputs.push_back(ProposeOutputPath(input, extension, taken, folder));
        // A failed proposal stays empty at its input's position, keeping outputs aligned with
        // inputs, and is not added to taken.
        if (!outputs.back().empty()) {
            taken.push_back(outputs.back());
        }
    }
    return outputs;
}

std::span<const char* const> MediaFileExtensions() {
    static constexpr const char* kExtensions[] = {
        ".3g2",  ".3gp", ".aac", ".ac3",  ".aif",  ".aiff", ".amr",  ".asf",  ".avi",
        ".divx", ".dv",  ".f4v", ".flac", ".flv",  ".m2ts", ".m2v",  ".m4a",  ".m4v",
        ".mka",  ".mkv", ".mov", ".mp2",  ".mp3",  ".mp4",  ".mpeg", ".mpg",  ".mts",
        ".mxf",  ".oga", ".ogg", ".ogv",  ".opus", ".qt",   ".rm",   ".rmvb", ".swf",
        ".ts",   ".vob", ".wav", ".webm", ".wma",  ".wmv"};
    return kExtensions;
}

bool IsMediaFileName(const std::string& name) {
    const std::string extension = PathExtension(name);
    const auto known = MediaFileExtensions();
    // A name without an extension gives empty text, which matches no entry.
    return std::any_of(known.begin(), known.end(), [&extension](const char* each) {
        return EqualIgnoringCase(extension, each);
    });
}

} // namespace brelox
