#pragma once

// What the runner tests of every system read from a child.
#include "encoding/process_runner.h"

#include <chrono>
#include <string>
#include <vector>

namespace brelox::testing {

inline constexpr int kGenerousMs = 20000;

// Everything the child writes until its pipe breaks (or a generous time has passed).
inline std::string ReadUntilBroken(CProcessRunner& runner) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const long waiting = runner.BytesAvailable();
        if (waiting < 0) {
            break;
        }
        if (waiting == 0) {
            runner.WaitForOutput(100, nullptr);
            continue;
        }
        std::string chunk(static_cast<std::size_t>(waiting), '\0');
        const long got = runner.ReadOutput(chunk.data(), chunk.size());
        if (got <= 0) {
            break;
        }
        text.append(chunk, 0, static_cast<std::size_t>(got));
    }
    return text;
}

// print_args writes each argument followed by a NUL.
inline std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

} // namespace brelox::testing
