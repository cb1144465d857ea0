#pragma once

#include "model/task.h"
#include "net/http_session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brelox {

// The media type of a Content-Type field in lower case, without its parameters:
// "Video/MP4; codecs=avc1" gives "video/mp4".
std::string MediaType(const std::string& contentType);

// The file name a Content-Disposition field gives, its filename* (UTF-8 or ISO-8859-1,
// percent-encoded) before its filename (quoted or not); as given, not yet fit for a file
// system. Empty when it gives none.
std::string DispositionFileName(const std::string& contentDisposition);

// "bytes <first>-<last>/<complete length or *>".
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> completeLength;
};
std::optional<ContentRange> ParseContentRange(const std::string& field);

// What a reply names its file by for a later range request: its ETag unless that is weak (a
// range needs the very same bytes), else its Last-Modified.
DownloadValidator ValidatorOf(const HttpReplyHead& head);

} // namespace brelox
