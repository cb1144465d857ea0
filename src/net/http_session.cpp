#include "net/http_session.h"

namespace brelox {

HttpSessionOptions HttpSessionOptions::FromSettings(const Settings& settings) {
    HttpSessionOptions options;
    options.proxy = settings.proxy;
    return options;
}

} // namespace brelox
