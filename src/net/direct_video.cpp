/*
 * Asks a web address whether it serves a media file directly. CheckDirectVideo sends a HEAD
 * request through one CHttpSession. If the server refuses HEAD, it falls back to a GET of the
 * first byte, then judges the reply head with IsMediaReply. HeadOnly ends each transfer at the
 * reply head, and Ask tells that deliberate stop apart from a real failure.
 */
#include "net/direct_video.h"

#include "net/http_address.h"
#include "net/http_reply_fields.h"

#include <algorithm>
#include <cctype>

namespace brelox {
namespace {

// The GET fallback asks for byte 0 alone, so a server that honours ranges sends at most one byte
// of body.
constexpr const char* kFirstByteOnly = "Range: bytes=0-0";
constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::array<std::string_view, 2> kMediaTypes{"application/ogg", "application/mp4"};
constexpr std::array<std::string_view, 2> kMediaTypeFamilies{"video/", "audio/"};

bool IsSuccess(long status) {
    return status >= 200 && status < 300;
}

// What servers answer a HEAD they do not take.
bool RefusesHead(long status) {
    return status == 403 || status == 405 || status == 501;
}

// The extension of the last segment of the address's path, in lower case.
std::string PathExtension(const std::string& address) {
    const auto mark = address.find("://");
    if (mark == std::string::npos) {
        return {};
    }
    const auto pathStart = address.find_first_of("/?#", mark + 3);
    if (pathStart == std::string::npos || address[pathStart] != '/') {
        return {};
    }
    const std::string path =
        address.substr(pathStart, address.find_first_of("?#", pathStart) - pathStart);
    // A segment with no dot gives "", and so does one ending in a dot.
    const std::string segment = path.substr(path.rfind('/') + 1);
    const auto dot = segment.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = segment.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool HasMediaExtension(const std::string& address) {
    const std::string extension = PathExtension(address);
    return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) !=
           kMediaExtensions.end();
}

// Wants the head of the final reply only: the first body byte ends the transfer.
class HeadOnly : public IHttpReceiver {
public:
    explicit HeadOnly(const std::atomic<bool>* cancelled) : cancelled_(cancelled) {}

    // Declining the head ends the transfer. declined_ lets Ask count the Aborted result that
    // follows as an answer.
    bool OnHead(const HttpReplyHead&) override {
        declined_ = true;
        return false;
    }
    bool OnBody(const char*, std::size_t) override {
        declined_ = true;
        return false;
    }
    bool Cancelled() override { return cancelled_ != nullptr && *cancelled_; }
    bool Declined() const { return declined_; }

private:
    const std::atomic<bool>* cancelled_;
    bool declined_ = false;
};

// The head of the final reply; nothing when no reply came, or the check was cancelled.
std::optional<HttpReplyHead> Ask(CHttpSession& session, const std::string& url, HttpMethod method,
                                 const std::atomic<bool>* cancelled) {
    HttpTransferRequest request;
    request.url = url;
    request.method = method;
    if (method == HttpMethod::Get) {
        request.headers.push_back(kFirstByteOnly);
    }
    request.quickCancel = cancelled != nullptr;
    HeadOnly receiver(cancelled);
    const HttpTransferResult result = session.Transfer(request, receiver);
    // Any other error, a cancel, or a head without a status gives nothing.
    const bool answered = result.error == HttpTransferError::None ||
                          (result.error == HttpTransferError::Aborted && receiver.Declined());
    if (!answered || receiver.Cancelled() || result.head.status == 0) {
        return std::nullopt;
    }
    return result.head;
}

} // namespace

// Only 2xx statuses count. Types under video/ or audio/, or listed in kMediaTypes, count as they
// are. application/octet-stream counts only when the requested or the final address ends in an
// extension from kMediaExtensions.
bool IsMediaReply(const HttpReplyHead& head, const std::string& requested) {
    if (!IsSuccess(head.status)) {
        return false;
    }
    const std::string type = MediaType(head.Field("Content-Type"));
    const auto startsType = [&type](std::string_view family) { return type.starts_with(family); };
    if (std::any_of(kMediaTypeFamilies.begin(), kMediaTypeFamilies.end(), startsType) ||
        std::find(kMediaTypes.begin(), kMediaTypes.end(), type) != kMediaTypes.end()) {
        return true;
    }
    return type == kOctetStream && (HasMediaExtension(requested) || HasMediaExtension(head.url));
}

std::optional<DirectVideo> CheckDirectVideo(const HttpSessionOptions& options,
                                            const std::string& address,
                                            const std::atomic<bool>* cancelled) {
    CHttpSession session(options);
    if (!session.Usable()) {
        return std::nullopt;
    }
    // Both requests and the extension check use the escaped address.
    const std::string url = EscapeUrl(address);
    std::optional<HttpReplyHead> head = Ask(session, url, HttpMethod::Head, cancelled);
    // Only 403, 405 and 501 lead to the second try. A HEAD that failed outright or was cancelled
    // is not retried.
    if (head && RefusesHead(head->status)) {
        head = Ask(session, url, HttpMethod::Get, cancelled);
    }
    if (!head || !IsMediaReply(*head, url)) {
        return std::nullopt;
    }
    // Uses the reply's final address when it has one, and the escaped address otherwise. The file
    // name comes from the Content-Disposition field.
    return DirectVideo{head->url.empty() ? url : head->url,
                       DispositionFileName(head->Field("Content-Disposition"))};
}

} // namespace brelox
