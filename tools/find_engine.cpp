// Prints the engine that a program standing where this one stands would run: placed beside an
// installed brelox, it answers for that program, through the same function.

#include "encoding/engine_location.h"
#include "encoding/program_path.h"

#include <cstdio>

int main() {
    std::printf("%s\n", brelox::FindEngine(brelox::ProgramDirectory()).c_str());
    return 0;
}
