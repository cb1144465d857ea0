#include "encoding/video_encoder.h"

#include <algorithm>

namespace brelox {
namespace {

constexpr std::size_t kChunkBytes = 511;
// While the tool prints, a poll returns after this long even if the chunk is not full.
constexpr std::int64_t kPrintingPollMs = 2000;
// A tool silent for this long after showing progress is taken for ended.
constexpr std::int64_t kSilenceLimitMs = 30000;
constexpr int kOutputWaitMs = 500;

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
    return 0;
}

int CVideoEncoder::Start(const std::string& commandLine) {
    return runner_ ? runner_->Launch(commandLine) : -1;
}

int CVideoEncoder::Poll() {
    if (!runner_) {
        return -1;
    }
    const auto pipes = CProcessRunner::RUN_STDOUT_PIPE | CProcessRunner::RUN_STDERR_PIPE;
    if ((runner_->flags & pipes) == 0) {
        return runner_->WaitExit(static_cast<int>(kPrintingPollMs)) != 0 ? -1 : 0;
    }

    const std::int64_t start = clock_->NowMs();
    char buffer[kChunkBytes + 1];
    std::size_t count = 0;
    bool failed = false;
    bool broken = false;
    while (count < kChunkBytes) {
        const long waiting = runner_->BytesAvailable();
        if (waiting < 0) {
            failed = broken = true;
            break;
        }
        if (waiting > 0) {
            const auto wanted =
                std::min<std::size_t>(static_cast<std::size_t>(waiting), kChunkBytes - count);
            const long got = runner_->ReadOutput(buffer + count, wanted);
            if (got <= 0) {
                failed = broken = true;
                break;
            }
            count += static_cast<std::size_t>(got);
            if (clock_->NowMs() - start >= kPrintingPollMs) {
                break;
            }
            continue;
        }
        if (clock_->NowMs() - start > kSilenceLimitMs) {
            failed = percent > 0;
            break;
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
    if (failed && !(broken && count > 0)) {
        return -1;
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
