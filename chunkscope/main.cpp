#include <iostream>

#include "chunkscope/inspector.h"

int main(int argc, char** argv) { return chunkscope::Run(argc, argv, std::cout); }
