#include "net/http_session.h"

#include "net/http_address.h"

#include <curl/curl.h>
#include <mutex>

namespace brelox {

namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kAllowedProtocols = "http,https";
// Below one byte per second over the stall time counts as no byte at all.
constexpr long kStallSpeedLimit = 1;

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
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
}

void ApplyProxyOptions(CURL* handle, const HttpSessionOptions& options,
                       const std::string& proxyUrl) {
    // The empty text makes libcurl go direct even when http_proxy, HTTPS_PROXY or ALL_PROXY are
    // set; the empty bypass list likewise keeps no_proxy from routing around the named proxy.
    // The credentials travel inside the proxy's URL, escaped: libcurl decodes escapes in the
    // separate user name and password options, which would change "%41" into "A".
    curl_easy_setopt(handle, CURLOPT_PROXY, options.useProxy ? proxyUrl.c_str() : "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    if (options.sendCredentials) {
        // libcurl (7.88) cannot answer a proxy's challenge when the user name or password holds
        // the text "%00"; sending Basic at once needs no challenge.
        const bool challengeFails = options.proxyUser.find("%00") != std::string::npos ||
                                    options.proxyPassword.find("%00") != std::string::npos;
        curl_easy_setopt(
            handle, CURLOPT_PROXYAUTH,
            static_cast<unsigned long>(challengeFails ? CURLAUTH_BASIC : CURLAUTH_ANY));
    }
}

} // namespace

HttpSessionOptions HttpSessionOptions::FromSettings(const Settings& settings) {
    HttpSessionOptions options;
    options.useProxy = settings.UseProxy != 0;
    options.proxyAddr = settings.ProxyAddr;
    options.sendCredentials = settings.ProxyCredentialsInUse();
    options.proxyUser = settings.ProxyUser;
    options.proxyPassword = settings.ProxyPassWD;
    return options;
}

CHttpSession::CHttpSession(const HttpSessionOptions& options) : options_(options) {
    ProxyAddress proxy;
    if (options_.useProxy) {
        proxy = ParseProxyAddress(options_.proxyAddr, options_.sendCredentials, options_.proxyUser,
                                  options_.proxyPassword);
        if (proxy.url.empty()) {
            problem_ = proxy.problem;
            return;
        }
    }
    InitializeCurlOnce();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        problem_ = "the HTTP library could not be set up";
        return;
    }
    ApplyConnectionOptions(handle_, options_);
    ApplyProxyOptions(handle_, options_, proxy.url);
}

CHttpSession::~CHttpSession() {
    if (handle_ != nullptr) {
        curl_easy_cleanup(handle_);
    }
}

} // namespace brelox
