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
    DownloadOutcome outcome = DownloadOutcome::Completed;
    // Why it failed, for the user: the HTTP status and its text, the transfer error, the proxy's
    // refusal. Empty on completion and on a stop.
    std::string reason;
};

struct DownloadProgress {
    std::uint64_t received = 0;
    // The announced length plus one; 1 when no length was announced.
    std::uint64_t lengthPlusOne = 1;
    // received * 100 / lengthPlusOne: above 100 when the length was not announced.
    std::uint64_t percent = 0;
    // Average since the start, in KB per second, over whole seconds (the first counts as one).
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
DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            CLocalFile& file, IDownloadListener& listener);

// The same into a new file at `path`, created before any request, so that it exists even when
// the request fails. Anything that stands at `path` already is left alone: a LocalFileError.
DownloadResult DownloadFile(const HttpSessionOptions& options, const std::string& url,
                            const std::string& path, IDownloadListener& listener);

} // namespace brelox
