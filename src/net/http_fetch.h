#pragma once

#include "net/http_session.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

namespace brelox {

// A small request whose whole reply is wanted in memory: a lookup reply, the banner page.
struct HttpRequest {
    std::string url;
    // A POST (with this body, which may be empty) instead of a GET.
    bool post = false;
    std::string postBody;
    std::string postContentType = "application/x-www-form-urlencoded";
    // A reply longer than this fails the request.
    std::size_t maxReplyBytes = 1024 * 1024;
    // When given and set, the request gives up at once (within a tenth of a second), also in the
    // middle of a name lookup or a connection: its owner is going away.
    const std::atomic<bool>* cancelled = nullptr;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

// Empty on any failure: no connection, a time-out, a reply over the limit, another scheme.
std::optional<HttpReply> HttpFetch(const HttpSessionOptions& options, const HttpRequest& request);

} // namespace brelox
