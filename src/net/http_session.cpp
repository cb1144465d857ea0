/*
 * Holds the header helpers both platform transfers share: trimming, case-blind field lookup and
 * turning raw header lines into name and value pairs, plus the step from settings to session
 * options. AddHeaderLine keeps fields in arrival order and Field returns the first match, so a
 * repeated field answers with its first value.
 */
#include "net/http_session.h"

#include <algorithm>
#include <cctype>

namespace brelox {
namespace {

// Unequal lengths fail before any character is compared.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

constexpr std::string_view kFieldSpaces = " \t\r\n";

} // namespace

std::string_view TrimFieldValue(std::string_view text) {
    const auto start = text.find_first_not_of(kFieldSpaces);
    if (start == std::string_view::npos) {
        return {};
    }
    // A non-space was found, so find_last_not_of cannot fail here: "  a b \r\n" gives "a b".
    return text.substr(start, text.find_last_not_of(kFieldSpaces) - start + 1);
}

HttpSessionOptions HttpSessionOptions::FromSettings(const Settings& settings) {
    HttpSessionOptions options;
    // Only the proxy comes from the settings; the time-outs keep their defaults.
    options.proxy = settings.proxy;
    return options;
}

std::string HttpReplyHead::Field(std::string_view name) const {
    for (const auto& [fieldName, value] : fields) {
        if (SameName(fieldName, name)) {
            return value;
        }
    }
    return {};
}

void AddHeaderLine(HttpReplyHead& head, std::string_view line) {
    const auto colon = line.find(':');
    // A status line has no colon before its first space; a folded line starts with a space.
    if (colon == std::string_view::npos || colon == 0 ||
        line.substr(0, colon).find_first_of(kFieldSpaces) != std::string_view::npos) {
        return;
    }
    // The name is kept as sent, while the value loses its spaces and the line end a raw header
    // line carries.
    head.fields.emplace_back(std::string(line.substr(0, colon)),
                             std::string(TrimFieldValue(line.substr(colon + 1))));
}

} // namespace brelox
