#include "net/http_download.h"

#include "net/http_address.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Larger reads than libcurl's 16 KB default mean fewer callbacks and writes per gigabyte.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kProxyAuthRequired = 407;
constexpr long kUnauthorized = 401;
constexpr long kFirstErrorStatus = 400;
constexpr std::string_view kStatusLineStart = "HTTP/";
constexpr const char* kProxyRefusal = "the proxy refused the user name and password";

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

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

class LocalFile {
public:
    ~LocalFile() { Close(); }

    bool Open(const std::string& path) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        error_ = fd_ < 0 ? errno : 0;
        return fd_ >= 0;
    }

    // A file that could not be written whole is of no use to anyone; a device (/dev/full) is
    // not ours to remove.
    void Discard() {
        struct stat info {};
        const bool regular = fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
        Close();
        if (regular) {
            ::unlink(path_.c_str());
        }
    }

    int LastError() const { return error_; }
    const std::string& Path() const { return path_; }

    bool Write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error_ = written < 0 ? errno : ENOSPC;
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
        if (!closed) {
            error_ = errno;
        }
        fd_ = -1;
        return closed;
    }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// One run of libcurl over an open session, with the bookkeeping its callbacks share.
class Transfer {
public:
    Transfer(const CHttpSession& session, LocalFile& file, IDownloadListener& listener)
        : session_(session), handle_(session.Handle()), file_(file), listener_(listener) {}

    DownloadResult Run(const std::string& url) {
        SetTransferOptions(url);
        start_ = Clock::now();
        const CURLcode code = curl_easy_perform(handle_);
        // However it ended, the figures show what came.
        if (bodyStarted_ && (received_ != reportedReceived_ || !reportedOnce_)) {
            Report(Clock::now());
        }
        return Settle(code);
    }

private:
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        return static_cast<Transfer*>(self)->AcceptBody(data, size) ? size : 0;
    }

    static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->KeepGoing() ? 0 : 1;
    }

    // Keeps the newest status line: that of the final reply, after redirects and the proxy.
    static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* self) {
        const std::string_view line(data, size);
        if (line.starts_with(kStatusLineStart)) {
            auto& statusLine = static_cast<Transfer*>(self)->statusLine_;
            statusLine.assign(line.substr(0, line.find_first_of("\r\n")));
        }
        return size;
    }

    void SetTransferOptions(const std::string& url) {
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTick);
        curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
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
        if (Info(CURLINFO_RESPONSE_CODE) >= kFirstErrorStatus) {
            return false; // an error page is no video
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

    DownloadResult Settle(CURLcode code) {
        if (stopped_) {
            return {DownloadOutcome::Stopped, {}};
        }
        if (fileFailed_) {
            return FileFailed("cannot write " + file_.Path());
        }
        if (RefusedAfterTransfer()) {
            return {DownloadOutcome::ProxyRefused, RefusalText()};
        }
        if (Info(CURLINFO_RESPONSE_CODE) >= kFirstErrorStatus) {
            return {DownloadOutcome::HttpError, "the server answered " + StatusText()};
        }
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
            return {DownloadOutcome::NotHttp,
                    "the address cannot be fetched over HTTP: " + ErrorText(code)};
        }
        if (code != CURLE_OK) {
            return {DownloadOutcome::NetworkFailure, ErrorText(code)};
        }
        return Complete();
    }

    DownloadResult Complete() {
        if (!file_.Close()) {
            return FileFailed("cannot write " + file_.Path());
        }
        if (!bodyStarted_) {
            TakeLength();
        }
        if (!reportedOnce_) {
            Report(Clock::now()); // an empty file still tells its figures once
        }
        return {DownloadOutcome::Completed, {}};
    }

    DownloadResult FileFailed(const std::string& what) {
        const int error = file_.LastError();
        file_.Discard();
        return {DownloadOutcome::LocalFileError, SystemError(what, error)};
    }

    std::string RefusalText() const {
        if (Info(CURLINFO_RESPONSE_CODE) == kUnauthorized) {
            // Some proxies (tinyproxy) refuse with 401 rather than 407.
            return std::string(kProxyRefusal) + " (" + StatusText() + ")";
        }
        return kProxyRefusal;
    }

    // "404 Not Found", from the status line when it has a text.
    std::string StatusText() const {
        const auto code = std::to_string(Info(CURLINFO_RESPONSE_CODE));
        const auto at = statusLine_.find(' ' + code);
        return at == std::string::npos ? "HTTP " + code : "HTTP " + statusLine_.substr(at + 1);
    }

    std::string ErrorText(CURLcode code) const {
        return errorText_[0] != '\0' ? std::string(errorText_) : curl_easy_strerror(code);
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
    std::string statusLine_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

} // namespace

DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            const std::string& path, IDownloadListener& listener) {
    LocalFile file;
    if (!file.Open(path)) {
        return {DownloadOutcome::LocalFileError,
                SystemError("cannot create " + path, file.LastError())};
    }
    CHttpSession session(options);
    if (session.Handle() == nullptr) {
        return {DownloadOutcome::NetworkFailure, session.Problem()};
    }
    return Transfer(session, file, listener).Run(EscapeUrl(url));
}

} // namespace brelox
