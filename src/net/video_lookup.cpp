/*
 * Finds the direct video address behind a web page address by trying three sources in turn.
 * DetectVideoAddress first asks the primary service with a POST and a one-second connect timeout.
 * Next it asks the secondary service with a GET, up to three attempts, drawing a new client
 * identifier whenever that service knows nothing. Last it checks the page address itself as a
 * direct video. The first success wins, and report is called once either way. Every request shares
 * the session options built at construction and carries the cancellation flag.
 */
#include "net/video_lookup.h"

#include "net/direct_video.h"
#include "net/http_address.h"
#include "net/http_fetch.h"
#include "net/xml_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

namespace brelox {
namespace {

constexpr int kSecondaryAttempts = 3;
// The primary is a quick first try: when its server cannot be reached at once, the secondary
// is asked instead.
constexpr std::chrono::seconds kPrimaryConnectTimeout{1};
constexpr const char* kClientIdKey = "ID";

// 401 and 407 count as refusals only while proxy credentials are in use, and the secondary then
// stops asking at once.
bool IsRefusal(long status) {
    return status == 407 || status == 401;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

// What a service answered is a video address only when, trimmed, it is an absolute http or
// https address: spaces, "false" or a path are the service's way of knowing nothing.
std::optional<std::string> VideoAddressIn(const std::string& answer) {
    constexpr std::string_view kSpaces = " \t\r\n\f\v";
    const auto first = answer.find_first_not_of(kSpaces);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    // Both ends lose their blanks: the substring runs from the first to the last non-blank
    // character, both included.
    std::string address = answer.substr(first, answer.find_last_not_of(kSpaces) - first + 1);
    const bool web = StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
    if (!web || !IsAbsoluteAddress(address)) {
        return std::nullopt;
    }
    return address;
}

} // namespace

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // This is ceil(4n / 3), the exact length without padding: 1 byte gives 2 characters and 3
    // bytes give 4.
    encoded.reserve((bytes.size() * 4 + 2) / 3);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto byte = k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u;
            group = group << 8 | byte;
        }
        // n bytes give n + 1 characters; the padding is left out.
        for (std::size_t k = 0; k <= count; ++k) {
            // Example: the two bytes "ab" form the group 0x616200, whose top three 6-bit values
            // 24, 22 and 8 give "YWI".
            encoded += kAlphabet[(group >> (18 - 6 * k)) & 0x3F];
        }
    }
    return encoded;
}

CVideoLookup::CVideoLookup(const Settings& settings, ISettingsStore& idStore,
                           LookupEndpoints endpoints)
    : options_(HttpSessionOptions::FromSettings(settings)), idStore_(idStore),
      endpoints_(std::move(endpoints)) {}

std::optional<HttpReply> CVideoLookup::Fetch(const HttpSessionOptions& options,
                                             const std::string& url, bool post) const {
    HttpRequest request;
    request.url = url;
    request.post = post;
    request.cancelled = cancelled_;
    return HttpFetch(options, request);
}

bool CVideoLookup::QueryPrimaryLookup(const std::string& pageAddress, std::string& videoAddress) {
    // A copy, so the shortened connect timeout applies to this query alone.
    HttpSessionOptions options = options_;
    options.connectTimeout = kPrimaryConnectTimeout;
    const auto reply = Fetch(
        options, endpoints_.primary + "/getvideo/?video_url=" + Base64Encode(pageAddress), true);
    // A missing reply or a refusal gives false, and DetectVideoAddress then goes on to the
    // secondary.
    if (!reply || (options_.proxy.CredentialsInUse() && IsRefusal(reply->status))) {
        return false;
    }
    CXmlReader reader;
    if (!reader.SetText(reply->body) || !reader.FindChild("video_url")) {
        return false;
    }
    const auto address = VideoAddressIn(reader.GetChildText());
    if (!address) {
        return false;
    }
    videoAddress = *address;
    return true;
}

bool CVideoLookup::QuerySecondaryLookup(const std::string& pageAddress, std::string& videoAddress) {
    // Built once; each attempt appends the identifier read at that moment, so an identifier drawn
    // after NoAddress is used by the next attempt.
    const std::string base = endpoints_.secondary + "/webservice/?url=" + Base64Encode(pageAddress);
    for (int attempt = 0; attempt < kSecondaryAttempts && !Cancelled(); ++attempt) {
        switch (QuerySecondaryOnce(base, videoAddress)) {
        case Attempt::Found:
            return true;
        case Attempt::Refused:
            return false;
        case Attempt::NoAddress:
            // The service may know this client under another identifier.
            idStore_.WriteText(kClientIdKey, DrawClientId());
            // When it is not cancelled, three NoAddress answers replace the identifier three times
            // before the lookup gives up.
            break;
        case Attempt::NetworkFailure:
            break;
        }
    }
    return false;
}

CVideoLookup::Attempt CVideoLookup::QuerySecondaryOnce(const std::string& baseAddress,
                                                       std::string& videoAddress) {
    const std::string id = idStore_.ReadText(kClientIdKey, kLookupDefaultClientId);
    const auto reply = Fetch(options_, baseAddress + "&id=" + id, false);
    if (!reply) {
        return Attempt::NetworkFailure;
    }
    if (options_.proxy.CredentialsInUse() && IsRefusal(reply->status)) {
        return Attempt::Refused;
    }
    CXmlReader reader;
    // The address is the text of the url element inside the site element.
    if (!reader.SetText(reply->body) || !reader.FindChild("site") || !reader.EnterChild() ||
        !reader.FindChild("url")) {
        return Attempt::NoAddress;
    }
    const auto address = VideoAddressIn(reader.GetChildText());
    if (!address) {
        return Attempt::NoAddress;
    }
    videoAddress = *address;
    return Attempt::Found;
}

bool CVideoLookup::QueryAddressItself(const std::string& address, std::string& videoAddress,
                                      std::string& fileName) {
    if (Cancelled()) {
        return false;
    }
    // This is the only source that supplies a file name as well.
    const auto video = CheckDirectVideo(options_, address, cancelled_);
    if (!video) {
        return false;
    }
    videoAddress = video->address;
    fileName = video->fileName;
    return true;
}

void DetectVideoAddress(DetectionRequest& request, CVideoLookup& lookup,
                        const std::function<void(bool found)>& report) {
    std::string videoAddress;
    std::string fileName;
    // The || chain stops at the first source that succeeds, so later sources are not contacted
    // after it.
    const bool found = lookup.QueryPrimaryLookup(request.pageAddress, videoAddress) ||
                       lookup.QuerySecondaryLookup(request.pageAddress, videoAddress) ||
                       lookup.QueryAddressItself(request.pageAddress, videoAddress, fileName);
    if (found) {
        request.videoAddress = videoAddress;
        // When the primary or the secondary found the address, fileName is still empty, so the
        // request's name is emptied too.
        request.fileName = fileName;
    }
    report(found);
}

} // namespace brelox
