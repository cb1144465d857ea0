#pragma once

#include <string>

namespace brelox {

// Whether a window can be shown at all: the toolkit aborts the process when it finds no display,
// so the program asks first. Empty when a display answers; otherwise one line saying why not.
std::string MissingDisplayReason();

} // namespace brelox
