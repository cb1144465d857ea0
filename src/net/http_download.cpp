#include "net/http_download.h"

#include "net/http_address.h"
#include "net/http_reply_fields.h"

#include <chrono>
#include <limits>

namespace brelox {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr long kProxyAuthRequired = 407;
constexpr long kUnauthorized = 401;
constexpr long kFirstSuccessStatus = 200;
constexpr long kFirstRedirectStatus = 300;
constexpr long kFirstClientErrorStatus = 400;
constexpr long kFirstServerErrorStatus = 500;
constexpr long kRequestTimeout = 408;
constexpr long kTooManyRequests = 429;
constexpr long kPartialContent = 206;
constexpr long kRangeNotSatisfiable = 416;
constexpr const char* kProxyRefusal = "the proxy refused the user name and password";

std::uint64_t Percent(std::uint64_t received, std::uint64_t lengthPlusOne) {
    const std::uint64_t whole = received / lengthPlusOne;
    const std::uint64_t rest = received % lengthPlusOne;
    // rest * 100 / lengthPlusOne (rest is the smaller) by adding rest a hundred times modulo
    // lengthPlusOne: no product can leave 64 bits, on any system.
    std::uint64_t part = 0;
    std::uint64_t remainder = 0;
    for (int i = 0; i < 100; ++i) {
        if (remainder >= lengthPlusOne - rest) {
            remainder -= lengthPlusOne - rest;
            ++part;
        } else {
            remainder += rest;
        }
    }
    const auto limit = std::numeric_limits<std::uint64_t>::max();
    return whole > (limit - part) / 100 ? limit : whole * 100 + part;
}

DownloadProgress MakeProgress(std::uint64_t received, std::uint64_t fetched,
                              std::uint64_t lengthPlusOne, Clock::duration elapsed) {
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // The first second counts as one, so the speed never divides by zero.
    const auto seconds = static_cast<std::uint64_t>(wholeSeconds) + 1;
    return {received, lengthPlusOne, Percent(received, lengthPlusOne), fetched / seconds / 1024};
}

bool IsSuccess(long status) {
    return status >= kFirstSuccessStatus && status < kFirstRedirectStatus;
}

// A reply that the same request will get again: a redirect left unfollowed, a 300, and the
// client errors other than a time-out and a request to slow down.
bool IsLasting(long status) {
    if (status == kRequestTimeout || status == kTooManyRequests) {
        return false;
    }
    return status >= kFirstRedirectStatus && status < kFirstServerErrorStatus;
}

bool IsRefusal(long status) {
    return status == kProxyAuthRequired || status == kUnauthorized;
}

std::uint64_t LengthPlusOne(const HttpReplyHead& head) {
    return head.contentLength >= 0 ? static_cast<std::uint64_t>(head.contentLength) + 1 : 1;
}

std::string RangeFrom(std::uint64_t offset) {
    return "Range: bytes=" + std::to_string(offset) + "-";
}

std::string IfRange(const DownloadValidator& validator) {
    return "If-Range: " +
           (validator.entityTag.empty() ? validator.lastModified : validator.entityTag);
}

// A field that the stored validator names must be the same in the reply, when the reply has it.
bool SameFile(const DownloadValidator& stored, const HttpReplyHead& head) {
    const std::string tag = head.Field("ETag");
    const std::string modified = head.Field("Last-Modified");
    return (stored.entityTag.empty() || tag.empty() || tag == stored.entityTag) &&
           (stored.lastModified.empty() || modified.empty() || modified == stored.lastModified);
}

// One download over an open session: the body goes to the file, the figures to the listener,
// and the outcome is settled from what the transfer and the reply said.
class DownloadRun : public IHttpReceiver {
public:
    DownloadRun(CHttpSession& session, CLocalFile& file, IDownloadListener& listener,
                const DownloadResume& resume)
        : session_(session), file_(file), listener_(listener), resume_(resume),
          resuming_(resume.offset > 0 && !resume.validator.Empty()),
          validator_(resuming_ ? resume.validator : DownloadValidator{}) {}

    DownloadResult Run(const std::string& url) {
        start_ = Clock::now();
        HttpTransferResult result = Transfer(url);
        if (restart_ && !stopped_) {
            // The rest of this file is not to be had: the whole file, from its first byte.
            restart_ = false;
            resuming_ = false;
            if (!EmptyFile()) {
                return Finish(FileFailed("cannot write " + file_.Path()));
            }
            result = Transfer(url);
        }
        // However it ended, the figures show what came.
        if (bodyStarted_ && (received_ != reportedReceived_ || !reportedOnce_)) {
            Report(Clock::now());
        }
        return Finish(Settle(result));
    }

    // Runs before the first byte of the final reply, after redirects and proxy authentication.
    bool OnHead(const HttpReplyHead& head) override {
        headTaken_ = true;
        if (session_.Options().proxy.CredentialsInUse() && IsRefusal(head.status)) {
            refused_ = true;
            return false;
        }
        if (resuming_ && (head.status == kPartialContent || head.status == kRangeNotSatisfiable)) {
            return TakeRange(head);
        }
        if (!IsSuccess(head.status)) {
            return false; // an error page or a redirect's own page is no video
        }
        if (resuming_ && !EmptyFile()) {
            fileFailed_ = true;
            return false;
        }
        resuming_ = false;
        validator_ = ValidatorOf(head);
        lengthPlusOne_ = LengthPlusOne(head);
        bodyStarted_ = true;
        return true;
    }

    bool OnBody(const char* data, std::size_t size) override {
        if (!file_.Write(data, size)) {
            fileFailed_ = true;
            return false;
        }
        received_ += size;
        return KeepGoing();
    }

    bool Cancelled() override { return !KeepGoing(); }

private:
    HttpTransferResult Transfer(const std::string& url) {
        HttpTransferRequest request;
        request.url = url;
        // A stop must not wait for a name lookup or a connection that takes its time.
        request.quickCancel = true;
        if (resuming_) {
            request.headers = {RangeFrom(resume_.offset), IfRange(resume_.validator)};
        }
        headTaken_ = false;
        HttpTransferResult result = session_.Transfer(request, *this);
        // A reply without a body never reached OnHead.
        if (!headTaken_ && result.error == HttpTransferError::None && !stopped_) {
            OnHead(result.head);
        }
        return result;
    }

    // A range reply to a request for the rest: appended when it is the rest of the same file,
    // otherwise the file starts again.
    bool TakeRange(const HttpReplyHead& head) {
        const auto range = ParseContentRange(head.Field("Content-Range"));
        const bool continues = head.status == kPartialContent && range &&
                               range->first == resume_.offset && SameFile(resume_.validator, head);
        if (!continues) {
            restart_ = true;
            return false;
        }
        appendedFrom_ = resume_.offset;
        received_ = resume_.offset;
        lengthPlusOne_ = range->completeLength.value_or(range->last + 1) + 1;
        bodyStarted_ = true;
        return true;
    }

    bool EmptyFile() {
        validator_ = {};
        return file_.Truncate();
    }

    DownloadResult Finish(DownloadResult result) const {
        result.validator = validator_;
        result.resumedFrom = appendedFrom_;
        return result;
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
        listener_.OnProgress(
            MakeProgress(received_, received_ - appendedFrom_, lengthPlusOne_, now - start_));
        lastReport_ = now;
        reportedReceived_ = received_;
        reportedOnce_ = true;
    }

    bool Refused(const HttpTransferResult& result) const {
        // An empty refusal never reaches OnHead; a refused tunnel (HTTPS) shows only here, with
        // the same two statuses as a refused request.
        return session_.Options().proxy.CredentialsInUse() &&
               (refused_ || IsRefusal(result.head.status) || IsRefusal(result.proxyConnectStatus));
    }

    DownloadResult Settle(const HttpTransferResult& result) {
        if (stopped_) {
            return {DownloadOutcome::Stopped, {}};
        }
        if (fileFailed_) {
            return FileFailed("cannot write " + file_.Path());
        }
        if (Refused(result)) {
            return {DownloadOutcome::ProxyRefused, RefusalText(result.head)};
        }
        // The reply's status tells what went wrong unless the transfer failed on its own (no
        // reply at all, a redirect too many or to another scheme).
        const bool transferFailed = result.error == HttpTransferError::Network ||
                                    result.error == HttpTransferError::NotHttp;
        if (result.head.status != 0 && !IsSuccess(result.head.status) && !transferFailed) {
            return {IsLasting(result.head.status) ? DownloadOutcome::HttpRefused
                                                  : DownloadOutcome::HttpError,
                    "the server answered " + StatusText(result.head)};
        }
        switch (result.error) {
        case HttpTransferError::None:
            return Complete(result.head);
        case HttpTransferError::NotHttp:
            return {DownloadOutcome::NotHttp,
                    "the address cannot be fetched over HTTP: " + result.errorText};
        case HttpTransferError::Aborted:
        case HttpTransferError::Network:
            break;
        }
        return {DownloadOutcome::NetworkFailure, result.errorText};
    }

    DownloadResult Complete(const HttpReplyHead& head) {
        if (!bodyStarted_) {
            lengthPlusOne_ = LengthPlusOne(head);
        }
        // A connection closed before the announced end is a broken transfer, whatever the
        // library made of it.
        const std::uint64_t fetched = received_ - appendedFrom_;
        if (head.contentLength >= 0 && fetched < static_cast<std::uint64_t>(head.contentLength)) {
            return {DownloadOutcome::NetworkFailure,
                    "the connection closed after " + std::to_string(fetched) + " of " +
                        std::to_string(head.contentLength) + " bytes"};
        }
        if (!file_.Close()) {
            return FileFailed("cannot write " + file_.Path());
        }
        if (!reportedOnce_) {
            Report(Clock::now()); // an empty file still tells its figures once
        }
        return {DownloadOutcome::Completed, {}};
    }

    DownloadResult FileFailed(const std::string& what) {
        const std::string why = file_.LastErrorText();
        file_.Discard();
        return {DownloadOutcome::LocalFileError, what + ": " + why};
    }

    static std::string RefusalText(const HttpReplyHead& head) {
        if (head.status == kUnauthorized) {
            // Some proxies (tinyproxy) refuse with 401 rather than 407.
            return std::string(kProxyRefusal) + " (" + StatusText(head) + ")";
        }
        return kProxyRefusal;
    }

    // "404 Not Found", from the status line when it has a text.
    static std::string StatusText(const HttpReplyHead& head) {
        const auto code = std::to_string(head.status);
        const auto at = head.statusLine.find(' ' + code);
        return at == std::string::npos ? "HTTP " + code : "HTTP " + head.statusLine.substr(at + 1);
    }

    CHttpSession& session_;
    CLocalFile& file_;
    IDownloadListener& listener_;
    const DownloadResume resume_;
    // Until a reply settles it: whether the request asks for the rest of the file.
    bool resuming_;
    DownloadValidator validator_;
    // Where this attempt's bytes start in the file.
    std::uint64_t appendedFrom_ = 0;
    bool restart_ = false;
    bool headTaken_ = false;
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

DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            CLocalFile& file, IDownloadListener& listener,
                            const DownloadResume& resume) {
    CHttpSession session(options);
    if (!session.Usable()) {
        DownloadResult result(DownloadOutcome::NetworkFailure, session.Problem());
        result.validator = resume.validator; // the file is as it was
        return result;
    }
    return DownloadRun(session, file, listener, resume).Run(EscapeUrl(url));
}

DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            const std::string& path, IDownloadListener& listener) {
    CLocalFile file;
    if (!file.Create(path)) {
        return {DownloadOutcome::LocalFileError,
                "cannot create " + path + ": " + file.LastErrorText()};
    }
    return DownloadFile(options, url, file, listener);
}

} // namespace brelox
