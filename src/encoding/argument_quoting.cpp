/*
 * Converts one argument into a quoted form and splits a whole command line back into arguments,
 * under the same backslash and quote rules. QuoteArgument's output is built so that
 * SplitCommandLine reads it back as exactly one argument. Both walk the text once, count each run
 * of backslashes, and decide what the run means only at the character that ends it.
 */
#include "encoding/argument_quoting.h"

namespace brelox {

std::string QuoteArgument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote must be doubled, and the quote itself escaped.
        const std::size_t repeat = c == '"' ? backslashes * 2 + 1 : backslashes;
        // For the argument a\"b the quote arrives with one pending backslash, so repeat is 3 and
        // the output is "a\\\"b". Splitting that gives one backslash and a literal quote again.
        quoted.append(repeat, '\\');
        quoted += c;
        backslashes = 0;
    }
    // The closing quote follows: trailing backslashes are doubled so that it still closes.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false; // distinguishes "" (an empty argument) from nothing at all
    bool inQuotes = false;
    std::size_t backslashes = 0;

    for (char c : commandLine) {
        if (c == '\\') {
            ++backslashes;
            inArgument = true;
            continue;
        }
        if (c == '"') {
            // Each pair of backslashes before a quote gives one backslash. An odd one left over
            // makes the quote literal; otherwise the quote toggles grouping. For example, three
            // backslashes and a quote give one backslash and a quote.
            current.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                current += '"';
            } else {
                inQuotes = !inQuotes;
            }
            backslashes = 0;
            inArgument = true;
            continue;
        }
        current.append(backslashes, '\\');
        backslashes = 0;
        if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        current += c;
        inArgument = true;
    }
    current.append(backslashes, '\\');
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

} // namespace brelox
