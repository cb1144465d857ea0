#include "encoding/ffmpeg_encoder.h"

#include "encoding/argument_quoting.h"

namespace brelox {
namespace {

constexpr std::string_view kNoTag = "Could not find tag for codec ";
constexpr std::string_view kNoStream = "does not contain any stream";

} // namespace

std::string ExplainEngineRefusal(const std::string& messages) {
    if (const auto tag = messages.find(kNoTag); tag != std::string::npos) {
        const auto start = tag + kNoTag.size();
        const std::string codec = messages.substr(start, messages.find(' ', start) - start);
        return "the new container cannot hold the input's " + codec +
               " stream as it is; choose a format that converts it";
    }
    if (messages.find(kNoStream) != std::string::npos) {
        return "the input has nothing this format keeps (an audio format needs sound)";
    }
    return {};
}

std::string Cffmpeg::LastMessages() const {
    const std::string said = parser_.LastMessages();
    const std::string plainly = ExplainEngineRefusal(said);
    return plainly.empty() ? said : plainly + '\n' + said;
}

int Cffmpeg::Start(const std::string& commandLine) {
    const std::vector<std::string> arguments = SplitCommandLine(commandLine);
    // Only a command line that names encoders needs the engine's list of them.
    if (NamesEncoders(arguments)) {
        if (const auto* names = encoders_.For(arguments.front(), &Wake())) {
            std::string problem = CheckEngineCanEncode(arguments, *names);
            if (!problem.empty()) {
                RefuseRun(std::move(problem));
                return -1;
            }
        }
    }
    return CVideoEncoder::Start(commandLine);
}

void Cffmpeg::OnOutput(const char* text, std::size_t length) {
    const auto progress = parser_.Feed(std::string_view(text, length));
    durationSeconds = parser_.DurationSeconds();
    if (progress) {
        frameCount = progress->frame.value_or(frameCount);
        sizeKB = progress->sizeKB.value_or(sizeKB);
        bitrateKbps = progress->bitrateKbps.value_or(bitrateKbps);
        timeSeconds = progress->timeSeconds.value_or(timeSeconds);
    }
    const std::uint64_t durationMs = parser_.DurationMs();
    if (durationMs == 0) {
        percent = 0;
        return;
    }
    if (!progress) {
        return;
    }
    if (!progress->timeMs) {
        percent = 0; // "time=N/A": the position is not known
        return;
    }
    // A position past the duration is not trusted as progress. Whole seconds, as the bar always
    // counted them, unless the whole clip is shorter than one. Multiplying first keeps whole
    // percentages exact (29 s of 100 is 29, not 28.99998), so truncation does not lose one.
    if (durationSeconds == 0) {
        percent = *progress->timeMs > durationMs
                      ? 0.0f
                      : static_cast<float>(*progress->timeMs * 100.0 / durationMs);
        return;
    }
    percent = timeSeconds > durationSeconds
                  ? 0.0f
                  : static_cast<float>(timeSeconds * 100.0 / durationSeconds);
}

void Cffmpeg::ResetRun() {
    CVideoEncoder::ResetRun();
    durationSeconds = 0;
    parser_.Reset();
}

std::unique_ptr<CEncoder> CreateEncoder(int kind, CClock* clock) {
    if (kind != ENCODER_FFMPEG) {
        return nullptr;
    }
    auto encoder = std::make_unique<Cffmpeg>(clock);
    encoder->captureFlags = CVideoEncoder::CAPTURE_STDOUT | CVideoEncoder::CAPTURE_STDERR;
    return encoder;
}

} // namespace brelox
