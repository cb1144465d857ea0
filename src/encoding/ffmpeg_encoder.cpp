#include "encoding/ffmpeg_encoder.h"

namespace brelox {

void Cffmpeg::OnOutput(const char* text, std::size_t length) {
    const auto progress = parser_.Feed(std::string_view(text, length));
    durationSeconds = parser_.DurationSeconds();
    if (durationSeconds == 0) {
        percent = 0;
        return;
    }
    if (!progress) {
        return;
    }
    frameCount = progress->frame.value_or(frameCount);
    sizeKB = progress->sizeKB.value_or(sizeKB);
    bitrateKbps = progress->bitrateKbps.value_or(bitrateKbps);
    if (!progress->timeSeconds) {
        percent = 0; // "time=N/A": the position is not known
        return;
    }
    timeSeconds = *progress->timeSeconds;
    // A position past the duration is not trusted as progress. Multiplying first keeps whole
    // percentages exact (29 s of 100 is 29, not 28.99998), so truncation does not lose one.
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
