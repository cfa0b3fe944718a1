/*
 * Passes the command line and standard output to chunkscope::Run and exits with its result.
 */
#include <iostream>

#include "chunkscope/report.h"

int main(int argc, char** argv) { return chunkscope::Run(argc, argv, std::cout); }
