#pragma once
// Lock-order debugging: per-thread trees of nested lock acquisitions, collected from every
// thread when it ends, and printers of lock names, nesting and potential deadlocks (cycles
// in the lock order). Production code records nothing, so the printers report empty trees.

#include <cstdint>
#include <list>

namespace utility {

struct LockNode {
  uint64_t id = 0;              // identifies one mutex
  const char* name = nullptr;   // its debug name, may be null
  std::list<LockNode> children; // locks taken while this one was held, in order
};

// "Mutex Names\n", then "<id> <name>\n" per distinct named identifier, first seen first.
void PrintMutexNames();

// Per finished thread: "Thread <n>\n", its lock trees, then an empty line.
void PrintThreads();

// "Potential Deadlocks\n", one line per cycle in the lock order ("<id> " per lock on the
// path), then an empty line. A cycle is listed once from each of its locks.
void PrintPotentialDeadlocks();

// Erases, with everything below it, every acquisition of a lock that the same path already
// holds (a recursive re-lock). Top-level nodes stay.
void RemoveRecursiveLocks();

}  // namespace utility
