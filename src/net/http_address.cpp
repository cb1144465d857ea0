#include "net/http_address.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

// Text that is all white space gives an empty view; otherwise "  a b \n" gives "a b".
std::string_view Trim(std::string_view text) {
    const auto start = text.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(kWhiteSpace) - start + 1);
}

// Four chars hold '%', two uppercase hex digits and the terminator: byte 0x20 becomes "%20".
void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
    out += escaped;
}

// Runs of spaces, tabs and semicolons count as one break: "http=a:1; https=b:2" gives "http=a:1"
// and "https=b:2".
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        const auto start = text.find_first_not_of(" \t;");
        if (start == std::string_view::npos) {
            return words;
        }
        text.remove_prefix(start);
        // For the last word find_first_of gives npos, and min turns that into size. That empties
        // the text, so the next pass returns.
        const auto end = std::min(text.find_first_of(" \t;"), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// The entry that serves http: the only one, or the one marked "http=".
std::string_view EntryForHttp(std::string_view text) {
    // A single word without '=' serves every protocol. "https=b:2" alone gives an empty entry,
    // which is later reported as naming no host.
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

// These checks come before stol, so stol never throws: the text is at most five digits. "0" and
// "70000" fail, and "08080" passes as 8080.
bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    const long port = std::stol(std::string(text));
    return port >= 1 && port <= kHighestPort;
}

// Follows the URI scheme syntax: a letter, then letters, digits, '+', '-' or '.'.
bool IsScheme(std::string_view text) {
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !isLetter(text.front())) {
        return false;
    }
    for (const char c : text) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// A server name or address: no white space, control characters or URL delimiters in it.
bool IsHostText(std::string_view host) {
    // Unlike EscapeUrl, this lets bytes of 0x80 and above through, so non-ASCII host names pass.
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || kNotInUrl.find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

// '%' is not in kNotInUrl, so escapes already there stay: "a b%20" becomes "a%20b%20". DEL and
// non-ASCII bytes are escaped too.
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
    static constexpr std::string_view kFetchSchemes[] = {"http", "https", "ftp", "ftps",
                                                         "rtmp", "rtsp",  "mms", "gopher"};
    // Escaping first means a typed space or tab does not make IsAbsoluteAddress reject the address
    // as blank.
    const std::string escaped = EscapeUrl(address);
    const auto mark = escaped.find(kSchemeMark);
    if (mark == std::string::npos) {
        return false;
    }
    std::string scheme = escaped.substr(0, mark);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(kFetchSchemes), std::end(kFetchSchemes), scheme) !=
               std::end(kFetchSchemes) &&
           IsAbsoluteAddress(escaped);
}

ProxyAddress ParseProxyAddress(const std::string& text) {
    // "http=proxy:3128 https=other:1" gives the entry "proxy:3128".
    std::string_view entry = EntryForHttp(Trim(text));
    if (entry.starts_with(kProxyScheme)) {
        entry.remove_prefix(kProxyScheme.size());
    }
    if (!entry.empty() && entry.back() == '/') {
        entry.remove_suffix(1);
    }
    // The message quotes the setting as written, untrimmed.
    const auto unusable = [&text](const std::string& why) {
        return ProxyAddress{{}, {}, "the proxy address \"" + text + "\" " + why};
    };
    if (entry.find(kSchemeMark) != std::string_view::npos) {
        return unusable("names a protocol other than http");
    }
    // A bracketed IPv6 address holds colons of its own.
    const auto hostEnd = entry.starts_with('[') ? entry.find(']') : std::string_view::npos;
    // For "[::1]:8080" the search starts at ']', so the host is "[::1]", brackets kept, and the
    // port is "8080".
    const auto colon = entry.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
    const std::string_view host = entry.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos
                                      ? std::string_view(kDefaultProxyPort)
                                      : entry.substr(colon + 1);
    // '@' is refused, so credentials cannot ride in the address. '/' and '=' are refused as well.
    if (host.empty() || host.find_first_of(" \t@/=") != std::string_view::npos) {
        return unusable("names no host");
    }
    if (!IsPort(port)) {
        return unusable("has no usable port");
    }
    const std::string hostPort = std::string(host) + ':' + std::string(port);
    return {std::string(kProxyScheme) + hostPort, hostPort, {}};
}

bool IsAbsoluteAddress(const std::string& text) {
    const std::string_view address(text);
    // What a lookup service answers is taken as it is: blanks anywhere mean no address.
    const bool blank = std::any_of(address.begin(), address.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    // Any byte up to 0x20 makes the whole text fail here.
    const auto mark = blank ? std::string_view::npos : address.find(kSchemeMark);
    if (mark == std::string_view::npos || !IsScheme(address.substr(0, mark))) {
        return false;
    }
    std::string_view authority = address.substr(mark + kSchemeMark.size());
    // The authority ends at the first '/', '?' or '#'.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' ends the user part, so a password that holds '@' is still dropped whole.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const auto hostEnd = authority.starts_with('[') ? authority.find(']') : std::string_view::npos;
    // An unclosed '[' is refused.
    if (authority.starts_with('[') && hostEnd == std::string_view::npos) {
        return false;
    }
    const auto colon = authority.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd);
    const std::string_view host = authority.substr(0, colon);
    const bool portFine = colon == std::string_view::npos || colon + 1 == authority.size() ||
                          IsPort(authority.substr(colon + 1));
    return !host.empty() && IsHostText(host) && portFine;
}

} // namespace brelox
