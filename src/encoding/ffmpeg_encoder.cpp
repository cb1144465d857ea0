#include "encoding/ffmpeg_encoder.h"

#include "encoding/argument_quoting.h"

namespace brelox {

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
