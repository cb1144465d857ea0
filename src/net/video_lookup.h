#pragma once

#include "model/settings.h"
#include "net/http_fetch.h"
#include "net/http_session.h"
#include "net/publisher_site.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace brelox {

// Where the two lookup services answer. The primary is the publisher's web server on the default
// HTTP port; the secondary a web service of its own.
struct LookupEndpoints {
    std::string primary = kPublisherWebSite;
    std::string secondary = "http://lookup.brelox.example";
};

// The client identifier the secondary lookup sends when none was ever stored.
inline constexpr const char* kLookupDefaultClientId = "3648832925";

// Standard base64 of the bytes, without "=" padding and without line breaks.
std::string Base64Encode(std::string_view bytes);

// Turns the address of a page that shows a video into the address of the video file, by asking
// the primary lookup and then, when it gives no answer, the secondary one up to three times.
class CVideoLookup {
public:
    // `idStore` holds the client identifier, which a failed secondary attempt replaces; it is
    // used by the calling thread only.
    CVideoLookup(const Settings& settings, ISettingsStore& idStore, LookupEndpoints endpoints = {});

    // Once `cancelled` is set, the request in flight gives up within a tenth of a second, also in
    // the middle of a name lookup, and no further request is made: the lookup finds nothing. The
    // flag must outlive the lookup's queries.
    void SetCancelFlag(const std::atomic<bool>* cancelled) { cancelled_ = cancelled; }

    bool QueryPrimaryLookup(const std::string& pageAddress, std::string& videoAddress);
    bool QuerySecondaryLookup(const std::string& pageAddress, std::string& videoAddress);
    // Whether the address is itself a video file (see CheckDirectVideo); `fileName` gets the
    // server's own name for it, empty when it gives none.
    bool QueryAddressItself(const std::string& address, std::string& videoAddress,
                            std::string& fileName);

private:
    enum class Attempt { Found, NoAddress, NetworkFailure, Refused };
    Attempt QuerySecondaryOnce(const std::string& baseAddress, std::string& videoAddress);
    std::optional<HttpReply> Fetch(const HttpSessionOptions& options, const std::string& url,
                                   bool post) const;
    bool Cancelled() const { return cancelled_ != nullptr && *cancelled_; }

    HttpSessionOptions options_;
    ISettingsStore& idStore_;
    LookupEndpoints endpoints_;
    const std::atomic<bool>* cancelled_ = nullptr;
};

// The record that the add dialog and the detection job share.
struct DetectionRequest {
    std::string pageAddress;
    std::string videoAddress; // written by the job before it reports
    // The server's own name for the video file, when the address was the file itself and its
    // server named it; empty otherwise.
    std::string fileName;
};

// The detection job: asks the lookup services and, when they find nothing, the address itself;
// fills request.videoAddress on success and, as its last action, reports the outcome (true:
// found); the window side turns it into the waiting dialog's OK or Cancel.
void DetectVideoAddress(DetectionRequest& request, CVideoLookup& lookup,
                        const std::function<void(bool found)>& report);

} // namespace brelox
