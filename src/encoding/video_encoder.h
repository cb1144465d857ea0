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
    bool RunSucceeded() const override;
    std::string RunFailureReason() const override;

    std::int32_t captureFlags = 0;

protected:
    // Per-run values go back to zero when a run finishes.
    virtual void ResetRun();
    // What the encoder said last before it failed; empty when it said nothing useful.
    virtual std::string LastMessages() const { return {}; }
    // Ends a run without starting the encoder, for a reason found before the start.
    void RefuseRun(std::string reason);

    CWakeEvent& Wake() { return wake_; }

private:
    // The pipe is broken: the run is over once the child has exited.
    int EndOfOutput();

    CClock defaultClock_;
    CClock* clock_;
    std::array<std::string, 3> args_;
    int argCount_ = 0;
    bool ended_ = false;
    std::string startFailure_;
    CProcessRunner::ExitState exit_;
};

} // namespace brelox
