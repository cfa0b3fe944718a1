#pragma once
// Whole-file reading and writing. Writes go to a temporary file beside the destination that
// is renamed over it only when complete, so a failed write never leaves a truncated file.

#include <cstdint>
#include <string>
#include <vector>

namespace utility {

// The whole file; empty when it cannot be opened or a read fails.
std::vector<uint8_t> ReadFile(const std::string& path);

// Results: 0 written, 1 the file cannot be opened (or put in place), 2 a write was short,
// -1 closing failed. On any failure the destination is as it was.
int WriteFile(const std::string& path, const void* data, uint64_t length);

// Writes the source's bytes to the destination unless it already holds exactly them.
// Results: 0 copied or already identical, 1 the source is empty or unreadable or the
// destination cannot be opened, 2 a write was short, -1 closing failed.
int CopyFileIfDifferent(const std::string& source, const std::string& destination);

}  // namespace utility
