#pragma once

#include <functional>
#include <string>

namespace brelox {

// The name under which a network video is kept until it is converted: the last path segment of
// its address, percent-decoded and made safe as one file name (no '/', no NUL, no control
// characters, no characters other systems refuse, no invalid UTF-8, not "." or "..", at most
// kMaxDownloadNameBytes bytes). "video" when nothing usable is left. A name the server gave for
// the file (`serverName`, as its Content-Disposition said it, not percent-decoded) comes first when
// anything usable is left of it.
std::string DownloadFileName(const std::string& videoAddress, const std::string& serverName = {});

inline constexpr std::size_t kMaxDownloadNameBytes = 200;
inline constexpr const char* kFallbackDownloadName = "video";

// `dir`/`name`, or the first of "stem (2).ext", "stem (3).ext", ... that `taken` refuses.
std::string UniqueDownloadPath(const std::string& dir, const std::string& name,
                               const std::function<bool(const std::string& path)>& taken);

} // namespace brelox
