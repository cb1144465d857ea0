/*
 * A small HTTP/1.1 server over Windows sockets. Handlers are registered per method;
 * listen_after_bind polls the listening socket and starts a thread for each accepted connection,
 * which reads one request, parses it into a Request, runs the handler for its method into a
 * Response and writes the answer out. stop sets a flag that both the accept loop and each
 * connection's read loop check, and the destructor then joins every connection thread before
 * closing the listener. bind_to_any_port must come before listen_after_bind, which blocks until
 * stop is called from another thread.
 */
#pragma once

// Debian ships cpp-httplib split into a header and a Linux library, so a Windows build of the
// tests has no httplib to link. This is our own small server over Windows sockets with the part
// of httplib's interface that the test server and the tests use: one thread per connection, one
// request per connection ("Connection: close"), and the handler's answer written out as a whole,
// from a content provider with its length, or in chunks.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace httplib {

// The sink a content provider writes into: write returns false once a send fails, and done marks
// the end of a chunked body.
struct DataSink {
    std::function<bool(const char* data, std::size_t size)> write;
    std::function<void()> done;
};

using ContentProvider = std::function<bool(std::size_t offset, std::size_t length, DataSink&)>;
using ChunkedContentProvider = std::function<bool(std::size_t offset, DataSink&)>;
using Releaser = std::function<void(bool success)>;

namespace detail {

// Lower-cases byte by byte; the cast keeps bytes above 127 from reaching tolower as negative
// values.
inline std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Percent escapes become bytes and, when plusIsSpace is set, '+' becomes a space; a '%' without
// two hex digits after it stays as it is. Example: "a%20b+c" gives "a b+c" as a path and "a b c"
// in a query.
inline std::string Decode(const std::string& text, bool plusIsSpace) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
            std::isxdigit(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Codes missing from the table get the reason "Unknown"; the map is built once, on first use.
inline const char* StatusText(int status) {
    static const std::map<int, const char*> texts = {{200, "OK"},
                                                     {202, "Accepted"},
                                                     {206, "Partial Content"},
                                                     {300, "Multiple Choice"},
                                                     {301, "Moved Permanently"},
                                                     {302, "Found"},
                                                     {303, "See Other"},
                                                     {307, "Temporary Redirect"},
                                                     {308, "Permanent Redirect"},
                                                     {400, "Bad Request"},
                                                     {401, "Unauthorized"},
                                                     {403, "Forbidden"},
                                                     {404, "Not Found"},
                                                     {407, "Proxy Authentication Required"},
                                                     {408, "Request Timeout"},
                                                     {405, "Method Not Allowed"},
                                                     {410, "Gone"},
                                                     {416, "Range Not Satisfiable"},
                                                     {429, "Too Many Requests"},
                                                     {500, "Internal Server Error"},
                                                     {501, "Not Implemented"},
                                                     {503, "Service Unavailable"}};
    const auto found = texts.find(status);
    return found == texts.end() ? "Unknown" : found->second;
}

// send may take only part of the data, so the loop sends the rest; a result of zero or less ends
// it with false.
inline bool SendAll(SOCKET socket, const char* data, std::size_t size) {
    while (size > 0) {
        const int sent = ::send(socket, data, static_cast<int>(size), 0);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace detail

struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers; // names in lower case
    // Decoded query parameters; a repeated name keeps every value, and lookups return the first.
    std::multimap<std::string, std::string> params;

    // Lookups lower-case the name, matching the lower-case names ParseRequest stores.
    bool has_header(const std::string& name) const {
        return headers.count(detail::Lower(name)) > 0;
    }
    // The index argument is ignored: the first value with that name is returned, or an empty
    // string.
    std::string get_header_value(const std::string& name, std::size_t = 0) const {
        const auto found = headers.find(detail::Lower(name));
        return found == headers.end() ? std::string() : found->second;
    }
    std::string get_param_value(const std::string& name, std::size_t = 0) const {
        const auto found = params.find(name);
        return found == params.end() ? std::string() : found->second;
    }
};

struct Response {
    // -1 means unset; Answer sends it as 200.
    int status = -1;
    std::multimap<std::string, std::string> headers;
    std::string body;
    // Wider than size_t in a 32-bit build, so that a test can announce more than 4 GiB.
    std::uint64_t contentLength = 0;
    // When set, Answer takes contentLength bytes from this provider instead of sending body.
    ContentProvider provider;
    // When set, this takes precedence over both provider and body.
    ChunkedContentProvider chunkedProvider;

    void set_header(const std::string& name, const std::string& value) {
        headers.emplace(name, value);
    }
    void set_content(const std::string& content, const std::string& type) {
        body = content;
        set_header("Content-Type", type);
    }
    void set_redirect(const std::string& url, int code = 302) {
        set_header("Location", url);
        // A code outside 300 to 399 falls back to 302.
        status = code >= 300 && code < 400 ? code : 302;
    }
    void set_content_provider(std::uint64_t length, const std::string& type, ContentProvider p,
                              Releaser = nullptr) {
        contentLength = length;
        provider = std::move(p);
        set_header("Content-Type", type);
    }
    void set_chunked_content_provider(const std::string& type, ChunkedContentProvider p,
                                      Releaser = nullptr) {
        chunkedProvider = std::move(p);
        set_header("Content-Type", type);
    }
};

class Server {
public:
    using Handler = std::function<void(const Request&, Response&)>;

    // Windows sockets are started per server and ended in its destructor, so each server holds its
    // own reference.
    Server() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    // Stopping first lets the connection threads leave their read loops, so the joins below can
    // finish before the listener is closed.
    ~Server() {
        stop();
        JoinConnections();
        if (listener_ != INVALID_SOCKET) {
            closesocket(listener_);
        }
        WSACleanup();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Every pattern is taken as ".*": the test server dispatches by path itself.
    Server& Get(const std::string&, Handler h) { return On("GET", std::move(h)); }
    Server& Post(const std::string&, Handler h) { return On("POST", std::move(h)); }
    Server& Put(const std::string&, Handler h) { return On("PUT", std::move(h)); }
    Server& Delete(const std::string&, Handler h) { return On("DELETE", std::move(h)); }
    Server& Options(const std::string&, Handler h) { return On("OPTIONS", std::move(h)); }
    // Has no effect: each connection ends after one answer.
    void set_keep_alive_timeout(long) {}

    // Binds to host at port 0, so the system picks the port, and returns it from getsockname, or
    // -1 when any step fails; host must be a dotted IPv4 address for inet_pton.
    int bind_to_any_port(const std::string& host, int = 0) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        int size = sizeof address;
        if (listener_ == INVALID_SOCKET ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, SOMAXCONN) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return -1;
        }
        return ntohs(address.sin_port);
    }

    // Blocks until stop. The 50 ms select limit lets the loop see stopping_ even when no client
    // connects; each accepted socket gets its own thread, stored under the mutex so
    // JoinConnections can take the list.
    bool listen_after_bind() {
        running_ = true;
        while (!stopping_) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(listener_, &readable);
            timeval wait{0, 50 * 1000};
            // The first argument is ignored on Windows; a timeout or an error just goes round the
            // loop again.
            if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) {
                continue;
            }
            const SOCKET connection = ::accept(listener_, nullptr, nullptr);
            if (connection != INVALID_SOCKET) {
                std::lock_guard lock(mutex_);
                connections_.emplace_back([this, connection] { Serve(connection); });
            }
        }
        running_ = false;
        return true;
    }

    bool is_running() const { return running_; }
    void stop() { stopping_ = true; }

private:
    Server& On(const std::string& method, Handler handler) {
        handlers_[method] = std::move(handler);
        return *this;
    }

    // The list is swapped out under the mutex and joined outside it, so a join never holds the
    // lock the accept loop needs.
    void JoinConnections() {
        std::list<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& connection : connections) {
            connection.join();
        }
    }

    // The head up to the blank line and the body its length announces; false when the client
    // went away or the server is stopping.
    bool ReadRequest(SOCKET socket, std::string& head, std::string& body) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        // Each pass looks for the end of the head, checks whether the body is complete, and only
        // then reads more. The 100 ms receive limit set in Serve makes recv fail with
        // WSAETIMEDOUT, so stopping_ is checked again.
        while (!stopping_) {
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    head = data.substr(0, headEnd);
                    const std::string lower = detail::Lower(head);
                    const auto at = lower.find("\r\ncontent-length:");
                    // 17 is the length of the CRLF plus "content-length:", so stoul reads from
                    // just after the colon, skipping spaces; a head without the header means an
                    // empty body.
                    length = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
                }
            }
            // Example: a head ending at offset 100 with Content-Length 5 needs 109 bytes: 100, the
            // 4 of the blank line and the 5 of the body. Bytes beyond that are dropped.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) {
                body = data.substr(headEnd + 4, length);
                return true;
            }
            char block[16 * 1024];
            const int got = ::recv(socket, block, sizeof block, 0);
            // Zero means the client closed; any error other than the timeout ends the read too.
            if (got == 0 || (got < 0 && WSAGetLastError() != WSAETIMEDOUT)) {
                return false;
            }
            if (got > 0) {
                data.append(block, static_cast<std::size_t>(got));
            }
        }
        return false;
    }

    // Splits the request line at its first and last spaces into method and target; the path is
    // decoded without turning '+' into a space, while the query's names and values are.
    static Request ParseRequest(const std::string& head, std::string body) {
        Request request;
        const auto lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        const auto space = line.find(' ');
        request.method = line.substr(0, space);
        const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
        const auto question = target.find('?');
        request.path = detail::Decode(target.substr(0, question), false);
        if (question != std::string::npos) {
            std::string query = target.substr(question + 1);
            // Running while start equals the size lets an empty last pair through, so "a=1&" also
            // adds an empty name with an empty value.
            for (std::size_t start = 0; start <= query.size();) {
                const auto end = std::min(query.find('&', start), query.size());
                const std::string pair = query.substr(start, end - start);
                const auto equals = pair.find('=');
                request.params.emplace(detail::Decode(pair.substr(0, equals), true),
                                       equals == std::string::npos
                                           ? std::string()
                                           : detail::Decode(pair.substr(equals + 1), true));
                start = end + 1;
            }
        }
        // Each header line starts two bytes after the previous line break; lines without a colon
        // are skipped, names are lower-cased and leading spaces of the value are dropped.
        for (std::size_t at = lineEnd; at != std::string::npos && at < head.size();) {
            const auto next = head.find("\r\n", at + 2);
            const std::string header = head.substr(at + 2, next - at - 2);
            const auto colon = header.find(':');
            if (colon != std::string::npos) {
                const auto valueStart = header.find_first_not_of(' ', colon + 1);
                request.headers.emplace(
                    detail::Lower(header.substr(0, colon)),
                    valueStart == std::string::npos ? std::string() : header.substr(valueStart));
            }
            at = next;
        }
        request.body = std::move(body);
        return request;
    }

    // Answers only a request that arrived complete; otherwise the connection is closed without a
    // reply.
    void Serve(SOCKET socket) {
        // Short receive waits, so that a silent client cannot hold up the stop.
        DWORD timeout = 100;
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        std::string head;
        std::string body;
        if (ReadRequest(socket, head, body)) {
            const Request request = ParseRequest(head, std::move(body));
            Response response;
            // As httplib does: a HEAD is answered by the GET handler, without the body.
            const bool head = request.method == "HEAD";
            // A method with no handler, HEAD included when there is no GET handler, gets 405.
            const auto handler = handlers_.find(head ? std::string("GET") : request.method);
            if (handler != handlers_.end()) {
                handler->second(request, response);
            } else {
                response.status = 405;
            }
            Answer(socket, response, head);
        }
        ::shutdown(socket, SD_SEND);
        closesocket(socket);
    }

    // Writes the status line and headers, then the body in one of three forms: chunked from
    // chunkedProvider, or with Content-Length from provider or from body. For HEAD only the head
    // goes out, with the length or chunked marker the GET answer would have.
    static void Answer(SOCKET socket, Response& response, bool headOnly) {
        const int status = response.status < 0 ? 200 : response.status;
        std::string head = "HTTP/1.1 " + std::to_string(status) + ' ' + detail::StatusText(status) +
                           "\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
        }
        // A HEAD answer to a chunked response ends after the head: no chunks and no terminating
        // chunk.
        if (response.chunkedProvider && headOnly) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            detail::SendAll(socket, head.data(), head.size());
            return;
        }
        if (response.chunkedProvider) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            if (detail::SendAll(socket, head.data(), head.size())) {
                SendChunked(socket, response.chunkedProvider);
            }
            return;
        }
        // contentLength is 64 bits; each provider call gets the offset and remaining length
        // narrowed to size_t.
        const std::uint64_t length =
            response.provider ? response.contentLength : response.body.size();
        head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
        if (!detail::SendAll(socket, head.data(), head.size()) || headOnly) {
            return;
        }
        if (!response.provider) {
            detail::SendAll(socket, response.body.data(), response.body.size());
            return;
        }
        std::uint64_t offset = 0;
        bool sent = true;
        DataSink sink;
        // offset grows only by what was fully sent, so the loop below asks for the rest until
        // length is reached, a send fails or the provider returns false.
        sink.write = [&](const char* data, std::size_t size) {
            sent = detail::SendAll(socket, data, size);
            offset += sent ? size : 0;
            return sent;
        };
        sink.done = [] {};
        while (offset < length && sent &&
               response.provider(static_cast<std::size_t>(offset),
                                 static_cast<std::size_t>(length - offset), sink)) {
        }
    }

    // Each write becomes one chunk: its size in hexadecimal, CRLF, the data, CRLF; 26 bytes, for
    // example, go out under the size line "1a". The zero chunk that ends the body is sent only
    // after done was called and every write succeeded.
    static void SendChunked(SOCKET socket, const ChunkedContentProvider& provider) {
        std::size_t offset = 0;
        bool finished = false;
        bool sent = true;
        DataSink sink;
        sink.write = [&](const char* data, std::size_t size) {
            char size_line[32];
            std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
            sent = detail::SendAll(socket, size_line, std::strlen(size_line)) &&
                   detail::SendAll(socket, data, size) && detail::SendAll(socket, "\r\n", 2);
            offset += sent ? size : 0;
            return sent;
        };
        sink.done = [&] { finished = true; };
        while (!finished && sent && provider(offset, sink)) {
        }
        if (finished && sent) {
            detail::SendAll(socket, "0\r\n\r\n", 5);
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    std::map<std::string, Handler> handlers_;
    // running_ is true only while listen_after_bind runs; stopping_ is never cleared, so a stopped
    // server cannot listen again.
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    // Threads of every connection, finished ones included, are kept until the destructor joins
    // them.
    std::list<std::thread> connections_;
};

} // namespace httplib
