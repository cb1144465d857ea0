#pragma once

#include <optional>
#include <string>

namespace brelox {

// An address as a browser sends it: surrounding white space dropped, and the bytes that may not
// stand in a URL (spaces, control characters, non-ASCII bytes, quotes and the like) escaped as
// %XX. Escapes already there and the URL's own delimiters stay as they are.
std::string EscapeUrl(const std::string& address);

// True when the address, as EscapeUrl makes it, is absolute: it splits into a scheme that the
// transfer library knows, a server, a path and a port (given, or the scheme's own).
bool IsAbsoluteWebAddress(const std::string& address);

// A proxy in the form libcurl takes it: "http://host:port", with the user name and password
// in it when given.
struct ProxyAddress {
    std::string url;     // empty when the address cannot be used
    std::string problem; // why not, for the user
};

// Reads the proxy address of the settings as the user may have written it: "host", "host:port"
// or "http://host:port" (no port means 80), or a list by protocol such as "http=host:port
// https=host:port" of which the entry for http counts; spaces around it are dropped. The user
// name and password go in exactly as they are (escaped, so that nothing in them is read as an
// escape or a delimiter); without `credentials` none are added.
ProxyAddress ParseProxyAddress(const std::string& text, bool credentials = false,
                               const std::string& user = {}, const std::string& password = {});

} // namespace brelox
