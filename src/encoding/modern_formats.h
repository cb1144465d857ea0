#pragma once

#include "encoding/profiles.h"

#include <string>
#include <vector>

namespace brelox {

// The formats of today, after the eleven in the format list. Each names its container and codecs
// in its own table row: its option lists and presets, and the arguments it gives the engine.

// The profiles, in display order.
std::vector<Profile> ModernProfiles();

// True for a profile name that AppendModernProfiles adds.
bool IsModernFormat(const std::string& profileName);

// The engine's arguments between the input and the output for a modern format, from the task's
// options; empty for any other name. An option text the format does not offer gives no argument
// of its own, so the engine's default stands in.
std::vector<std::string> ModernFormatArguments(const std::string& profileName,
                                               const AdvancedOptions& options);

} // namespace brelox
