/*
 * Fetches one HTTP reply whole into memory. HttpFetch opens a session for the call, copies the
 * request into a transfer request and hands ReplyBuffer in as the receiver. The buffer gathers the
 * body up to maxReplyBytes and polls the cancel flag. A transfer error, an oversized body or one
 * shorter than its Content-Length gives nothing; otherwise the status and body come back, whatever
 * the status.
 */
#include "net/http_fetch.h"

namespace brelox {
namespace {

// Keeps the whole reply in memory, up to its limit.
class ReplyBuffer : public IHttpReceiver {
public:
    // A null `cancelled` means the fetch is never cancelled.
    ReplyBuffer(std::size_t limit, const std::atomic<bool>* cancelled)
        : limit_(limit), cancelled_(cancelled) {}

    // Every head is accepted, so error statuses still deliver their body.
    bool OnHead(const HttpReplyHead&) override { return true; }

    bool OnBody(const char* data, std::size_t size) override {
        // A block that would pass the limit is refused whole: with limit 10 and 8 bytes held, a
        // 3-byte block sets tooLong_ and stops the transfer.
        if (body_.size() + size > limit_) {
            tooLong_ = true;
            return false;
        }
        body_.append(data, size);
        return true;
    }

    bool Cancelled() override { return cancelled_ != nullptr && *cancelled_; }

    bool TooLong() const { return tooLong_; }
    // Moves the body out, so it is to be called once.
    std::string TakeBody() { return std::move(body_); }

private:
    std::string body_;
    std::size_t limit_;
    const std::atomic<bool>* cancelled_;
    bool tooLong_ = false;
};

} // namespace

std::optional<HttpReply> HttpFetch(const HttpSessionOptions& options, const HttpRequest& request) {
    CHttpSession session(options);
    if (!session.Usable()) {
        return std::nullopt;
    }
    HttpTransferRequest transfer;
    transfer.url = request.url;
    transfer.method = request.post ? HttpMethod::Post : HttpMethod::Get;
    transfer.postBody = request.postBody;
    transfer.postContentType = request.postContentType;
    // Quick cancelling is asked for only when a flag can request it.
    transfer.quickCancel = request.cancelled != nullptr;
    ReplyBuffer buffer(request.maxReplyBytes, request.cancelled);
    const HttpTransferResult result = session.Transfer(transfer, buffer);
    if (result.error != HttpTransferError::None || buffer.TooLong()) {
        return std::nullopt;
    }
    // A reply cut short is no reply.
    std::string body = buffer.TakeBody();
    // A negative length means none was announced, and the body is then taken as it came.
    if (result.head.contentLength >= 0 &&
        body.size() < static_cast<std::uint64_t>(result.head.contentLength)) {
        return std::nullopt;
    }
    return HttpReply{result.head.status, std::move(body)};
}

} // namespace brelox
