#pragma once

#include "model/settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelox {

// How every connection of the program is opened: the user agent, direct or through the named
// proxy of the settings (the system's proxy settings are never used), and the proxy's user name
// and password when the proxy settings have them in use.
struct HttpSessionOptions {
    ProxySettings proxy;
    std::chrono::seconds connectTimeout{30};
    // A transfer that brings no byte for this long has failed.
    std::chrono::seconds stallTimeout{60};

    static HttpSessionOptions FromSettings(const Settings& settings);
};

inline constexpr const char* kUserAgent = "Mozilla/4.0";
// Redirects a transfer follows before it gives up.
inline constexpr int kMaxRedirects = 10;

// The head of the final reply, after the redirects and the proxy's authentication.
struct HttpReplyHead {
    long status = 0;
    std::string statusLine;          // "HTTP/1.1 404 Not Found"
    std::int64_t contentLength = -1; // -1 when none was announced
    // The reply's header fields in their order, names as sent.
    std::vector<std::pair<std::string, std::string>> fields;
    // The address that gave this reply: the request's, or the last redirect's target.
    std::string url;

    // The first field of that name, whatever its case, without the spaces around it; empty when
    // there is none.
    std::string Field(std::string_view name) const;
};

// Adds a raw header line ("Name: value") to `head`; the status line and blank lines add nothing.
void AddHeaderLine(HttpReplyHead& head, std::string_view line);

// A field's value or a part of it without the spaces, tabs and line ends around it.
std::string_view TrimFieldValue(std::string_view text);

// What a transfer hands to the code that asked for it, always on the calling thread.
class IHttpReceiver {
public:
    virtual ~IHttpReceiver() = default;
    // Before the first byte of the final reply's body; false: the body is not wanted.
    virtual bool OnHead(const HttpReplyHead& head) = 0;
    // The next block of the body; false ends the transfer.
    virtual bool OnBody(const char* data, std::size_t size) = 0;
    // Asked between blocks and at least once a second while nothing arrives; true gives up.
    virtual bool Cancelled() = 0;
};

enum class HttpMethod { Get, Post, Head };

struct HttpTransferRequest {
    std::string url; // escaped already
    HttpMethod method = HttpMethod::Get;
    // The body and its type of a POST, which may be empty.
    std::string postBody;
    std::string postContentType;
    // Further header lines, "Name: value" each.
    std::vector<std::string> headers;
    // Cancelled is asked every tenth of a second, also in the middle of a name lookup or a
    // connection, and letting go of the session never waits for either.
    bool quickCancel = false;
};

enum class HttpTransferError {
    None,
    Aborted, // the receiver declined the body or a block, or was cancelled
    NotHttp, // the address (or a redirect) is not an http or https address
    Network, // connection, name lookup, transfer, time-out, too many redirects
};

struct HttpTransferResult {
    HttpTransferError error = HttpTransferError::None;
    std::string errorText; // the library's own words for the failure
    // The last reply seen, also after a failure (status 0 when none came).
    HttpReplyHead head;
    // The proxy's answer to a tunnel request (https through the proxy); 0 without one.
    long proxyConnectStatus = 0;
};

// One session of the platform's HTTP library set up with the session options; lives for one
// lookup or one download.
class CHttpSession {
public:
    explicit CHttpSession(const HttpSessionOptions& options);
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // False when the proxy address cannot be used or the library could not be set up; Problem
    // then says why.
    bool Usable() const { return impl_ != nullptr; }
    const std::string& Problem() const { return problem_; }
    const HttpSessionOptions& Options() const { return options_; }

    // Runs one request on a usable session and feeds its reply to `receiver`.
    HttpTransferResult Transfer(const HttpTransferRequest& request, IHttpReceiver& receiver);

private:
    struct Impl; // the library's handles
    HttpSessionOptions options_;
    std::unique_ptr<Impl> impl_;
    std::string problem_;
};

} // namespace brelox
