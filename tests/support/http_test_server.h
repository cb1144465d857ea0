#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brelox::testing {

// How a media route answers: a file of pattern bytes that a real web server would serve.
struct MediaRoute {
    std::uint64_t length = 0;
    // Where in the pattern the file starts: a file that changed gives other bytes.
    std::uint64_t patternStart = 0;
    // When not empty, the file's bytes instead of the pattern's, and `length` is its size.
    std::string body;
    std::string contentType = "video/mp4";
    std::string entityTag;          // the ETag sent, when not empty
    std::string lastModified;       // the Last-Modified sent, when not empty
    std::string contentDisposition; // the Content-Disposition sent, when not empty
    bool ranges = true;             // answers "Range: bytes=N-" with 206, as If-Range allows
    // Answers a range with 206 even when If-Range names another file.
    bool ignoresIfRange = false;
    bool refusesHead = false; // answers HEAD with 405
    // Closes the connection after this many bytes of a body that starts at 0; 0: never.
    std::uint64_t dropAt = 0;
    // Stops sending after this many bytes of a body that starts at 0 until the server stops or
    // ReleaseHolds() is called; 0: never.
    std::uint64_t holdAt = 0;
};

// One request that reached a media route.
struct MediaRequest {
    std::string method;
    std::string range;   // the Range header, empty when none
    std::string ifRange; // the If-Range header, empty when none
    int status = 0;
};

// A real HTTP server on 127.0.0.1 at a free port, answering from a background thread until it is
// destroyed. Routes match the request path exactly, for every method.
class HttpTestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;

    void Route(const std::string& path, Handler handler);
    // Requests that reached `path` so far, whether a route answered them or not.
    int RequestCount(const std::string& path) const;

    // The whole body with its Content-Length.
    void ServeFile(const std::string& path, std::string body);
    // The whole body in chunks, without any length.
    void ServeChunked(const std::string& path, std::string body);
    // `length` bytes of PatternBytes, made while sending, with their Content-Length.
    void ServeGenerated(const std::string& path, std::uint64_t length);
    // Announces `announcedLength` pattern bytes, sends the first `sentBytes` and closes the
    // connection.
    void ServeDropped(const std::string& path, std::uint64_t announcedLength,
                      std::uint64_t sentBytes);
    // Announces `announcedLength` pattern bytes, sends the first `sentBytes` and then nothing
    // more until the server is stopped.
    void ServeStalled(const std::string& path, std::uint64_t announcedLength,
                      std::uint64_t sentBytes);
    void ServeRedirect(const std::string& path, const std::string& target, int status = 302);
    // The file PatternBytes(route.patternStart, route.length) as `route` says; replaces what
    // `path` served before, its log and byte count kept.
    void ServeMedia(const std::string& path, MediaRoute route);
    std::vector<MediaRequest> MediaLog(const std::string& path) const;
    // The body bytes that media routes at `path` handed to the connection so far.
    std::uint64_t MediaBytesSent(const std::string& path) const;
    // Lets every body held back at MediaRoute::holdAt end (its connection is closed).
    void ReleaseHolds();

    // Blocks a handler until the server is being stopped or `limit` has passed; true when
    // stopping.
    bool WaitForStop(std::chrono::milliseconds limit);

private:
    void Dispatch(const httplib::Request& request, httplib::Response& response);
    // Adds a block about to be written, or takes back one whose write failed.
    void CountMediaBytes(const std::string& path, std::uint64_t size, bool sent);

    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable stoppingChanged_;
    bool stopping_ = false;
    std::map<std::string, Handler> routes_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::vector<MediaRequest>> mediaLogs_;
    std::map<std::string, std::uint64_t> mediaBytes_;
    bool released_ = false;
};

// The bytes that generated bodies are made of, a pattern with a prime period so that a shifted
// or truncated copy does not compare equal.
std::string PatternBytes(std::uint64_t offset, std::size_t size);
std::string PatternBytes(std::size_t size);

} // namespace brelox::testing
