#pragma once

#include "net/http_session.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace brelox {

// The extensions of the video files the add dialog offers as inputs.
inline constexpr std::array<std::string_view, 9> kMediaExtensions{"3gp", "mpg", "mp4", "swf", "mov",
                                                                  "avi", "asf", "wmv", "flv"};

// An address that is itself a video file on a web server.
struct DirectVideo {
    std::string address;  // where the redirects ended, escaped
    std::string fileName; // the server's own name for it (Content-Disposition); empty when none
};

// True when a reply with this head is a video file: a success whose type is video/*, audio/*,
// application/ogg or application/mp4, or application/octet-stream with a media extension on the
// path of `requested` or of the address that gave the reply.
bool IsMediaReply(const HttpReplyHead& head, const std::string& requested);

// Asks `address` itself whether it is a video file, through the session's proxy: a HEAD, and a
// GET of its first byte only when the server refuses HEAD (403, 405, 501); redirects followed,
// http and https only. Nothing when it is no video file, cannot be reached, or `cancelled` was set
// (which ends a request in flight within a tenth of a second).
std::optional<DirectVideo> CheckDirectVideo(const HttpSessionOptions& options,
                                            const std::string& address,
                                            const std::atomic<bool>* cancelled = nullptr);

} // namespace brelox
