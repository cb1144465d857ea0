/*
 * Parses the header fields a download depends on: the media type of Content-Type, the file name of
 * Content-Disposition, the span of Content-Range and the validator for a later range request.
 * Disposition names come from Parameters, which splits on semicolons outside quoted strings and
 * then unquotes each value. A filename* value also goes through ExtendedValue, which
 * percent-decodes it and converts it to UTF-8. Content-Range numbers go through Number, which
 * accepts only text made of digits from end to end.
 */
#include "net/http_reply_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace brelox {
namespace {

constexpr std::string_view kWeakTagStart = "W/";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A parameter's value: a quoted string without its quotes and escapes, or a token as it is.
std::string Unquote(std::string_view value) {
    if (value.empty() || value.front() != '"') {
        return std::string(value);
    }
    std::string text;
    // The loop stops at the closing quote, so anything after it is dropped: "a\"b" x gives a"b. A
    // backslash as the very last character is kept as it is.
    for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        text += value[i];
    }
    return text;
}

// The parameters after the first ';', split where no quoted string holds the ';'.
std::vector<std::pair<std::string, std::string>> Parameters(std::string_view field) {
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::string_view> pieces;
    bool quoted = false;
    std::size_t start = 0;
    // i runs one past the end so the last piece is pushed too. Inside quotes a backslash skips the
    // next character, so an escaped quote does not end the quoted string.
    for (std::size_t i = 0; i <= field.size(); ++i) {
        if (i == field.size() || (field[i] == ';' && !quoted)) {
            pieces.push_back(field.substr(start, i - start));
            start = i + 1;
        } else if (field[i] == '\\' && quoted) {
            ++i;
        } else if (field[i] == '"') {
            quoted = !quoted;
        }
    }
    // Piece 0 is the disposition type itself, not a parameter, and pieces without '=' are dropped.
    // Names are lowered, so FileName* still matches filename*.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const auto equals = pieces[k].find('=');
        if (equals != std::string_view::npos) {
            parameters.emplace_back(Lower(TrimFieldValue(pieces[k].substr(0, equals))),
                                    Unquote(TrimFieldValue(pieces[k].substr(equals + 1))));
        }
    }
    return parameters;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two more characters follow and both are hex digits; "%4" at
        // the end or "%zz" passes through unchanged.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string Utf8FromLatin1(std::string_view text) {
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Latin-1 code points equal their byte values, so each byte from 0x80 up becomes two
            // UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// charset'language'percent-encoded text; empty for a character set other than those two.
std::string ExtendedValue(std::string_view value) {
    const auto firstQuote = value.find('\'');
    const auto secondQuote =
        firstQuote == std::string_view::npos ? firstQuote : value.find('\'', firstQuote + 1);
    // Without two quotes the value is not in extended form and gives empty, so the caller falls
    // back to filename. The language between the quotes is ignored.
    if (secondQuote == std::string_view::npos) {
        return {};
    }
    const std::string charset = Lower(value.substr(0, firstQuote));
    const std::string text = PercentDecode(value.substr(secondQuote + 1));
    if (charset == "utf-8") {
        return text;
    }
    return charset == "iso-8859-1" ? Utf8FromLatin1(text) : std::string();
}

std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A sign, spaces, trailing text or a number beyond 64 bits all fail.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string MediaType(const std::string& contentType) {
    const std::string_view field(contentType);
    // Without a ';', find gives npos and substr takes the whole field.
    return Lower(TrimFieldValue(field.substr(0, field.find(';'))));
}

std::string DispositionFileName(const std::string& contentDisposition) {
    std::string plain;
    for (const auto& [name, value] : Parameters(contentDisposition)) {
        // A decodable filename* wins wherever it stands, and an undecodable one is skipped. Only
        // the first plain filename is kept, as the fallback.
        if (name == "filename*") {
            const std::string extended = ExtendedValue(value);
            if (!extended.empty()) {
                return extended;
            }
        } else if (name == "filename" && plain.empty()) {
            plain = value;
        }
    }
    return plain;
}

std::optional<ContentRange> ParseContentRange(const std::string& field) {
    const std::string_view text = TrimFieldValue(field);
    constexpr std::string_view kUnit = "bytes ";
    if (!text.starts_with(kUnit)) {
        return std::nullopt;
    }
    const std::string_view range = text.substr(kUnit.size());
    const auto dash = range.find('-');
    const auto slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = Number(range.substr(0, dash));
    const auto last = Number(range.substr(dash + 1, slash - dash - 1));
    const std::string_view complete = range.substr(slash + 1);
    const auto completeLength = Number(complete);
    if (!first || !last || *last < *first || (complete != "*" && !completeLength) ||
        (completeLength && *last >= *completeLength)) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, completeLength};
}

DownloadValidator ValidatorOf(const HttpReplyHead& head) {
    DownloadValidator validator;
    const std::string tag = head.Field("ETag");
    // An absent or weak tag falls back to Last-Modified, which may itself be empty; at most one of
    // the two is set.
    if (!tag.empty() && !tag.starts_with(kWeakTagStart)) {
        validator.entityTag = tag;
    } else {
        validator.lastModified = head.Field("Last-Modified");
    }
    return validator;
}

} // namespace brelox
