/*
 * Builds quoted command lines that run the fake engine on a transcript fixture, and names a
 * fixture path that holds no program.
 */
#include "support/fake_engine.h"

#include "encoding/argument_quoting.h"
#include "support/test_support.h"

namespace brelox::testing {

std::string FakeEngineLine(const std::string& transcript, const std::string& argument) {
    std::string line = QuoteArgument(kFakeEnginePath) + ' ' +
                       QuoteArgument(std::string(kFixturesDir) + "/engine/" + transcript + ".txt");
    // An empty argument is left off the line entirely.
    if (!argument.empty()) {
        line += ' ' + QuoteArgument(argument);
    }
    return line;
}

std::string MissingEnginePath() {
    return std::string(kFixturesDir) + "/engine/does-not-exist";
}

} // namespace brelox::testing
