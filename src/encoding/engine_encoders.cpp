/*
 * Finds out which encoders an engine offers and checks split command lines against them before a
 * run. CEngineEncoders::For starts the engine once with -encoders, and ReadListing collects its
 * output under a time limit. ParseEncoderNames turns that output into a set, which is kept per
 * engine path. CheckEngineCanEncode and MissingEncoder scan the arguments for codec options whose
 * value is absent from the set. CheckEngineCanEncode also rejects H.263 picture sizes.
 */
#include "encoding/engine_encoders.h"

#include "encoding/argument_quoting.h"
#include "encoding/command_line.h"
#include "encoding/process_runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

namespace brelox {
namespace {

// Lines are skipped up to and including the first one whose first word starts with these dashes.
constexpr std::string_view kListStart = "------";
// An encoder named otherwise than its format ends its line so ("libx264 ... (codec h264)"), and
// the engine takes the format's name for it as well.
constexpr std::string_view kCodecNote = "(codec ";
// Options that name the encoder of one kind of stream, or of every stream.
constexpr std::string_view kCodecOptions[] = {"-vcodec",  "-acodec",  "-scodec", "-c",
                                              "-codec",   "-c:v",     "-c:a",    "-c:s",
                                              "-codec:v", "-codec:a", "-codec:s"};
constexpr std::string_view kCopy = "copy";
// H.263 knows only these picture sizes; FFmpeg refuses any other after it has made the file.
constexpr std::string_view kH263Encoder = "h263";
constexpr std::string_view kH263Sizes[] = {"128x96", "176x144", "352x288", "704x576", "1408x1152",
                                           "sqcif",  "qcif",    "cif",     "4cif",    "16cif"};
// Bounds the whole listing read, so an engine that never finishes does not hold the caller
// indefinitely.
constexpr auto kListingTimeLimit = std::chrono::seconds(20);
constexpr int kReadWaitMs = 200;

bool IsOneOf(std::string_view text, const auto& candidates) {
    return std::find(std::begin(candidates), std::end(candidates), text) != std::end(candidates);
}

std::string ValueOf(const std::vector<std::string>& arguments, std::string_view option) {
    std::string value;
    // Starts at 1 because index 0 is the engine itself. Stops before the last argument, which has
    // no value after it.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) {
            value = arguments[i + 1]; // the last one given counts, as for FFmpeg
        }
    }
    return value;
}

std::string H263SizeProblem(const std::vector<std::string>& arguments) {
    const std::string size = ValueOf(arguments, "-s");
    std::string lower = size;
    // The engine reads "176X144" as well, and the picture formats by their names.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // When no -s is given there is nothing to check. "176X144" lowers to "176x144" and passes.
    // "320x240" yields the message, naming the size as it was written.
    if (size.empty() || IsOneOf(std::string_view(lower), kH263Sizes)) {
        return {};
    }
    return "H.263 takes only the picture sizes 128x96, 176x144, 352x288, 704x576 and "
           "1408x1152, not " +
           size;
}

// Reads the engine's whole answer; false when it did not come whole and with exit status 0.
bool ReadListing(CProcessRunner& runner, CWakeEvent* wake, std::string& listing) {
    const auto deadline = std::chrono::steady_clock::now() + kListingTimeLimit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        const long waiting = runner.BytesAvailable();
        // A negative count is taken as the end of output. The engine then has up to 200 ms to
        // exit, and only a known, unsignalled exit with code 0 counts as a whole listing.
        if (waiting < 0) {
            const auto exit =
                runner.WaitExit(kReadWaitMs) == 1 ? runner.Exit() : CProcessRunner::ExitState{};
            return exit.known && !exit.signalled && exit.code == 0;
        }
        if (waiting == 0) {
            // A raised wake event abandons the partial listing, so that a stop request is not held
            // up by this read.
            if (runner.WaitForOutput(kReadWaitMs, wake) == CProcessRunner::WaitResult::Woken) {
                return false;
            }
            continue;
        }
        const long got = runner.ReadOutput(buffer, sizeof buffer);
        // A failed or empty read while bytes were reported waiting ends the attempt.
        if (got <= 0) {
            return false;
        }
        listing.append(buffer, static_cast<std::size_t>(got));
    }
    // Reached when the deadline passes while the engine still has output or has not closed its
    // output.
    return false;
}

} // namespace

// Example: after the dashes, the line " V....D libx264  H.264 ... (codec h264)" gives capabilities
// "V....D" and name "libx264". The text between the last "(codec " and the last ')' adds "h264" as
// well. A line with a single word adds nothing.
std::set<std::string> ParseEncoderNames(std::string_view listing) {
    std::set<std::string> names;
    std::istringstream lines{std::string(listing)};
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string capabilities, name;
        words >> capabilities >> name;
        if (!inList) {
            // inList turns true only at the separator line, and that line itself adds no name.
            inList = capabilities.starts_with(kListStart);
        } else if (!name.empty()) {
            names.insert(name);
            const auto note = line.rfind(kCodecNote);
            const auto close = line.rfind(')');
            if (note != std::string::npos && close != std::string::npos && close > note) {
                const auto start = note + kCodecNote.size();
                names.insert(line.substr(start, close - start));
            }
        }
    }
    return names;
}

// With an empty set, any codec option other than copy yields a problem. A non-empty answer
// therefore means at least one encoder is named.
bool NamesEncoders(const std::vector<std::string>& arguments) {
    return !CheckEngineCanEncode(arguments, {}).empty();
}

std::string MissingEncoder(const std::vector<std::string>& arguments,
                           const std::set<std::string>& encoders) {
    // Unlike CheckEngineCanEncode, this ignores picture sizes and reports only the name. It
    // returns the first missing encoder in argument order.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& encoder = arguments[i + 1];
        if (IsOneOf(std::string_view(arguments[i]), kCodecOptions) && encoder != kCopy &&
            !encoders.contains(encoder)) {
            return encoder;
        }
    }
    return {};
}

// A throwaway task with placeholder paths and engine name lets the real command-line code decide
// which encoders the profile needs. The placeholders hold no codec option, so they are never
// reported.
std::string MissingEncoderFor(const std::string& profileName, const AdvancedOptions& options,
                              const std::set<std::string>& encoders) {
    Task task;
    task.sourcePath = "input";
    task.outputPath = "output";
    task.targetFormat = profileName;
    task.advanced = options;
    BuildCommandLineWithEngine(task, "engine");
    return MissingEncoder(SplitCommandLine(task.commandLine), encoders);
}

std::string CheckEngineCanEncode(const std::vector<std::string>& arguments,
                                 const std::set<std::string>& encoders) {
    std::string problem;
    // Stops at the first problem. An h263 encoder triggers the size check against the last -s
    // given.
    for (std::size_t i = 1; i + 1 < arguments.size() && problem.empty(); ++i) {
        if (!IsOneOf(std::string_view(arguments[i]), kCodecOptions)) {
            continue;
        }
        const std::string& encoder = arguments[i + 1];
        if (encoder != kCopy && !encoders.contains(encoder)) {
            problem = "the engine has no encoder \"" + encoder + "\"";
        } else if (encoder == kH263Encoder) {
            problem = H263SizeProblem(arguments);
        }
    }
    return problem;
}

// A different engine path discards what is known before asking again. A failure therefore leaves
// known_ false, and the next call retries.
const std::set<std::string>* CEngineEncoders::For(const std::string& enginePath, CWakeEvent* wake) {
    if (known_ && enginePath == enginePath_) {
        return &names_;
    }
    known_ = false;
    CProcessRunner runner;
    // Its complaints come along rather than reach the program's own terminal; a stray line
    // only adds a name nobody asks for.
    runner.flags = CProcessRunner::RUN_STDOUT_PIPE | CProcessRunner::RUN_STDERR_PIPE;
    std::string listing;
    // -hide_banner keeps the version banner out of the listing, so only the encoder table follows.
    const std::string line = QuoteArgument(enginePath) + " -hide_banner -encoders";
    // A nonzero result from Launch means the engine did not start.
    if (runner.Launch(line) != 0 || !ReadListing(runner, wake, listing)) {
        return nullptr;
    }
    names_ = ParseEncoderNames(listing);
    enginePath_ = enginePath;
    known_ = true;
    return &names_;
}

} // namespace brelox
