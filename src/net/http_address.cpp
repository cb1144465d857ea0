#include "net/http_address.h"

#include <cstdio>
#include <curl/curl.h>
#include <string_view>
#include <vector>

namespace brelox {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";
constexpr std::string_view kNotInUrl = "\"<>\\^`{|}";
constexpr std::string_view kProxyScheme = "http://";
constexpr std::string_view kSchemeMark = "://";
constexpr std::string_view kListedProtocol = "http=";
constexpr const char* kDefaultProxyPort = "80";
constexpr long kHighestPort = 65535;

std::string_view Trim(std::string_view text) {
    const auto start = text.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(kWhiteSpace) - start + 1);
}

void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
    out += escaped;
}

// Every byte but the unreserved ones: a user name or password taken literally.
std::string EscapeAll(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
        } else {
            AppendEscaped(out, byte);
        }
    }
    return out;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        const auto start = text.find_first_not_of(" \t;");
        if (start == std::string_view::npos) {
            return words;
        }
        text.remove_prefix(start);
        const auto end = std::min(text.find_first_of(" \t;"), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// The entry that serves http: the only one, or the one marked "http=".
std::string_view EntryForHttp(std::string_view text) {
    const auto words = Words(text);
    if (words.size() == 1 && words[0].find('=') == std::string_view::npos) {
        return words[0];
    }
    for (const auto word : words) {
        if (word.starts_with(kListedProtocol)) {
            return word.substr(kListedProtocol.size());
        }
    }
    return {};
}

bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    const long port = std::stol(std::string(text));
    return port >= 1 && port <= kHighestPort;
}

} // namespace

std::string EscapeUrl(const std::string& address) {
    std::string out;
    for (const char c : Trim(address)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || kNotInUrl.find(c) != std::string_view::npos) {
            AppendEscaped(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

bool IsAbsoluteWebAddress(const std::string& address) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return false;
    }
    const std::string escaped = EscapeUrl(address);
    // The transfer library reads "http:///watch" as the server "watch"; a server must be named.
    const auto mark = escaped.find(kSchemeMark);
    bool absolute = mark != std::string::npos &&
                    escaped.compare(mark + kSchemeMark.size(), 1, "/") != 0 &&
                    curl_url_set(url, CURLUPART_URL, escaped.c_str(), 0) == CURLUE_OK;
    for (const CURLUPart part :
         {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PATH, CURLUPART_PORT}) {
        char* text = nullptr;
        absolute = absolute && curl_url_get(url, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK &&
                   text != nullptr && *text != '\0';
        curl_free(text);
    }
    curl_url_cleanup(url);
    return absolute;
}

ProxyAddress ParseProxyAddress(const std::string& text, bool credentials, const std::string& user,
                               const std::string& password) {
    std::string_view entry = EntryForHttp(Trim(text));
    if (entry.starts_with(kProxyScheme)) {
        entry.remove_prefix(kProxyScheme.size());
    }
    if (!entry.empty() && entry.back() == '/') {
        entry.remove_suffix(1);
    }
    const auto unusable = [&text](const std::string& why) {
        return ProxyAddress{{}, "the proxy address \"" + text + "\" " + why};
    };
    if (entry.find(kSchemeMark) != std::string_view::npos) {
        return unusable("names a protocol other than http");
    }
    // A bracketed IPv6 address holds colons of its own.
    const auto hostEnd = entry.starts_with('[') ? entry.find(']') : std::string_view::npos;
    const auto colon = entry.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
    const std::string_view host = entry.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos
                                      ? std::string_view(kDefaultProxyPort)
                                      : entry.substr(colon + 1);
    if (host.empty() || host.find_first_of(" \t@/=") != std::string_view::npos) {
        return unusable("names no host");
    }
    if (!IsPort(port)) {
        return unusable("has no usable port");
    }
    std::string url(kProxyScheme);
    if (credentials) {
        url += EscapeAll(user) + ':' + EscapeAll(password) + '@';
    }
    url += host;
    url += ':';
    url += port;
    return {url, {}};
}

} // namespace brelox
