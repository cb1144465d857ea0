#include "net/http_session.h"

namespace brelox {

HttpSessionOptions HttpSessionOptions::FromSettings(const Settings& settings) {
    HttpSessionOptions options;
    options.useProxy = settings.UseProxy != 0;
    options.proxyAddr = settings.ProxyAddr;
    options.sendCredentials = settings.ProxyCredentialsInUse();
    options.proxyUser = settings.ProxyUser;
    options.proxyPassword = settings.ProxyPassWD;
    return options;
}

} // namespace brelox
