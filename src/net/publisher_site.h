#pragma once

namespace brelox {

// The publisher's web site, until a real address is known. The primary address lookup answers
// there, and the banner and the pages the dialogs open live there.
inline constexpr const char* kPublisherWebSite = "http://www.brelox.example";

} // namespace brelox
