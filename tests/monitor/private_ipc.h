#pragma once
// System V keys come from ftok, which folds a file's inode into 16 bits: key files of unrelated
// processes can map to one semaphore, and one test's clean-up could then remove or hold another
// test's objects. A private IPC namespace (when the test may make one) keeps every semaphore and
// segment of a test, and of the processes it starts, to itself; the objects go with the namespace.

#include <sched.h>

namespace testsupport {

// Moves the calling thread (and the processes it starts from now on) into a new IPC namespace.
// False where that is not permitted; the tests still run, serialised by ctest.
inline bool PrivateIpcNamespace() { return ::unshare(CLONE_NEWIPC) == 0; }

}  // namespace testsupport
