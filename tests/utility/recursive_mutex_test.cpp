/*
 * Checks that the owner of a recursive mutex can lock it again and that other threads stay out
 * until the last unlock.
 */
#include "utility/recursive_mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool TryFromOtherThread(utility::RecursiveMutex& mutex) {
  bool locked = false;
  // The probe needs its own thread, because the owner's try_lock would succeed.
  std::thread([&] {
    locked = mutex.try_lock();
    if (locked) mutex.unlock();
  }).join();
  return locked;
}

TEST(RecursiveMutex, ReentersAndExcludesOthers) {
  for (const char* name : {"librecorder::File::mutex_", "", static_cast<const char*>(nullptr)}) {
    utility::RecursiveMutex mutex(name);
    mutex.lock();
    ASSERT_TRUE(mutex.try_lock());
    mutex.lock();
    EXPECT_FALSE(TryFromOtherThread(mutex));
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(TryFromOtherThread(mutex));  // one lock still held
    mutex.unlock();
    EXPECT_TRUE(TryFromOtherThread(mutex));
  }
}

}  // namespace
