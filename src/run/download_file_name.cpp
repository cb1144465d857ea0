/*
 * Turns a server-given name, or else the last path segment of a video address, into one safe file
 * name, and finds a free path for it. Only the address segment is percent-decoded; both then pass
 * through ReplaceUnsafe, Trim and LimitLength in that order. The first non-empty result wins, else
 * the fallback name. UniqueDownloadPath inserts " (n)" before the extension found by
 * ExtensionStart while `taken` accepts the candidate.
 */
#include "run/download_file_name.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace brelox {
namespace {

// Refused in file names by Windows, where the same tasks may run; '/' by every system.
constexpr std::string_view kUnsafeCharacters = "/\\:*?\"<>|";
constexpr char kReplacement = '_';
// Counts the dot, so ".mp4" takes 4 of these bytes.
constexpr std::size_t kMaxExtensionBytes = 16;

// The path of the address without its query and fragment, still percent-encoded; empty when it
// is no address.
std::string AddressPath(const std::string& address) {
    const auto mark = address.find("://");
    // No scheme separator, or one with no scheme before it, gives an empty path.
    if (mark == std::string::npos || mark == 0) {
        return {};
    }
    const auto pathStart = address.find_first_of("/?#", mark + 3);
    if (pathStart == std::string::npos || address[pathStart] != '/') {
        return "/";
    }
    return address.substr(pathStart, address.find_first_of("?#", pathStart) - pathStart);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A '%' that does not start two hex digits stays as it is.
std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow: "%41" gives 'A', while a trailing "%4" stays as it is. A
        // decoded byte may be NUL or '/', which ReplaceUnsafe later replaces.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // The minimums reject overlong forms, e.g. C0 80 decodes to 0, below 0x80, so it gives 0.
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (next & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value < minimum || value > 0x10FFFF || surrogate ? 0 : length;
}

bool IsUnsafe(unsigned char c) {
    return c < 0x20 || c == 0x7F ||
           kUnsafeCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string ReplaceUnsafe(std::string_view text) {
    std::string safe;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // Each byte of an invalid sequence becomes one '_', while valid multi-byte characters are
        // copied whole and never counted as unsafe.
        if (length == 0 || (length == 1 && IsUnsafe(static_cast<unsigned char>(text[i])))) {
            safe += kReplacement;
            ++i;
            continue;
        }
        safe.append(text.substr(i, length));
        i += length;
    }
    return safe;
}

// Spaces and dots at either end make names that some systems cut or hide.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" .");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" .");
    // " .name. " gives "name"; a name of only dots, such as "." or "..", becomes empty and falls
    // through to the next source.
    return text.substr(first, last - first + 1);
}

// Where the extension starts; the name's length when it has none. A leading dot starts none.
std::size_t ExtensionStart(const std::string& name) {
    const auto dot = name.rfind('.');
    // "a.tar.gz" gives ".gz"; a dot more than 16 bytes from the end starts no extension.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes) {
        return name.size();
    }
    return dot;
}

// Cuts at a character boundary, never inside a UTF-8 sequence.
std::string CutToBytes(const std::string& text, std::size_t limit) {
    std::size_t end = 0;
    while (end < text.size()) {
        // An invalid byte still advances one, so the loop always ends.
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text, end));
        if (end + length > limit) {
            break;
        }
        end += length;
    }
    return text.substr(0, end);
}

std::string LimitLength(const std::string& name) {
    if (name.size() <= kMaxDownloadNameBytes) {
        return name;
    }
    const std::size_t split = ExtensionStart(name);
    const std::string extension = name.substr(split);
    // E.g. with ".mp4" the stem is cut to 196 bytes, then trimmed again because the cut can leave
    // spaces or dots at its end.
    return Trim(CutToBytes(name.substr(0, split), kMaxDownloadNameBytes - extension.size())) +
           extension;
}

} // namespace

std::string DownloadFileName(const std::string& videoAddress, const std::string& serverName) {
    const std::string given = LimitLength(Trim(ReplaceUnsafe(serverName)));
    if (!given.empty()) {
        return given;
    }
    const std::string path = AddressPath(videoAddress);
    // An empty path makes rfind return npos, and npos + 1 wraps to 0, so the segment is empty, as
    // it is for "/".
    const std::string segment = path.substr(path.rfind('/') + 1);
    const std::string name = LimitLength(Trim(ReplaceUnsafe(PercentDecode(segment))));
    return name.empty() ? kFallbackDownloadName : name;
}

std::string UniqueDownloadPath(const std::string& dir, const std::string& name,
                               const std::function<bool(const std::string& path)>& taken) {
    const std::filesystem::path folder(dir);
    std::string candidate = (folder / name).string();
    const std::size_t split = ExtensionStart(name);
    // Numbering starts at 2: "clip.mp4" is tried, then "clip (2).mp4", "clip (3).mp4" and so on.
    for (int number = 2; taken(candidate); ++number) {
        candidate = (folder / (name.substr(0, split) + " (" + std::to_string(number) + ")" +
                               name.substr(split)))
                        .string();
    }
    return candidate;
}

} // namespace brelox
