#pragma once

#include "encoding/process_runner.h"
#include "encoding/wake_event.h"
#include "model/engine_log.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brelox {

// Runs an external encoder for one task at a time and turns what it prints into a percentage.
// Used by one thread; only Interrupt may be called from another.
class CEncoder {
public:
    virtual ~CEncoder();

    virtual const char* GetName() const = 0;
    virtual const char* GetVersion() const { return nullptr; }
    // The percentage reached, or a negative value once the run has ended.
    virtual int Poll() { return -1; }
    // false suspends the child, true resumes it; false when there is no child.
    virtual bool SetRunning(bool run);
    virtual void PauseFor(int milliseconds);
    virtual int Prepare(bool inputPipe) = 0;
    virtual int Start(const std::string& commandLine) = 0;
    virtual int Finish() = 0;
    virtual int GetArgCount() const = 0;
    virtual const char* GetArg(int index) const = 0;
    virtual void OnOutput(const char* text, std::size_t length) = 0;

    // Once Poll has reported the end of a run (and before Finish): true only when the encoder
    // exited by itself with status 0. Otherwise RunFailureReason says why, as text for the user.
    virtual bool RunSucceeded() const { return false; }
    virtual std::string RunFailureReason() const { return {}; }
    // False while the run's length is not known, so that the percentage says nothing;
    // timeSeconds still tells how far it has come.
    virtual bool KnowsDuration() const { return true; }

    // Where the engine's output of the following runs is kept, besides being parsed; nullptr
    // keeps none. The encoder neither clears nor reads it.
    void SetLog(std::shared_ptr<CEngineLog> log) { log_ = std::move(log); }

    // Ends the current or next wait of Poll or PauseFor early (thread-safe), so that a stop
    // request is seen at once even while the encoder prints nothing.
    void Interrupt() { wake_.Raise(); }

    std::uint32_t timeSeconds = 0;
    std::int32_t frameCount = 0;
    float percent = 0;
    std::int32_t sizeKB = 0;
    std::int32_t bitrateKbps = 0;

protected:
    std::unique_ptr<CProcessRunner> runner_;
    CWakeEvent wake_;
    std::shared_ptr<CEngineLog> log_;
};

} // namespace brelox
