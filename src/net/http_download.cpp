#include "net/http_download.h"

#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Larger reads than libcurl's 16 KB default mean fewer callbacks and writes per gigabyte.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kProxyAuthRequired = 407;
constexpr long kUnauthorized = 401;

__extension__ typedef unsigned __int128 WideCount;

std::uint64_t Percent(std::uint64_t received, std::uint64_t lengthPlusOne) {
    // received * 100 leaves 64 bits long before the sizes themselves do.
    const WideCount percent = static_cast<WideCount>(received) * 100 / lengthPlusOne;
    const auto limit = std::numeric_limits<std::uint64_t>::max();
    return percent > limit ? limit : static_cast<std::uint64_t>(percent);
}

DownloadProgress MakeProgress(std::uint64_t received, std::uint64_t lengthPlusOne,
                              Clock::duration elapsed) {
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // The first second counts as one, so the speed never divides by zero.
    const auto seconds = static_cast<std::uint64_t>(wholeSeconds) + 1;
    return {received, lengthPlusOne, Percent(received, lengthPlusOne), received / seconds / 1024};
}

bool IsRefusal(long status) {
    return status == kProxyAuthRequired || status == kUnauthorized;
}

class LocalFile {
public:
    ~LocalFile() { Close(); }

    bool Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }

    bool Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    // Some file systems report a failed write only here.
    bool Close() {
        if (fd_ < 0) {
            return true;
        }
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_ = -1;
};

// One run of libcurl over an open session, with the bookkeeping its callbacks share.
class Transfer {
public:
    Transfer(const CHttpSession& session, LocalFile& file, IDownloadListener& listener)
        : session_(session), handle_(session.Handle()), file_(file), listener_(listener) {}

    DownloadOutcome Run(const std::string& url) {
        SetTransferOptions(url);
        start_ = Clock::now();
        const CURLcode code = curl_easy_perform(handle_);
        return Settle(code);
    }

private:
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        return static_cast<Transfer*>(self)->AcceptBody(data, size) ? size : 0;
    }

    static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->KeepGoing() ? 0 : 1;
    }

    void SetTransferOptions(const std::string& url) {
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTick);
        curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    }

    bool AcceptBody(const char* data, std::size_t size) {
        if (!bodyStarted_ && !StartBody()) {
            return false;
        }
        if (!file_.Write(data, size)) {
            fileFailed_ = true;
            return false;
        }
        received_ += size;
        return KeepGoing();
    }

    // Runs at the first byte of the final reply, after redirects and proxy authentication.
    bool StartBody() {
        if (session_.Options().sendCredentials && IsRefusal(Info(CURLINFO_RESPONSE_CODE))) {
            refused_ = true;
            return false;
        }
        TakeLength();
        bodyStarted_ = true;
        return true;
    }

    void TakeLength() {
        curl_off_t length = -1;
        curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        lengthPlusOne_ = length >= 0 ? static_cast<std::uint64_t>(length) + 1 : 1;
    }

    bool KeepGoing() {
        if (listener_.StopRequested()) {
            stopped_ = true;
            return false;
        }
        ReportIfDue();
        return true;
    }

    void ReportIfDue() {
        const auto now = Clock::now();
        const bool fresh = bodyStarted_ && received_ != reportedReceived_;
        if (fresh && (!reportedOnce_ || now - lastReport_ >= kProgressInterval)) {
            Report(now);
        }
    }

    void Report(Clock::time_point now) {
        listener_.OnProgress(MakeProgress(received_, lengthPlusOne_, now - start_));
        lastReport_ = now;
        reportedReceived_ = received_;
        reportedOnce_ = true;
    }

    long Info(CURLINFO what) const {
        long value = 0;
        curl_easy_getinfo(handle_, what, &value);
        return value;
    }

    bool RefusedAfterTransfer() const {
        // An empty refusal never reaches the body callback; a refused CONNECT shows only here.
        return session_.Options().sendCredentials &&
               (refused_ || IsRefusal(Info(CURLINFO_RESPONSE_CODE)) ||
                Info(CURLINFO_HTTP_CONNECTCODE) == kProxyAuthRequired);
    }

    DownloadOutcome Settle(CURLcode code) {
        if (stopped_) {
            return DownloadOutcome::Stopped;
        }
        if (fileFailed_) {
            return DownloadOutcome::LocalFileError;
        }
        if (RefusedAfterTransfer()) {
            return DownloadOutcome::ProxyRefused;
        }
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
            return DownloadOutcome::NotHttp;
        }
        if (code != CURLE_OK) {
            return DownloadOutcome::NetworkFailure;
        }
        return Complete();
    }

    DownloadOutcome Complete() {
        if (!file_.Close()) {
            return DownloadOutcome::LocalFileError;
        }
        if (!bodyStarted_) {
            TakeLength();
        }
        Report(Clock::now());
        return DownloadOutcome::Completed;
    }

    const CHttpSession& session_;
    CURL* handle_;
    LocalFile& file_;
    IDownloadListener& listener_;
    Clock::time_point start_;
    Clock::time_point lastReport_;
    std::uint64_t received_ = 0;
    std::uint64_t reportedReceived_ = 0;
    std::uint64_t lengthPlusOne_ = 1;
    bool bodyStarted_ = false;
    bool reportedOnce_ = false;
    bool stopped_ = false;
    bool fileFailed_ = false;
    bool refused_ = false;
};

} // namespace

DownloadOutcome DownloadFile(const HttpSessionOptions& options, const std::string& url,
                             const std::string& path, IDownloadListener& listener) {
    LocalFile file;
    if (!file.Open(path)) {
        return DownloadOutcome::LocalFileError;
    }
    CHttpSession session(options);
    if (session.Handle() == nullptr) {
        return DownloadOutcome::NetworkFailure;
    }
    return Transfer(session, file, listener).Run(url);
}

} // namespace brelox
