/*
 * Feeds lock and unlock events, given as plain numbers, to the lock-order recorder and compares
 * the exact text of its three reports. No real mutex is involved, so even orders that could
 * deadlock are harmless to replay. Each recording thread is joined before the next one starts,
 * which fixes the thread numbers in the output. The list of finished threads outlives a single
 * test, so the fixture clears it on both sides.
 */
#include "utility/lock_order.h"

#include "utility/lock_order_internal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

using utility::detail::RecordLock;
using utility::detail::RecordUnlock;

// Runs `body` on a thread of its own and waits for it, so its tree joins the list in order.
void OnThread(const std::function<void()>& body) { std::thread(body).join(); }

// Captures what the printer sends to standard output. Captures cannot nest, so `print` must not
// start one of its own.
std::string Printed(void (*print)()) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

class LockOrder : public ::testing::Test {
 protected:
  // A tree left from an earlier test would take the number "Thread 1" and shift the expected ones.
  void SetUp() override { utility::detail::ClearFinishedThreads(); }
  void TearDown() override { utility::detail::ClearFinishedThreads(); }
};

TEST_F(LockOrder, EmptyList) {
  EXPECT_EQ(Printed(utility::PrintMutexNames), "Mutex Names\n");
  EXPECT_EQ(Printed(utility::PrintThreads), "");
  EXPECT_EQ(Printed(utility::PrintPotentialDeadlocks), "Potential Deadlocks\n\n");
}

TEST_F(LockOrder, ThreadsWithoutLocksAddNothing) {
  OnThread([] {});
  OnThread([] { RecordUnlock(1); });  // uses the record, takes nothing
  EXPECT_EQ(Printed(utility::PrintThreads), "");
}

TEST_F(LockOrder, TwoThreadsWithAPotentialDeadlock) {
  OnThread([] {
    RecordLock(1, "librecorder::File::mutex_");
    RecordLock(2, "librecorder::Track::mutex_");
    // A lock without a name still gets its place in the tree but is absent from the name list.
    RecordLock(3, nullptr);
    RecordUnlock(3);
    // 3 has been released, so 4 becomes a second child of 2 rather than a child of 3.
    RecordLock(4, "socket::ConnectionBlock::mutex_");
    RecordUnlock(4);
    RecordUnlock(2);
    RecordLock(5, nullptr);
    RecordUnlock(5);
    RecordUnlock(1);
    // Nothing is held here, so 12 starts a second root within the same thread.
    RecordLock(12, "x");
    RecordUnlock(12);
  });
  OnThread([] {
    // The reverse order of the first thread's 1 -> 2.
    RecordLock(2, "librecorder::Track::mutex_");
    RecordLock(1, "librecorder::File::mutex_");
    RecordUnlock(1);
    RecordUnlock(2);
    // The first thread recorded 5 without a name; the name given here is the one that gets listed.
    RecordLock(5, "late::name");
    RecordUnlock(5);
  });

  // Names appear once each, in the order they were first given and not by number, which is why 5
  // follows 12.
  EXPECT_EQ(Printed(utility::PrintMutexNames),
            "Mutex Names\n"
            "1 librecorder::File::mutex_\n"
            "2 librecorder::Track::mutex_\n"
            "4 socket::ConnectionBlock::mutex_\n"
            "12 x\n"
            "5 late::name\n");
  // A later child is indented to the column of its first sibling: "1 -> 2 -> " is ten characters
  // wide, so 4 follows ten spaces, and 5, a child of 1, follows five.
  EXPECT_EQ(Printed(utility::PrintThreads),
            "Thread 1\n"
            "1 -> 2 -> 3 \n"
            "          4 \n"
            "     5 \n"
            "12 \n"
            "\n"
            "Thread 2\n"
            "2 -> 1 \n"
            "5 \n"
            "\n");
  EXPECT_EQ(Printed(utility::PrintPotentialDeadlocks),
            "Potential Deadlocks\n"
            "1 2 \n"
            "2 1 \n"
            "\n");
}

TEST_F(LockOrder, IndentationFollowsIdentifierWidth) {
  // "1000 -> " takes eight columns and "88 -> " six more, so 88 starts at column 8 and 10 at
  // column 14. Locks still held when the thread ends are printed too.
  OnThread([] {
    RecordLock(1000, nullptr);
    RecordLock(7, nullptr);
    RecordUnlock(7);
    RecordLock(88, nullptr);
    RecordLock(9, nullptr);
    RecordUnlock(9);
    RecordLock(10, nullptr);
  });
  EXPECT_EQ(Printed(utility::PrintThreads),
            "Thread 1\n"
            "1000 -> 7 \n"
            "        88 -> 9 \n"
            "              10 \n"
            "\n");
}

TEST_F(LockOrder, RecursiveRelockShowsAsSelfCycleUntilRemoved) {
  OnThread([] {
    RecordLock(7, "a");
    RecordLock(7, "a");
    RecordLock(8, "b");
  });
  // Taking 7 again while it is held adds a child 7, and one thread is enough to report the pair 7
  // 7.
  EXPECT_EQ(Printed(utility::PrintThreads), "Thread 1\n7 -> 7 -> 8 \n\n");
  EXPECT_EQ(Printed(utility::PrintPotentialDeadlocks), "Potential Deadlocks\n7 7 \n\n");

  utility::RemoveRecursiveLocks();
  // The inner 7 goes together with the 8 below it; the top-level 7 stays.
  EXPECT_EQ(Printed(utility::PrintThreads), "Thread 1\n7 \n\n");
  EXPECT_EQ(Printed(utility::PrintPotentialDeadlocks), "Potential Deadlocks\n\n");
}

TEST_F(LockOrder, RemoveRecursiveLocksLooksAtTheWholePath) {
  OnThread([] {
    RecordLock(1, nullptr);
    RecordLock(2, nullptr);
    RecordLock(1, nullptr);  // re-lock of an outer lock
    // Releases the inner 1, the latest one taken. Were it still counted as held, 3 would nest
    // below it and vanish with it.
    RecordUnlock(1);
    RecordLock(3, nullptr);
    RecordUnlock(3);
    RecordUnlock(2);
    RecordUnlock(1);
    RecordLock(1, nullptr);  // a second top-level 1 is not a re-lock
  });
  utility::RemoveRecursiveLocks();
  EXPECT_EQ(Printed(utility::PrintThreads), "Thread 1\n1 -> 2 -> 3 \n1 \n\n");
}

TEST_F(LockOrder, UnlockOutOfOrder) {
  OnThread([] {
    RecordLock(1, nullptr);
    RecordLock(2, nullptr);
    RecordUnlock(1);  // 2 is still held: the next lock nests under it
    RecordLock(3, nullptr);
  });
  // The tree keeps the place a lock had when it was taken, so 1 still heads the path although it
  // was released before 3.
  EXPECT_EQ(Printed(utility::PrintThreads), "Thread 1\n1 -> 2 -> 3 \n\n");
}

}  // namespace
