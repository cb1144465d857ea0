/*
 * Runs BreloxMain with the command line; its result is the exit code.
 */
#include "ui/application.h"

int main(int argc, char* argv[]) {
    return brelox::BreloxMain(argc, argv);
}
