#include "model/wide_text_win32.h"
#include "net/http_address.h"
#include "net/http_session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>
#include <wininet.h>

namespace brelox {

namespace {

constexpr DWORD_PTR kContext = 1;
// Keeps loopback addresses going through the named proxy: WinINet would otherwise go around it
// for them, and no other host is ever left out.
constexpr const wchar_t* kNoBypass = L"<-loopback>";
constexpr DWORD kReadBlock = 64 * 1024;
// How often a blocked call looks whether its receiver has given up.
constexpr auto kCancelCheck = std::chrono::milliseconds(100);
// What wine's WinINet reports for a receive time-out instead of ERROR_INTERNET_TIMEOUT.
constexpr DWORD kSocketTimedOut = 10060;
// What a refusal's page may hold before credentials are sent again on the same request.
constexpr DWORD kDrainLimit = 256 * 1024;
constexpr DWORD kRequestFlags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_RELOAD |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string WinInetMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"wininet.dll"), error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    const std::string number = "WinINet error " + std::to_string(error);
    return message.empty() ? number : Utf8FromWide(message) + " (" + number + ")";
}

void SetNumber(HINTERNET handle, DWORD option, DWORD value) {
    InternetSetOptionW(handle, option, &value, sizeof value);
}

void SetText(HINTERNET handle, DWORD option, const std::wstring& text) {
    // The length counts the terminating zero.
    InternetSetOptionW(handle, option, const_cast<wchar_t*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

DWORD Milliseconds(std::chrono::seconds seconds) {
    return static_cast<DWORD>(std::chrono::milliseconds(seconds).count());
}

// A header of the reply as text; empty when it is absent.
std::wstring QueryText(HINTERNET request, DWORD what) {
    DWORD size = 0;
    HttpQueryInfoW(request, what, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return {};
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, what, text.data(), &size, nullptr)) {
        return {};
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

long QueryStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
        return 0;
    }
    return static_cast<long>(status);
}

// The number as text: the numeric query stops at 32 bits, files do not.
std::int64_t QueryContentLength(HINTERNET request) {
    const std::string text = Utf8FromWide(QueryText(request, HTTP_QUERY_CONTENT_LENGTH));
    std::int64_t length = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size() && length >= 0 ? length : -1;
}

// Every field of the reply, from its raw head.
void QueryFields(HINTERNET request, HttpReplyHead& head) {
    const std::string raw = Utf8FromWide(QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF));
    for (std::size_t start = 0; start < raw.size();) {
        const auto end = std::min(raw.find("\r\n", start), raw.size());
        AddHeaderLine(head, std::string_view(raw).substr(start, end - start));
        start = end + 2;
    }
}

const wchar_t* Verb(HttpMethod method) {
    switch (method) {
    case HttpMethod::Post:
        return L"POST";
    case HttpMethod::Head:
        return L"HEAD";
    case HttpMethod::Get:
        break;
    }
    return L"GET";
}

HttpReplyHead QueryHead(HINTERNET request, const std::string& url) {
    HttpReplyHead head;
    head.url = url;
    head.status = QueryStatus(request);
    head.statusLine = Utf8FromWide(QueryText(request, HTTP_QUERY_VERSION)) + ' ' +
                      std::to_string(head.status) + ' ' +
                      Utf8FromWide(QueryText(request, HTTP_QUERY_STATUS_TEXT));
    head.contentLength = QueryContentLength(request);
    QueryFields(request, head);
    return head;
}

// The blocking WinINet calls run on a thread of their own, so that the transfer's own thread
// keeps asking its receiver and can close the request under a call that waits for the network:
// that makes the call return at once.
class CallThread {
public:
    CallThread() : thread_([this] { Serve(); }) {}

    ~CallThread() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Runs `call` there and waits for it, asking `cancelled` meanwhile; once that says yes,
    // `interrupt` runs here and the wait goes on until the call has returned. False when
    // cancelled.
    bool Run(const std::function<void()>& call, const std::function<bool()>& cancelled,
             const std::function<void()>& interrupt) {
        std::unique_lock lock(mutex_);
        call_ = &call;
        done_ = false;
        changed_.notify_all();
        bool gaveUp = false;
        while (!changed_.wait_for(lock, kCancelCheck, [this] { return done_; })) {
            if (gaveUp) {
                continue;
            }
            lock.unlock();
            gaveUp = cancelled();
            if (gaveUp) {
                interrupt();
            }
            lock.lock();
        }
        return !gaveUp;
    }

private:
    void Serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return quit_ || call_ != nullptr; });
            if (quit_) {
                return;
            }
            const std::function<void()>* call = call_;
            lock.unlock();
            (*call)();
            lock.lock();
            call_ = nullptr;
            done_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* call_ = nullptr;
    bool done_ = false;
    bool quit_ = false;
    std::thread thread_; // last: it starts once everything above exists
};

// The session's handle and what every request on it needs.
struct WinInetSession {
    HINTERNET internet = nullptr;
    std::wstring proxyUser;
    std::wstring proxyPassword;
    bool sendCredentials = false;
    std::chrono::seconds connectTimeout{0};
    std::chrono::seconds stallTimeout{0};
    CallThread calls;

    WinInetSession() = default;
    WinInetSession(const WinInetSession&) = delete;
    WinInetSession& operator=(const WinInetSession&) = delete;

    ~WinInetSession() {
        if (internet != nullptr) {
            InternetCloseHandle(internet);
        }
    }
};

// One request over the session, hop by hop through the redirects, with the handles of the hop
// under way. Only the thread that runs the transfer opens and closes handles.
class WinInetTransfer {
public:
    WinInetTransfer(WinInetSession& session, IHttpReceiver& receiver)
        : session_(session), receiver_(receiver) {}

    ~WinInetTransfer() { CloseHop(); }

    HttpTransferResult Run(const HttpTransferRequest& request) {
        std::string url = request.url;
        HttpMethod method = request.method;
        for (int hop = 0;; ++hop) {
            if (!OpenHop(url, method, request)) {
                return result_;
            }
            if (!IsRedirect(result_.head.status)) {
                break;
            }
            const std::string target = RedirectTarget(url);
            if (target.empty()) {
                break; // a redirect without a place to go is the final reply
            }
            if (hop == kMaxRedirects) {
                Fail(HttpTransferError::Network,
                     "more than " + std::to_string(kMaxRedirects) + " redirects");
                return result_;
            }
            // As browsers do: only 307 and 308 repeat a POST.
            const bool repeat = result_.head.status == 307 || result_.head.status == 308;
            if (method == HttpMethod::Post && !repeat) {
                method = HttpMethod::Get;
            }
            url = target;
            CloseHop();
        }
        // A HEAD's reply has no body, whatever length it announces.
        if (method != HttpMethod::Head) {
            ReadBody();
        }
        return result_;
    }

    // Closes the hop's handles: also what ends a call that waits for the network.
    void CloseHop() {
        for (HINTERNET* handle : {&request_, &connection_}) {
            if (*handle != nullptr) {
                InternetCloseHandle(*handle);
                *handle = nullptr;
            }
        }
    }

private:
    bool OpenHop(const std::string& url, HttpMethod method, const HttpTransferRequest& request) {
        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = 1;
        parts.dwUrlPathLength = 1;
        parts.dwExtraInfoLength = 1;
        const std::wstring wideUrl = WideFromUtf8(url);
        if (!IsAbsoluteAddress(url) || !InternetCrackUrlW(wideUrl.c_str(), 0, 0, &parts)) {
            Fail(HttpTransferError::NotHttp, "malformed address " + url);
            return false;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            Fail(HttpTransferError::NotHttp, "protocol not supported in " + url);
            return false;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (object.empty() || object.front() != L'/') {
            object.insert(object.begin(), L'/');
        }
        connection_ = InternetConnectW(session_.internet, host.c_str(), parts.nPort, nullptr,
                                       nullptr, INTERNET_SERVICE_HTTP, 0, kContext);
        const DWORD flags =
            kRequestFlags | (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
        request_ = connection_ == nullptr
                       ? nullptr
                       : HttpOpenRequestW(connection_, Verb(method), object.c_str(), nullptr,
                                          nullptr, nullptr, flags, kContext);
        if (request_ == nullptr) {
            return FailWithLastError();
        }
        // Wine takes the time-outs from the request only; Windows from either.
        SetNumber(request_, INTERNET_OPTION_CONNECT_TIMEOUT, Milliseconds(session_.connectTimeout));
        SetNumber(request_, INTERNET_OPTION_RECEIVE_TIMEOUT, Milliseconds(session_.stallTimeout));
        SetNumber(request_, INTERNET_OPTION_SEND_TIMEOUT, Milliseconds(session_.stallTimeout));
        if (session_.sendCredentials) {
            SetText(request_, INTERNET_OPTION_PROXY_USERNAME, session_.proxyUser);
            SetText(request_, INTERNET_OPTION_PROXY_PASSWORD, session_.proxyPassword);
        }
        url_ = url;
        return Send(method, request) && AnswerProxyChallenge(method, request);
    }

    bool Send(HttpMethod method, const HttpTransferRequest& request) {
        const bool post = method == HttpMethod::Post;
        std::wstring headers =
            post ? L"Content-Type: " + WideFromUtf8(request.postContentType) + L"\r\n"
                 : std::wstring();
        for (const std::string& header : request.headers) {
            headers += WideFromUtf8(header) + L"\r\n";
        }
        BOOL sent = FALSE;
        DWORD error = 0;
        HINTERNET handle = request_;
        const auto body = post ? const_cast<char*>(request.postBody.data()) : nullptr;
        const auto bodySize = post ? static_cast<DWORD>(request.postBody.size()) : 0;
        const bool waited = Blocking([&] {
            sent = HttpSendRequestW(handle, headers.empty() ? nullptr : headers.c_str(),
                                    static_cast<DWORD>(headers.size()), body, bodySize);
            error = sent ? 0 : GetLastError();
        });
        if (!waited) {
            return Fail(HttpTransferError::Aborted, "cancelled");
        }
        if (!sent) {
            return Fail(HttpTransferError::Network, WinInetMessage(error));
        }
        result_.head = QueryHead(request_, url_);
        return true;
    }

    // A proxy that wants the credentials first says so with 407; the request then goes again
    // with them, once. Some WinINets answer the challenge themselves already.
    bool AnswerProxyChallenge(HttpMethod method, const HttpTransferRequest& request) {
        if (!session_.sendCredentials || result_.head.status != 407) {
            return true;
        }
        // The refusal's page is read first; a HEAD's refusal has none.
        if (method != HttpMethod::Head && !Drain()) {
            return false;
        }
        return Send(method, request);
    }

    bool Drain() {
        std::vector<char> block(kReadBlock);
        for (DWORD total = 0; total < kDrainLimit;) {
            DWORD got = 0;
            if (!Read(block, got)) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            total += got;
        }
        return true;
    }

    std::string RedirectTarget(const std::string& base) {
        const std::wstring location = QueryText(request_, HTTP_QUERY_LOCATION);
        if (location.empty()) {
            return {};
        }
        const std::wstring wideBase = WideFromUtf8(base);
        DWORD size = 0;
        InternetCombineUrlW(wideBase.c_str(), location.c_str(), nullptr, &size, ICU_NO_ENCODE);
        std::wstring combined(size + 1, L'\0');
        size = static_cast<DWORD>(combined.size());
        if (!InternetCombineUrlW(wideBase.c_str(), location.c_str(), combined.data(), &size,
                                 ICU_NO_ENCODE)) {
            return Utf8FromWide(location);
        }
        combined.resize(size);
        return Utf8FromWide(combined);
    }

    void ReadBody() {
        if (!receiver_.OnHead(result_.head)) {
            Fail(HttpTransferError::Aborted, "the reply was declined");
            return;
        }
        std::vector<char> block(kReadBlock);
        while (true) {
            DWORD got = 0;
            if (!Read(block, got)) {
                return;
            }
            if (got == 0) {
                return;
            }
            if (!receiver_.OnBody(block.data(), got) || receiver_.Cancelled()) {
                Fail(HttpTransferError::Aborted, "the transfer was ended");
                return;
            }
        }
    }

    // The next bytes of the body, as many as have come (none at its end): a slow server's
    // bytes are handed on as they arrive, not once a whole block is full.
    bool Read(std::vector<char>& block, DWORD& got) {
        got = 0;
        DWORD available = 0;
        BOOL ready = FALSE;
        DWORD error = 0;
        HINTERNET handle = request_;
        const bool waited = Blocking([&] {
            ready = InternetQueryDataAvailable(handle, &available, 0, 0);
            error = ready ? 0 : GetLastError();
        });
        if (!waited) {
            return Fail(HttpTransferError::Aborted, "cancelled");
        }
        if (!ready) {
            const bool stalled = error == ERROR_INTERNET_TIMEOUT || error == kSocketTimedOut;
            return Fail(HttpTransferError::Network,
                        stalled ? "no data for " + std::to_string(session_.stallTimeout.count()) +
                                      " seconds"
                                : WinInetMessage(error));
        }
        const auto wanted = std::min(available, static_cast<DWORD>(block.size()));
        if (wanted > 0 && !InternetReadFile(request_, block.data(), wanted, &got)) {
            return FailWithLastError();
        }
        return true;
    }

    bool Blocking(const std::function<void()>& call) {
        return session_.calls.Run(
            call, [this] { return receiver_.Cancelled(); }, [this] { CloseHop(); });
    }

    bool FailWithLastError() {
        return Fail(HttpTransferError::Network, WinInetMessage(GetLastError()));
    }

    bool Fail(HttpTransferError error, const std::string& text) {
        result_.error = error;
        result_.errorText = text;
        return false;
    }

    WinInetSession& session_;
    IHttpReceiver& receiver_;
    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    // The address of the hop under way.
    std::string url_;
    HttpTransferResult result_;
};

} // namespace

struct CHttpSession::Impl : WinInetSession {};

CHttpSession::CHttpSession(const HttpSessionOptions& options) : options_(options) {
    std::wstring proxyName;
    if (options_.proxy.useProxy) {
        const ProxyAddress proxy = ParseProxyAddress(options_.proxy.proxyAddress);
        if (proxy.hostPort.empty()) {
            problem_ = proxy.problem;
            return;
        }
        proxyName = WideFromUtf8(proxy.hostPort);
    }
    // The named proxy or none: the system's own proxy configuration is never read.
    const std::wstring agent = WideFromUtf8(kUserAgent);
    HINTERNET internet =
        options_.proxy.useProxy
            ? InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyName.c_str(), kNoBypass,
                            0)
            : InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (internet == nullptr) {
        problem_ = "the HTTP library could not be set up: " + WinInetMessage(GetLastError());
        return;
    }
    impl_ = std::make_unique<Impl>();
    impl_->internet = internet;
    impl_->sendCredentials = options_.proxy.CredentialsInUse();
    impl_->connectTimeout = options_.connectTimeout;
    impl_->stallTimeout = options_.stallTimeout;
    impl_->proxyUser = WideFromUtf8(options_.proxy.proxyUser);
    impl_->proxyPassword = WideFromUtf8(options_.proxy.proxyPassword);
    SetNumber(internet, INTERNET_OPTION_CONNECT_TIMEOUT, Milliseconds(options_.connectTimeout));
    // WinINet's receive time-out is the time without any byte, the stall time.
    SetNumber(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, Milliseconds(options_.stallTimeout));
    SetNumber(internet, INTERNET_OPTION_SEND_TIMEOUT, Milliseconds(options_.stallTimeout));
}

CHttpSession::~CHttpSession() = default;

HttpTransferResult CHttpSession::Transfer(const HttpTransferRequest& request,
                                          IHttpReceiver& receiver) {
    return WinInetTransfer(*impl_, receiver).Run(request);
}

} // namespace brelox
