#pragma once

#include "app/settings.h"

#include <chrono>
#include <memory>
#include <string>

typedef void CURL;

namespace brelox {

// How every connection of the program is opened: the user agent, direct or through the named
// proxy of the settings (the system's proxy variables are never used), and the proxy's user name
// and password when both UseProxy and NeedPassWD are set.
struct HttpSessionOptions {
    bool useProxy = false;
    std::string proxyAddr;
    bool sendCredentials = false;
    std::string proxyUser;
    std::string proxyPassword;
    std::chrono::seconds connectTimeout{30};
    // A transfer that brings no byte for this long has failed.
    std::chrono::seconds stallTimeout{60};

    static HttpSessionOptions FromSettings(const Settings& settings);
};

inline constexpr const char* kUserAgent = "Mozilla/4.0";

// One libcurl easy handle set up with the session options; lives for one lookup or one download.
class CHttpSession {
public:
    explicit CHttpSession(const HttpSessionOptions& options);
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // nullptr when the proxy address cannot be used or libcurl could not make a handle;
    // Problem then says why.
    CURL* Handle() const { return handle_; }
    const std::string& Problem() const { return problem_; }
    const HttpSessionOptions& Options() const { return options_; }

private:
    HttpSessionOptions options_;
    CURL* handle_ = nullptr;
    std::string problem_;
};

} // namespace brelox
