#pragma once

#include "encoding/engine_encoders.h"
#include "encoding/ffmpeg_progress_parser.h"
#include "encoding/video_encoder.h"

#include <memory>

namespace brelox {

// Understands FFmpeg's output: the duration from "Duration: ", the position from "time=".
class Cffmpeg : public CVideoEncoder {
public:
    using CVideoEncoder::CVideoEncoder;

    const char* GetName() const override { return "FFMPEG"; }
    const char* GetVersion() const override { return "1.0"; }
    // Refuses, without starting FFmpeg, a command line that names an encoder this FFmpeg lacks.
    int Start(const std::string& commandLine) override;
    void OnOutput(const char* text, std::size_t length) override;
    bool KnowsDuration() const override { return parser_.DurationMs() > 0; }

    std::uint32_t durationSeconds = 0;

protected:
    void ResetRun() override;
    std::string LastMessages() const override;

private:
    CFfmpegProgressParser parser_;
    CEngineEncoders encoders_;
};

// A plain sentence for the engine's refusals that users meet with the copying and audio formats,
// put before what the engine said; empty when `messages` hold none of them.
std::string ExplainEngineRefusal(const std::string& messages);

inline constexpr int ENCODER_FFMPEG = 1;

// Kind 1 makes an FFmpeg encoder capturing both output streams; any other kind makes nothing.
std::unique_ptr<CEncoder> CreateEncoder(int kind, CClock* clock = nullptr);

} // namespace brelox
