#pragma once

#include <filesystem>
#include <string>

namespace brelox {

// Paths are UTF-8 text throughout the program. A path made straight from a std::string would
// read it in the system's narrow code page on Windows and garble every name outside it.
inline std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace brelox
