#include "net/http_address.h"
#include "net/http_session.h"

#include <curl/curl.h>
#include <mutex>
#include <string_view>

namespace brelox {

namespace {

constexpr const char* kAllowedProtocols = "http,https";
// Below one byte per second over the stall time counts as no byte at all.
constexpr long kStallSpeedLimit = 1;
// Larger reads than libcurl's 16 KB default mean fewer callbacks and writes per gigabyte.
constexpr long kReceiveBufferSize = 256 * 1024;
// How long a quickly cancellable request waits for its sockets before it asks again.
constexpr int kCancelCheckMs = 100;
constexpr std::string_view kStatusLineStart = "HTTP/";

// libcurl's global set-up is not thread-safe and must happen before any handle exists; sessions
// are made on worker and lookup threads alike.
void InitializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyConnectionOptions(CURL* handle, const HttpSessionOptions& options) {
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    // Transfers run on threads other than the main one; signals would hit any of them.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kStallSpeedLimit);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stallTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
}

// libcurl (7.88) decodes %XX in the proxy's user name and password, as in CURLOPT_PROXYUSERPWD;
// escaping every '%' makes the decoding give back exactly what the user stored.
std::string EscapePercent(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c == '%' ? std::string_view("%25") : std::string_view(&c, 1);
    }
    return escaped;
}

void ApplyProxyOptions(CURL* handle, const HttpSessionOptions& options,
                       const std::string& proxyUrl) {
    // The empty text makes libcurl go direct even when http_proxy, HTTPS_PROXY or ALL_PROXY are
    // set; the empty bypass list likewise keeps no_proxy from routing around the named proxy.
    const ProxySettings& proxy = options.proxy;
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.useProxy ? proxyUrl.c_str() : "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    if (proxy.CredentialsInUse()) {
        // Apart from the address: a user name or password inside it would be read as a URL's.
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, EscapePercent(proxy.proxyUser).c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, EscapePercent(proxy.proxyPassword).c_str());
        // Answering a challenge takes a second connection, for which libcurl decodes the
        // already decoded text once more ("%2541" would reach the proxy as "A"): with a '%' in
        // them, Basic is sent at once and no challenge is waited for.
        const bool holdsPercent = proxy.proxyUser.find('%') != std::string::npos ||
                                  proxy.proxyPassword.find('%') != std::string::npos;
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH,
                         static_cast<unsigned long>(holdsPercent ? CURLAUTH_BASIC : CURLAUTH_ANY));
    }
}

CURLcode FinishedResult(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_RECV_ERROR;
}

// Runs the transfer in short slices and asks `cancelled` between them, whatever it is waiting
// for; libcurl's progress callback is only asked about once a second while nothing moves.
template <typename Cancelled>
CURLcode PerformCancellable(CURL* handle, const Cancelled& cancelled) {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    curl_multi_add_handle(multi, handle);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!cancelled()) {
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

// One run of libcurl over the session's handle, with the bookkeeping its callbacks share.
class CurlTransfer {
public:
    CurlTransfer(CURL* handle, IHttpReceiver& receiver) : handle_(handle), receiver_(receiver) {}

    HttpTransferResult Run(const HttpTransferRequest& request) {
        SetOptions(request);
        const CURLcode code =
            request.quickCancel ? PerformCancellable(handle_, [this] { return declined_ || Ask(); })
                                : curl_easy_perform(handle_);
        // The handle must not keep pointing at the list once it is freed.
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers_);
        headers_ = nullptr;
        HttpTransferResult result;
        result.head = Head();
        result.proxyConnectStatus = Info(CURLINFO_HTTP_CONNECTCODE);
        result.error = ErrorOf(code);
        if (code != CURLE_OK) {
            result.errorText = errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(code);
        }
        return result;
    }

private:
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) {
        return static_cast<CurlTransfer*>(self)->AcceptBody(data, size) ? size : 0;
    }

    static int OnTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<CurlTransfer*>(self)->Ask() ? 1 : 0;
    }

    // Keeps the newest status line and the fields after it: those of the final reply, after
    // redirects, the proxy's tunnel and its authentication.
    static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* self) {
        auto& transfer = *static_cast<CurlTransfer*>(self);
        const std::string_view line(data, size);
        if (line.starts_with(kStatusLineStart)) {
            transfer.statusLine_.assign(line.substr(0, line.find_first_of("\r\n")));
            transfer.fields_.fields.clear();
        } else {
            AddHeaderLine(transfer.fields_, line);
        }
        return size;
    }

    void SetOptions(const HttpTransferRequest& request) {
        curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnTick);
        curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
        curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText_);
        if (request.quickCancel) {
            // Letting go of the handle would otherwise wait for a name lookup that is still
            // running on libcurl's resolver thread, as long as the system's resolver takes.
            curl_easy_setopt(handle_, CURLOPT_QUICK_EXIT, 1L);
        }
        // Every option of the method is set anew: a session may carry more than one request.
        curl_easy_setopt(handle_, CURLOPT_NOBODY, request.method == HttpMethod::Head ? 1L : 0L);
        if (request.method == HttpMethod::Post) {
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, request.postBody.c_str());
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.postBody.size()));
            headers_ =
                curl_slist_append(headers_, ("Content-Type: " + request.postContentType).c_str());
        } else if (request.method == HttpMethod::Get) {
            curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
        }
        for (const std::string& header : request.headers) {
            headers_ = curl_slist_append(headers_, header.c_str());
        }
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    }

    bool AcceptBody(const char* data, std::size_t size) {
        if (!headGiven_) {
            headGiven_ = true;
            // The first byte of the final reply: redirects and proxy authentication are behind.
            if (!receiver_.OnHead(Head())) {
                declined_ = true;
                return false;
            }
        }
        if (!receiver_.OnBody(data, size)) {
            declined_ = true;
            return false;
        }
        return true;
    }

    bool Ask() {
        if (receiver_.Cancelled()) {
            declined_ = true;
        }
        return declined_;
    }

    HttpReplyHead Head() const {
        HttpReplyHead head;
        head.status = Info(CURLINFO_RESPONSE_CODE);
        head.statusLine = statusLine_;
        curl_off_t length = -1;
        curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        head.contentLength = length;
        head.fields = fields_.fields;
        const char* url = nullptr;
        curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &url);
        head.url = url != nullptr ? url : "";
        return head;
    }

    long Info(CURLINFO what) const {
        long value = 0;
        curl_easy_getinfo(handle_, what, &value);
        return value;
    }

    HttpTransferError ErrorOf(CURLcode code) const {
        if (code == CURLE_OK) {
            return HttpTransferError::None;
        }
        if (declined_) {
            return HttpTransferError::Aborted;
        }
        if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
            return HttpTransferError::NotHttp;
        }
        return HttpTransferError::Network;
    }

    CURL* handle_;
    IHttpReceiver& receiver_;
    curl_slist* headers_ = nullptr;
    bool headGiven_ = false;
    bool declined_ = false;
    std::string statusLine_;
    // Only its fields are used.
    HttpReplyHead fields_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

} // namespace

struct CHttpSession::Impl {
    CURL* handle = nullptr;
    ~Impl() { curl_easy_cleanup(handle); }
};

CHttpSession::CHttpSession(const HttpSessionOptions& options) : options_(options) {
    ProxyAddress proxy;
    if (options_.proxy.useProxy) {
        proxy = ParseProxyAddress(options_.proxy.proxyAddress);
        if (proxy.url.empty()) {
            problem_ = proxy.problem;
            return;
        }
    }
    InitializeCurlOnce();
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        problem_ = "the HTTP library could not be set up";
        return;
    }
    impl_ = std::make_unique<Impl>();
    impl_->handle = handle;
    ApplyConnectionOptions(handle, options_);
    ApplyProxyOptions(handle, options_, proxy.url);
}

CHttpSession::~CHttpSession() = default;

HttpTransferResult CHttpSession::Transfer(const HttpTransferRequest& request,
                                          IHttpReceiver& receiver) {
    return CurlTransfer(impl_->handle, receiver).Run(request);
}

} // namespace brelox
