#pragma once

#include <string>
#include <string_view>

namespace brelox {

// Text is UTF-8 inside the program and UTF-16 at the Windows calls; bytes that are no UTF-8
// become U+FFFD rather than cutting the text short.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

} // namespace brelox
