#pragma once

#include "net/http_session.h"
#include "net/local_file.h"

#include <cstdint>
#include <string>

namespace brelox {

enum class DownloadOutcome {
    Completed,
    NetworkFailure, // connection, transfer or time-out failure: the task may be tried again
    NotHttp,        // the address is not an http or https transfer
    ProxyRefused,   // 407 or 401 while proxy credentials were sent
    Stopped,        // the listener asked to stop
    LocalFileError, // the local file could not be created or written
    HttpError,      // a 5xx, 408 or 429 reply: the task may be tried again
    HttpRefused,    // any other reply but 2xx (3xx, 4xx): trying again would get the same
};

struct DownloadResult {
    DownloadResult() = default;
    DownloadResult(DownloadOutcome outcome, std::string reason)
        : outcome(outcome), reason(std::move(reason)) {}

    DownloadOutcome outcome = DownloadOutcome::Completed;
    // Why it failed, for the user: the HTTP status and its text, the transfer error, the proxy's
    // refusal. Empty on completion and on a stop.
    std::string reason;
    // What the reply whose bytes the file holds now said of its file, for a later attempt that
    // asks for the rest. Empty when it said nothing usable, or the file holds no reply's bytes.
    DownloadValidator validator;
    // The bytes of an earlier attempt that this attempt continued; 0 when it wrote from the
    // file's first byte, or wrote nothing.
    std::uint64_t resumedFrom = 0;
};

// A partial file that a download may continue: its size, and what the reply that began it said
// of its file. Without a validator the file starts again from its first byte.
struct DownloadResume {
    std::uint64_t offset = 0;
    DownloadValidator validator;
};

struct DownloadProgress {
    // In the file, the bytes kept from an earlier attempt included.
    std::uint64_t received = 0;
    // The whole file's length plus one (the announced length plus the kept bytes); 1 when no
    // length was announced.
    std::uint64_t lengthPlusOne = 1;
    // received * 100 / lengthPlusOne: above 100 when the length was not announced.
    std::uint64_t percent = 0;
    // Of the bytes fetched by this attempt: average since its start, in KB per second, over
    // whole seconds (the first counts as one).
    std::uint64_t speedKBps = 0;
};

class IDownloadListener {
public:
    virtual ~IDownloadListener() = default;
    // Asked between blocks and at least once a second while nothing arrives; true ends the
    // download with Stopped.
    virtual bool StopRequested() = 0;
    // At most about ten times a second, and once when the transfer ends.
    virtual void OnProgress(const DownloadProgress& progress) = 0;
};

// Fetches `url` (escaped first, as a browser does) into `file`, opened and empty. An error page
// is not written into it. A partial file stays where it is, unless writing it failed: then it
// goes.
//
// With `resume` (a file that holds `resume.offset` bytes, the next write going after them) it
// asks for the rest only if the server still serves the same file (Range with If-Range). A 206
// reply that starts at the offset is appended; a reply with the whole file (200) replaces the
// contents; any other range reply (416, another start, another validator) empties the file and
// asks once more for the whole file. An error reply leaves the partial file as it was.
DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            CLocalFile& file, IDownloadListener& listener,
                            const DownloadResume& resume = {});

// The same into a new file at `path`, created before any request, so that it exists even when
// the request fails. Anything that stands at `path` already is left alone: a LocalFileError.
DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            const std::string& path, IDownloadListener& listener);

} // namespace brelox
