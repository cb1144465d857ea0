#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace brelox {

// What FFmpeg's console output says about a run: the input's duration and the newest progress
// line. The output arrives in chunks cut anywhere, so an unfinished line waits for the next one.
class CFfmpegProgressParser {
public:
    // A field is empty when its key is missing from the line; timeSeconds also for "time=N/A".
    struct Progress {
        std::optional<std::int32_t> frame;
        std::optional<std::int32_t> sizeKB;
        std::optional<std::uint32_t> timeSeconds;
        std::optional<std::uint64_t> timeMs;
        std::optional<std::int32_t> bitrateKbps;
    };

    // Returns the newest complete progress line of the chunk, if it holds one.
    std::optional<Progress> Feed(std::string_view chunk);
    void Reset();

    // 0 until FFmpeg's own "Duration: " line of the input with a known duration was read.
    std::uint32_t DurationSeconds() const { return static_cast<std::uint32_t>(durationMs_ / 1000); }
    // The same with its fraction: a clip shorter than a second still has a duration.
    std::uint64_t DurationMs() const { return durationMs_; }
    // The engine's own messages since its newest progress line, the last few of them: where it
    // says why it failed. Statistics and the description of the streams are left out.
    std::string LastMessages() const;

    // "00:01:21.32" or "81.32" in whole seconds; empty for "N/A" or text without a number.
    static std::optional<std::uint32_t> ParseSeconds(std::string_view text);
    // The same in milliseconds.
    static std::optional<std::uint64_t> ParseMilliseconds(std::string_view text);
    // Leading spaces, an optional sign and decimal digits; no digits read as 0.
    static std::int64_t ParseInteger(std::string_view text);

private:
    void TakeLine(std::string_view line);
    void TakeDuration(std::string_view line);
    void TakeMessage(std::string_view line);

    std::uint64_t durationMs_ = 0;
    bool pastInput_ = false; // the output section has begun: no duration is read there
    std::deque<std::string> messages_;
    std::string pending_;
    std::string newest_;
};

} // namespace brelox
