#include "encoding/video_encoder.h"

#include "encoding/argument_quoting.h"

#include <algorithm>
#include <cstring>

namespace brelox {
namespace {

constexpr std::size_t kChunkBytes = 511;
// A poll returns after this long even if the chunk is not full, or nothing came at all: a quiet
// encoder may be working hard, and only its exit ends the run.
constexpr std::int64_t kLongestPollMs = 2000;
constexpr int kOutputWaitMs = 500;

std::string DescribeExit(const CProcessRunner::ExitState& exit) {
    if (!exit.known) {
        return "the engine ended, but its exit status could not be read";
    }
    if (exit.signalled) {
        const std::string name = SignalName(exit.code);
        return "the engine was ended by signal " + std::to_string(exit.code) +
               (!name.empty() ? " (" + name + ")" : std::string());
    }
    return "the engine ended with exit status " + std::to_string(exit.code);
}

} // namespace

CVideoEncoder::CVideoEncoder(CClock* clock) : clock_(clock != nullptr ? clock : &defaultClock_) {}

CVideoEncoder::~CVideoEncoder() = default;

int CVideoEncoder::Prepare(bool inputPipe) {
    runner_ = std::make_unique<CProcessRunner>();
    if (captureFlags & CAPTURE_STDOUT) {
        runner_->flags |= CProcessRunner::RUN_STDOUT_PIPE;
    }
    if (captureFlags & CAPTURE_STDERR) {
        runner_->flags |= CProcessRunner::RUN_STDERR_PIPE;
    }
    if (inputPipe) {
        runner_->flags |= CProcessRunner::RUN_STDIN_PIPE;
    }
    wake_.Consume(); // a wake-up meant for an earlier run
    ended_ = false;
    startFailure_.clear();
    exit_ = {};
    return 0;
}

int CVideoEncoder::Start(const std::string& commandLine) {
    if (!runner_) {
        return -1;
    }
    if (runner_->Launch(commandLine) != 0) {
        const auto arguments = SplitCommandLine(commandLine);
        RefuseRun("the engine could not be started: " +
                  (arguments.empty() ? std::string("no command line") : arguments.front()));
        return -1;
    }
    return 0;
}

void CVideoEncoder::RefuseRun(std::string reason) {
    startFailure_ = std::move(reason);
}

bool CVideoEncoder::RunSucceeded() const {
    return ended_ && startFailure_.empty() && exit_.known && !exit_.signalled && exit_.code == 0;
}

std::string CVideoEncoder::RunFailureReason() const {
    if (!startFailure_.empty()) {
        return startFailure_;
    }
    if (!ended_ || RunSucceeded()) {
        return {};
    }
    // A killed engine did not get to say anything about it: its last words are from before.
    const std::string said = exit_.signalled ? std::string() : LastMessages();
    return said.empty() ? DescribeExit(exit_) : said + '\n' + DescribeExit(exit_);
}

int CVideoEncoder::EndOfOutput() {
    if (!startFailure_.empty()) {
        ended_ = true;
        return -1;
    }
    // A child closes its output as it exits; one that stays after that is asked again next poll.
    if (runner_->WaitExit(static_cast<int>(kLongestPollMs)) == 0) {
        return static_cast<int>(percent);
    }
    exit_ = runner_->Exit();
    ended_ = true;
    return -1;
}

int CVideoEncoder::Poll() {
    if (!runner_ || ended_) {
        return -1;
    }
    const auto pipes = CProcessRunner::RUN_STDOUT_PIPE | CProcessRunner::RUN_STDERR_PIPE;
    if ((runner_->flags & pipes) == 0) {
        return EndOfOutput();
    }

    const std::int64_t start = clock_->NowMs();
    char buffer[kChunkBytes + 1];
    std::size_t count = 0;
    bool broken = false;
    while (count < kChunkBytes && clock_->NowMs() - start < kLongestPollMs) {
        const long waiting = runner_->BytesAvailable();
        if (waiting < 0) {
            broken = true;
            break;
        }
        if (waiting > 0) {
            const auto wanted =
                std::min<std::size_t>(static_cast<std::size_t>(waiting), kChunkBytes - count);
            const long got = runner_->ReadOutput(buffer + count, wanted);
            if (got <= 0) {
                broken = true;
                break;
            }
            count += static_cast<std::size_t>(got);
            continue;
        }
        // Returns as soon as output arrives, the tool ends, or a stop request wakes us.
        if (runner_->WaitForOutput(kOutputWaitMs, &wake_) == CProcessRunner::WaitResult::Woken) {
            break;
        }
    }
    buffer[count] = '\0';
    if (count > 0) {
        OnOutput(buffer, count);
    }
    // The last chunk of a run usually carries its final position: report it now and let the
    // next poll, which finds the pipe broken at once, report the end.
    if (broken && count == 0) {
        return EndOfOutput();
    }
    return static_cast<int>(percent);
}

int CVideoEncoder::Finish() {
    if (runner_) {
        runner_->Close();
        runner_.reset();
    }
    ResetRun();
    return 0;
}

const char* CVideoEncoder::GetArg(int index) const {
    if (index < 1 || index > argCount_) {
        return nullptr;
    }
    return args_[static_cast<std::size_t>(index - 1)].c_str();
}

void CVideoEncoder::ResetRun() {
    timeSeconds = 0;
    frameCount = 0;
    percent = 0;
    sizeKB = 0;
    bitrateKbps = 0;
}

} // namespace brelox
