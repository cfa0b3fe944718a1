#pragma once
// The inspector: opens one recording store, prints its header values and chunk counts, then
// every track's time span and number of data chunks, and reports data chunks listed twice.
// Opening the store and its tracks repairs what they repair, on disk.

#include <ostream>

namespace chunkscope {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCommandLine = 1;
inline constexpr int kExitProbe = 2;
inline constexpr int kExitOpen = 3;
inline constexpr int kExitTrack = 4;
inline constexpr int kExitNoPath = 5;

// Runs the inspector on a command line; the report goes to `out`. Returns the exit code.
int Run(int argc, const char* const* argv, std::ostream& out);

}  // namespace chunkscope
