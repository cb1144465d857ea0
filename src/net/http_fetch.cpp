#include "net/http_fetch.h"

#include <curl/curl.h>

namespace brelox {
namespace {

struct ReplyBuffer {
    std::string body;
    std::size_t limit = 0;
    bool tooLong = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto& reply = *static_cast<ReplyBuffer*>(context);
    const std::size_t bytes = size * count;
    if (reply.body.size() + bytes > reply.limit) {
        reply.tooLong = true;
        return 0; // ends the transfer with a write error
    }
    reply.body.append(data, bytes);
    return bytes;
}

int CheckCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(context)->load() ? 1 : 0;
}

} // namespace

std::optional<HttpReply> HttpFetch(const HttpSessionOptions& options, const HttpRequest& request) {
    CHttpSession session(options);
    CURL* handle = session.Handle();
    if (handle == nullptr) {
        return std::nullopt;
    }
    ReplyBuffer buffer;
    buffer.limit = request.maxReplyBytes;
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
    if (request.cancelled != nullptr) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancelled);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, request.cancelled);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    curl_slist* headers = nullptr;
    if (request.post) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.postBody.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + request.postContentType).c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode result = curl_easy_perform(handle);
    curl_slist_free_all(headers);
    if (result != CURLE_OK || buffer.tooLong) {
        return std::nullopt;
    }
    HttpReply reply;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(buffer.body);
    return reply;
}

} // namespace brelox
