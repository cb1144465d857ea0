#pragma once

#include "encoding/clock.h"
#include "encoding/encoder.h"

#include <array>

namespace brelox {

// Drives an external console encoder through a CProcessRunner and reads its output in chunks.
class CVideoEncoder : public CEncoder {
public:
    static constexpr std::int32_t CAPTURE_STDOUT = 2;
    static constexpr std::int32_t CAPTURE_STDERR = 4;

    // The encoder's time limits are measured on `clock` (the real one unless a test gives its own).
    explicit CVideoEncoder(CClock* clock = nullptr);
    ~CVideoEncoder() override;

    int Poll() override;
    int Prepare(bool inputPipe) override;
    int Start(const std::string& commandLine) override;
    int Finish() override;
    int GetArgCount() const override { return argCount_; }
    const char* GetArg(int index) const override;
    void OnOutput(const char*, std::size_t) override {}

    std::int32_t captureFlags = 0;

protected:
    // Per-run values go back to zero when a run finishes.
    virtual void ResetRun();

private:
    CClock defaultClock_;
    CClock* clock_;
    std::array<std::string, 3> args_;
    int argCount_ = 0;
};

} // namespace brelox
