/*
 * Runs an httplib server on a free loopback port in its own thread and sends requests of every
 * registered method through Dispatch, which counts each request by path and calls the handler set
 * by Route, or answers 404. The Serve methods register handlers that send whole, chunked,
 * cut-short, stalled, redirected or range-aware bodies, most of them filled with a repeating byte
 * pattern that PatternBytes lets tests rebuild at any offset. One mutex guards the routes, counts,
 * media logs and byte tallies, which the test thread and the server's handler threads share.
 * Stalled and held bodies wait on a condition variable that the destructor or ReleaseHolds wakes,
 * so shutdown need not sit out a stall.
 */
#include "support/http_test_server.h"

#include <algorithm>
#include <stdexcept>

namespace brelox::testing {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kAnyPath = ".*";
constexpr const char* kBinaryType = "application/octet-stream";
// Pattern bytes repeat with this period: the byte at offset n is n % 251, so offset 300 holds 49.
constexpr std::uint64_t kPatternPeriod = 251;
// The most bytes a content provider writes in one call.
constexpr std::size_t kSendBlock = 256 * 1024;
constexpr std::size_t kChunk = 4096;
constexpr auto kStartLimit = std::chrono::seconds(5);
// However long a test stalls, a forgotten server must still end by itself.
constexpr auto kLongestStall = std::chrono::minutes(5);

char PatternByte(std::uint64_t offset) {
    return static_cast<char>(offset % kPatternPeriod);
}

// One period's worth more than a block, so any block of the pattern is a slice of it.
const std::string& PatternSource() {
    // SendPattern starts below offset 251 in this string and reads at most kSendBlock bytes, so it
    // never runs past the end; offset 1000 starts at 1000 % 251 = 996 - 753 = 247.
    static const std::string source = PatternBytes(0, kSendBlock + kPatternPeriod);
    return source;
}

// Sends pattern bytes from `offset` up to `end`, one block per call as httplib expects.
bool SendPattern(std::uint64_t offset, std::uint64_t end, httplib::DataSink& sink) {
    // Callers only reach this with offset below end, so the subtraction cannot wrap.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, kSendBlock));
    // Since the pattern repeats every period, the slice starting at offset % period holds the same
    // bytes as the pattern at offset.
    return sink.write(PatternSource().data() + offset % kPatternPeriod, size);
}

// The first byte of "bytes=<first>-" or "bytes=<first>-<last>", and the end after the last.
bool ParseRange(const std::string& range, std::uint64_t length, std::uint64_t& first,
                std::uint64_t& end) {
    const std::string unit = "bytes=";
    const auto dash = range.find('-');
    // Rejects a value without the "bytes=" prefix, one without a dash, and one with nothing before
    // the dash.
    if (range.rfind(unit, 0) != 0 || dash == std::string::npos || dash == unit.size()) {
        return false;
    }
    // A first part with no leading digits makes stoull throw.
    first = std::stoull(range.substr(unit.size(), dash - unit.size()));
    const std::string last = range.substr(dash + 1);
    // With length 1000, "bytes=100-" gives end 1000, "bytes=100-199" gives 200, and
    // "bytes=100-5000" is capped at 1000.
    end = last.empty() ? length : std::min<std::uint64_t>(std::stoull(last) + 1, length);
    return true;
}

} // namespace

std::string PatternBytes(std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = PatternByte(offset + i);
    }
    return bytes;
}

std::string PatternBytes(std::size_t size) {
    return PatternBytes(0, size);
}

HttpTestServer::HttpTestServer() {
    // Every method is registered with a regex that matches any path, so routing happens in
    // Dispatch by exact path instead.
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server_.Get(kAnyPath, dispatch).Post(kAnyPath, dispatch).Put(kAnyPath, dispatch);
    server_.Delete(kAnyPath, dispatch).Options(kAnyPath, dispatch);
    // A client that keeps its connection open must not hold up the stop for long.
    server_.set_keep_alive_timeout(1);
    // A result of zero or below means no port could be bound.
    port_ = server_.bind_to_any_port(kHost);
    if (port_ <= 0) {
        throw std::runtime_error("the test HTTP server cannot bind to 127.0.0.1");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing before the accept loop runs, and the destructor would then wait forever.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // If the loop has not started within five seconds, the constructor returns anyway.
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// stopping_ is set and announced before stop(), so stalled and held providers return and let the
// server threads end before join.
HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stoppingChanged_.notify_all();
    server_.stop();
    thread_.join();
}

std::string HttpTestServer::Url(const std::string& path) const {
    return std::string("http://") + kHost + ":" + std::to_string(port_) + path;
}

// A later call for the same path replaces the earlier handler; this is allowed while the server
// runs, since Dispatch reads routes under the mutex.
void HttpTestServer::Route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

// Requests that got 404 are counted too.
int HttpTestServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

// True when stopping_ was set within the limit, false on timeout.
bool HttpTestServer::WaitForStop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return stoppingChanged_.wait_for(lock, limit, [this] { return stopping_; });
}

// The handler is copied under the lock and called outside it, because handlers themselves take the
// mutex through WaitForStop, CountMediaBytes or the media log.
void HttpTestServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        ++counts_[request.path];
        const auto found = routes_.find(request.path);
        if (found != routes_.end()) {
            handler = found->second;
        }
    }
    if (!handler) {
        response.status = 404;
        return;
    }
    handler(request, response);
}

void HttpTestServer::ServeFile(const std::string& path, std::string body) {
    Route(path, [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, kBinaryType);
    });
}

// Each call sends up to 4096 bytes from offset: a 10000-byte body goes out as 4096, 4096 and 1808,
// and an empty body ends on the first call.
void HttpTestServer::ServeChunked(const std::string& path, std::string body) {
    Route(path, [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            kBinaryType, [body](std::size_t offset, httplib::DataSink& sink) {
                const std::size_t size = std::min(kChunk, body.size() - offset);
                if (size > 0 && !sink.write(body.data() + offset, size)) {
                    return false;
                }
                if (offset + size == body.size()) {
                    sink.done();
                }
                return true;
            });
    });
}

// A body that sends every byte it announces.
void HttpTestServer::ServeGenerated(const std::string& path, std::uint64_t length) {
    ServeDropped(path, length, length);
}

// Announces announcedLength but sends only sentBytes: announcing 1000 and sending 600 writes 600
// bytes in one call, and the next call, at offset 600, fails.
void HttpTestServer::ServeDropped(const std::string& path, std::uint64_t announcedLength,
                                  std::uint64_t sentBytes) {
    Route(path, [=](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            announcedLength, kBinaryType,
            [=](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Refusing to provide more makes httplib close the connection.
                return offset < sentBytes && SendPattern(offset, sentBytes, sink);
            });
    });
}

// Like ServeDropped, except that after sentBytes the provider blocks until the destructor runs or
// five minutes pass; ReleaseHolds does not end this wait.
void HttpTestServer::ServeStalled(const std::string& path, std::uint64_t announcedLength,
                                  std::uint64_t sentBytes) {
    Route(path, [=, this](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            announcedLength, kBinaryType,
            [=, this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < sentBytes) {
                    return SendPattern(offset, sentBytes, sink);
                }
                WaitForStop(kLongestStall);
                return false;
            });
    });
}

// Returns a copy, so the test can read it while handlers keep appending.
std::vector<MediaRequest> HttpTestServer::MediaLog(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = mediaLogs_.find(path);
    return found == mediaLogs_.end() ? std::vector<MediaRequest>() : found->second;
}

std::uint64_t HttpTestServer::MediaBytesSent(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = mediaBytes_.find(path);
    return found == mediaBytes_.end() ? 0 : found->second;
}

void HttpTestServer::CountMediaBytes(const std::string& path, std::uint64_t size, bool sent) {
    std::lock_guard lock(mutex_);
    if (sent) {
        mediaBytes_[path] += size;
    } else {
        mediaBytes_[path] -= size;
    }
}

// released_ is never reset: once set, any hold reached later returns at once.
void HttpTestServer::ReleaseHolds() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    stoppingChanged_.notify_all();
}

void HttpTestServer::ServeMedia(const std::string& path, MediaRoute route) {
    // A given body sets the length, overriding route.length.
    if (!route.body.empty()) {
        route.length = route.body.size();
    }
    Route(path, [=, this](const httplib::Request& request, httplib::Response& response) {
#ifndef _WIN32
        // httplib would cut the body to a Range by itself, whatever the route says; this route
        // answers ranges, and If-Range, on its own.
        const_cast<httplib::Request&>(request).ranges.clear();
#endif
        MediaRequest logged{request.method, request.get_header_value("Range"),
                            request.get_header_value("If-Range"), 200};
        std::uint64_t first = 0;
        std::uint64_t end = route.length;
        const std::string& ifRange = logged.ifRange;
        // The range is honoured when If-Range is absent, ignored, or equal to the route's ETag or
        // Last-Modified; otherwise the whole body is sent with 200.
        const bool sameFile = ifRange.empty() || route.ignoresIfRange ||
                              (!route.entityTag.empty() && ifRange == route.entityTag) ||
                              (!route.lastModified.empty() && ifRange == route.lastModified);
        const bool ranged =
            route.ranges && sameFile && ParseRange(logged.range, route.length, first, end);
        // A refused HEAD wins over any range.
        if (route.refusesHead && request.method == "HEAD") {
            logged.status = 405;
        } else if (ranged && first >= route.length) {
            logged.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(route.length));
        } else if (ranged) {
            // "bytes=100-199" on a 1000-byte route yields "bytes 100-199/1000".
            logged.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                     std::to_string(end - 1) + "/" +
                                                     std::to_string(route.length));
        }
        {
            std::lock_guard lock(mutex_);
            mediaLogs_[path].push_back(logged);
        }
        response.status = logged.status;
        for (const auto& [name, value] :
             {std::pair{"ETag", route.entityTag}, std::pair{"Last-Modified", route.lastModified},
              std::pair{"Content-Disposition", route.contentDisposition}}) {
            if (!value.empty()) {
                response.set_header(name, value);
            }
        }
        if (route.ranges) {
            response.set_header("Accept-Ranges", "bytes");
        }
        // 405 and 416 answers carry no body.
        if (logged.status != 200 && logged.status != 206) {
            return;
        }
        // A body from the first byte may break off where the route says.
        std::uint64_t stopAt = end;
        // Drops and holds apply only to requests from byte 0, so a resumed range gets the rest in
        // full: with dropAt 500, a plain GET stops at 500, while "bytes=500-" sends to the end.
        if (first == 0 && route.dropAt > 0) {
            stopAt = std::min(stopAt, route.dropAt);
        }
        // A hold counts only if it comes before the stop point: holdAt 300 with dropAt 500 stops
        // at 300 and waits there.
        const bool holds = first == 0 && route.holdAt > 0 && route.holdAt < stopAt;
        if (holds) {
            stopAt = route.holdAt;
        }
        // The announced length is end - first whatever stopAt is, so a drop or hold leaves the
        // client with a short body.
        response.set_content_provider(
            end - first, route.contentType,
            [=, this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::uint64_t at = first + offset;
                if (at >= stopAt) {
                    // Even after the wait ends, the provider fails, so httplib closes the
                    // connection without the remaining bytes.
                    if (holds) {
                        std::unique_lock lock(mutex_);
                        stoppingChanged_.wait_for(lock, kLongestStall,
                                                  [this] { return stopping_ || released_; });
                    }
                    return false;
                }
                const std::uint64_t size = std::min<std::uint64_t>(stopAt - at, kSendBlock);
                // Counted before the write: once written, the client may have read it all and
                // the test may ask for the count before this thread could add it.
                CountMediaBytes(path, size, true);
                // The byte at position at is pattern byte patternStart + at, so tests can rebuild
                // it with PatternBytes(patternStart + at, size).
                const bool sent =
                    route.body.empty()
                        ? SendPattern(route.patternStart + at, route.patternStart + at + size, sink)
                        : sink.write(route.body.data() + at, static_cast<std::size_t>(size));
                // Takes back the bytes counted ahead of a write that failed.
                if (!sent) {
                    CountMediaBytes(path, size, false);
                }
                return sent;
            });
    });
}

void HttpTestServer::ServeRedirect(const std::string& path, const std::string& target, int status) {
    Route(path, [=](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(target, status);
    });
}

} // namespace brelox::testing
