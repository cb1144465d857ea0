#include "support/http_test_server.h"

#include <algorithm>
#include <stdexcept>

namespace brelox::testing {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kAnyPath = ".*";
constexpr const char* kBinaryType = "application/octet-stream";
constexpr std::uint64_t kPatternPeriod = 251;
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
    static const std::string source = PatternBytes(0, kSendBlock + kPatternPeriod);
    return source;
}

// Sends pattern bytes from `offset` up to `end`, one block per call as httplib expects.
bool SendPattern(std::uint64_t offset, std::uint64_t end, httplib::DataSink& sink) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, kSendBlock));
    return sink.write(PatternSource().data() + offset % kPatternPeriod, size);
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
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server_.Get(kAnyPath, dispatch).Post(kAnyPath, dispatch).Put(kAnyPath, dispatch);
    server_.Delete(kAnyPath, dispatch).Options(kAnyPath, dispatch);
    // A client that keeps its connection open must not hold up the stop for long.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port(kHost);
    if (port_ <= 0) {
        throw std::runtime_error("the test HTTP server cannot bind to 127.0.0.1");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing before the accept loop runs, and the destructor would then wait forever.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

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

void HttpTestServer::Route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

int HttpTestServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

bool HttpTestServer::WaitForStop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return stoppingChanged_.wait_for(lock, limit, [this] { return stopping_; });
}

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

void HttpTestServer::ServeGenerated(const std::string& path, std::uint64_t length) {
    ServeDropped(path, length, length);
}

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

void HttpTestServer::ServeRedirect(const std::string& path, const std::string& target, int status) {
    Route(path, [=](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(target, status);
    });
}

} // namespace brelox::testing
