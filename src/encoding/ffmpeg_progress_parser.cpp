#include "encoding/ffmpeg_progress_parser.h"

#include <algorithm>
#include <limits>

namespace brelox {
namespace {

constexpr std::string_view kDurationKey = "Duration: ";
constexpr std::string_view kTimeKey = "time=";
constexpr std::string_view kOutputHeading = "Output #";
constexpr std::size_t kKeptMessages = 3;
constexpr std::size_t kMaxMessageLength = 300;
// Lines that describe the run rather than report on it: the banner, the sections, the summary.
constexpr std::string_view kDescriptionStarts[] = {
    "Input #", "Output #", "Stream mapping:", "Press [q]", "ffmpeg version", "video:", "audio:"};
// A line without an end is kept for the next chunk; beyond this it cannot be one we look for.
constexpr std::size_t kMaxPendingLine = 64 * 1024;

std::string_view SkipSpaces(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::size_t CountDigits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        ++n;
    }
    return n;
}

std::int32_t ToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The text right after the first occurrence of `key` in `line`, if it is there.
std::optional<std::string_view> After(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(at + key.size());
}

std::optional<std::int32_t> IntegerAfter(std::string_view line, std::string_view key) {
    const auto value = After(line, key);
    if (!value) {
        return std::nullopt;
    }
    return ToInt32(CFfmpegProgressParser::ParseInteger(*value));
}

} // namespace

std::int64_t CFfmpegProgressParser::ParseInteger(std::string_view text) {
    text = SkipSpaces(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    std::int64_t value = 0;
    for (std::size_t i = 0, n = CountDigits(text); i < n; ++i) {
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    }
    return negative ? -value : value;
}

std::optional<std::uint32_t> CFfmpegProgressParser::ParseSeconds(std::string_view text) {
    const auto ms = ParseMilliseconds(text);
    if (!ms) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*ms / 1000, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::uint64_t> CFfmpegProgressParser::ParseMilliseconds(std::string_view text) {
    text = SkipSpaces(text);
    // A position before the start (FFmpeg prints "-00:00:00.02" at first) is no progress.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) {
        text.remove_prefix(1);
    }
    if (CountDigits(text) == 0) {
        return std::nullopt; // "N/A"
    }
    // Either plain seconds ("81.32") or hours:minutes:seconds ("00:01:21.32").
    std::int64_t total = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t digits = CountDigits(text);
        total = total * 60 + ParseInteger(text.substr(0, digits));
        text.remove_prefix(digits);
        if (text.empty() || text[0] != ':') {
            break;
        }
        text.remove_prefix(1);
    }
    std::int64_t fraction = 0;
    if (!text.empty() && text[0] == '.') {
        const std::string_view digits =
            text.substr(1, std::min<std::size_t>(CountDigits(text.substr(1)), 3));
        fraction = ParseInteger(digits);
        for (std::size_t i = digits.size(); i < 3; ++i) {
            fraction *= 10;
        }
    }
    if (negative) {
        return 0;
    }
    return static_cast<std::uint64_t>(total) * 1000 + static_cast<std::uint64_t>(fraction);
}

std::string CFfmpegProgressParser::LastMessages() const {
    std::string text;
    for (const auto& message : messages_) {
        if (!text.empty()) {
            text += '\n';
        }
        text += message;
    }
    return text;
}

void CFfmpegProgressParser::Reset() {
    durationMs_ = 0;
    pastInput_ = false;
    messages_.clear();
    pending_.clear();
}

std::optional<CFfmpegProgressParser::Progress> CFfmpegProgressParser::Feed(std::string_view chunk) {
    newest_.clear();
    // Carriage returns end progress lines and line feeds end all others, the final progress line
    // included: both end a line here.
    std::size_t start = 0;
    for (auto end = chunk.find_first_of("\r\n"); end != std::string_view::npos;
         end = chunk.find_first_of("\r\n", start)) {
        if (pending_.empty()) {
            TakeLine(chunk.substr(start, end - start));
        } else {
            pending_.append(chunk.substr(start, end - start));
            TakeLine(pending_);
            pending_.clear();
        }
        start = end + 1;
    }
    pending_.append(chunk.substr(start));
    if (pending_.size() > kMaxPendingLine) {
        pending_.erase(0, pending_.size() - kMaxPendingLine);
    }
    if (newest_.empty()) {
        return std::nullopt;
    }
    Progress progress;
    progress.frame = IntegerAfter(newest_, "frame=");
    progress.sizeKB = IntegerAfter(newest_, "size=");
    progress.bitrateKbps = IntegerAfter(newest_, "bitrate=");
    progress.timeMs = ParseMilliseconds(After(newest_, kTimeKey).value_or(""));
    if (progress.timeMs) {
        progress.timeSeconds = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            *progress.timeMs / 1000, std::numeric_limits<std::uint32_t>::max()));
    }
    return progress;
}

void CFfmpegProgressParser::TakeLine(std::string_view line) {
    if (line.find(kTimeKey) != std::string_view::npos) {
        newest_.assign(line);
        messages_.clear(); // what came before the newest progress did not end the run
        return;
    }
    TakeDuration(line);
    TakeMessage(line);
}

// Only FFmpeg's own indented line counts: the input's name, which FFmpeg echoes, may hold
// "Duration: " too, and so may an error message that quotes it.
void CFfmpegProgressParser::TakeDuration(std::string_view line) {
    if (line.starts_with(kOutputHeading)) {
        pastInput_ = true;
    }
    if (durationMs_ != 0 || pastInput_ || line.empty() || line[0] != ' ' ||
        !SkipSpaces(line).starts_with(kDurationKey)) {
        return;
    }
    durationMs_ = ParseMilliseconds(SkipSpaces(line).substr(kDurationKey.size())).value_or(0);
}

void CFfmpegProgressParser::TakeMessage(std::string_view line) {
    // Indented lines describe the streams, their metadata and the build.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') {
        return;
    }
    for (const std::string_view start : kDescriptionStarts) {
        if (line.starts_with(start)) {
            return;
        }
    }
    messages_.emplace_back(line.substr(0, kMaxMessageLength));
    if (messages_.size() > kKeptMessages) {
        messages_.pop_front();
    }
}

} // namespace brelox
