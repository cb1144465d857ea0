#pragma once

#include <string>
#include <vector>

namespace brelox {

// A command line is one text, split into arguments with the usual Windows rules: spaces and tabs
// separate, double quotes group, and backslashes escape a double quote (2n backslashes before a
// quote give n backslashes and a grouping quote, 2n+1 give n backslashes and a literal quote).
// Backslashes not followed by a quote are literal.

// Encloses `argument` in double quotes, escaped so that SplitCommandLine returns it unchanged.
std::string QuoteArgument(const std::string& argument);

std::vector<std::string> SplitCommandLine(const std::string& commandLine);

} // namespace brelox
