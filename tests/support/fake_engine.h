#pragma once

#include <string>

namespace brelox::testing {

// The command line of the fake engine (tests/fixtures/fake_engine.cpp) playing
// tests/fixtures/engine/<transcript>.txt, with an optional argument (the marker of "first-run").
std::string FakeEngineLine(const std::string& transcript, const std::string& argument = {});

// An engine path where no program is.
std::string MissingEnginePath();

inline constexpr const char* kFakeEnginePath = BRELOX_FAKE_ENGINE_PATH;

} // namespace brelox::testing
