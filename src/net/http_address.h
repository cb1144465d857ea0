#pragma once

#include <optional>
#include <string>

namespace brelox {

// An address as a browser sends it: surrounding white space dropped, and the bytes that may not
// stand in a URL (spaces, control characters, non-ASCII bytes, quotes and the like) escaped as
// %XX. Escapes already there and the URL's own delimiters stay as they are.
std::string EscapeUrl(const std::string& address);

// True when the address a user typed, as EscapeUrl makes it, is absolute: a scheme for fetching
// files (http, https, ftp and their like), a server, and a port that is given or the scheme's own.
bool IsAbsoluteWebAddress(const std::string& address);

// A proxy in the two forms the HTTP libraries take it.
struct ProxyAddress {
    // "http://host:port", with the user name and password in it when given; empty when the
    // address cannot be used.
    std::string url;
    std::string hostPort; // "host:port" alone
    std::string problem;  // why the address cannot be used, for the user
};

// Reads the proxy address of the settings as the user may have written it: "host", "host:port"
// or "http://host:port" (no port means 80), or a list by protocol such as "http=host:port
// https=host:port" of which the entry for http counts; spaces around it are dropped. The user
// name and password never go into it: they travel apart, so nothing in them is read as part of
// an address.
ProxyAddress ParseProxyAddress(const std::string& text);

// True when `text` names a scheme and a server ("http://host/v.flv", "rtmp://host:1935/x");
// "none", a bare path or "file:///x" do not.
bool IsAbsoluteAddress(const std::string& text);

} // namespace brelox
