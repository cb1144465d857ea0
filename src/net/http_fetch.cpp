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

// How long a cancellable request waits for its sockets before it looks at its flag again.
constexpr int kCancelCheckMs = 100;

CURLcode FinishedResult(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_RECV_ERROR;
}

// Runs the transfer in short slices and gives up as soon as `cancelled` is set, whatever it is
// waiting for; libcurl's progress callback is only asked about once a second while nothing moves.
CURLcode PerformCancellable(CURL* handle, const std::atomic<bool>& cancelled) {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    curl_multi_add_handle(multi, handle);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!cancelled) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            result = FinishedResult(multi);
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kCancelCheckMs, nullptr);
    }
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return result;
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
        // Letting go of the handle would otherwise wait for a name lookup that is still running
        // on libcurl's resolver thread, as long as the system's resolver takes to give up.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    }

    curl_slist* headers = nullptr;
    if (request.post) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.postBody.c_str());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.postBody.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + request.postContentType).c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode result = request.cancelled != nullptr
                                ? PerformCancellable(handle, *request.cancelled)
                                : curl_easy_perform(handle);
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
