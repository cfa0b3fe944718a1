#pragma once
// Test hook of the lock-order records; production code never calls it.

#include <cstdint>

namespace utility::detail {

// Adds an acquisition of lock `id` to the calling thread's tree, under the innermost lock
// the thread holds; the thread's tree joins the finished list when the thread ends.
void RecordLock(uint64_t id, const char* name);
// Marks the innermost hold of lock `id` as released.
void RecordUnlock(uint64_t id);
// Empties the finished-thread list, so that one process can run several examples.
void ClearFinishedThreads();

}  // namespace utility::detail
