/*
 * Entry point: hands the arguments to the command-line application and returns its exit code.
 */
#include "cli/app.hpp"

int main(int argc, char** argv) { return murmex::cli::main(argc, argv); }
