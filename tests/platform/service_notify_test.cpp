/*
 * Checks how state changes of a fake systemd unit reach subscribers as Windows notification flags.
 * Flags is both callback context and recorder: its static callback stores each flag under a mutex
 * and wakes WaitFor on the test's thread. The tests change the unit's state, wait for the expected
 * number of callbacks and then compare the recorded flags.
 */
#include "platform/service_notify.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/fake_systemd/fake_systemd.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

TEST(NotifyFlags, ActiveStatesMapToFlags) {
  struct Case {
    const char* state;
    DWORD flag;
  } cases[] = {{"active", SERVICE_NOTIFY_RUNNING},       {"inactive", SERVICE_NOTIFY_STOPPED},
               {"failed", SERVICE_NOTIFY_STOPPED},       {"activating", SERVICE_NOTIFY_START_PENDING},
               {"deactivating", SERVICE_NOTIFY_STOP_PENDING}, {"reloading", SERVICE_NOTIFY_START_PENDING}};
  for (const auto& c : cases) EXPECT_EQ(NotifyFlagOf(c.state), c.flag) << c.state;
}

// One subscriber's record. The mutex guards the list of flags and also the registration, which the
// callback reads when it is told to unsubscribe.
struct Flags {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<DWORD> seen;
  PSC_NOTIFICATION_REGISTRATION registration = nullptr;
  bool unsubscribe_inside = false;

  static void Callback(DWORD flags, PVOID context) {
    auto* self = static_cast<Flags*>(context);
    std::lock_guard lock(self->mutex);
    self->seen.push_back(flags);
    // The call is made while the callback is still running and holds the mutex, so unsubscribing
    // must not wait for this callback to finish, or it would wait for itself.
    if (self->unsubscribe_inside) UnsubscribeServiceChangeNotifications(self->registration);
    self->changed.notify_all();
  }

  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so a callback that came earlier still counts. After
    // ten seconds the result is false and the test fails instead of hanging.
    return changed.wait_for(lock, 10s, [&] { return seen.size() >= count; });
  }
};

class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_systemd::Unit unit;
    unit.name = "quarvex-server.service";
    system_.systemd().AddUnit(unit);
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override { CloseServiceHandle(manager_); }

  fake_systemd::TestSystem system_;
  SC_HANDLE manager_ = nullptr;
};

TEST_F(NotifyTest, ArgumentsAreChecked) {
  Flags flags;
  PSC_NOTIFICATION_REGISTRATION registration = nullptr;
  EXPECT_EQ(SubscribeServiceChangeNotifications(nullptr, SC_EVENT_STATUS_CHANGE, &Flags::Callback,
                                                &flags, &registration),
            ERROR_INVALID_HANDLE);
  // Opened with the start right only, so this handle may not observe the status.
  SC_HANDLE blind = OpenServiceA(manager_, "Quarvex Server", SERVICE_START);
  ASSERT_NE(blind, nullptr);
  EXPECT_EQ(SubscribeServiceChangeNotifications(blind, SC_EVENT_STATUS_CHANGE, &Flags::Callback,
                                                &flags, &registration),
            ERROR_ACCESS_DENIED);
  // The same handle now gives a parameter error, which shows that the event type is judged before
  // the access right.
  EXPECT_EQ(SubscribeServiceChangeNotifications(blind, 1, &Flags::Callback, &flags, &registration),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(registration, nullptr);
  CloseServiceHandle(blind);
  UnsubscribeServiceChangeNotifications(nullptr);
}

TEST_F(NotifyTest, UnsubscribeFromInsideTheCallback) {
  SC_HANDLE service = OpenServiceA(manager_, "Quarvex Server", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  Flags inside, witness;
  inside.unsubscribe_inside = true;
  {
    std::lock_guard lock(inside.mutex);  // the registration is stored before any callback
    ASSERT_EQ(SubscribeServiceChangeNotifications(service, SC_EVENT_STATUS_CHANGE, &Flags::Callback,
                                                  &inside, &inside.registration),
              ERROR_SUCCESS);
  }
  PSC_NOTIFICATION_REGISTRATION other = nullptr;
  ASSERT_EQ(SubscribeServiceChangeNotifications(service, SC_EVENT_STATUS_CHANGE, &Flags::Callback,
                                                &witness, &other),
            ERROR_SUCCESS);
  system_.systemd().SetActiveState("quarvex-server.service", "active");
  // The callback holds the mutex until it has unsubscribed, so once this wait succeeds the next
  // state change comes after the unsubscription.
  ASSERT_TRUE(inside.WaitFor(1));
  system_.systemd().SetActiveState("quarvex-server.service", "inactive");
  // The second subscriber shows that the "inactive" change was delivered, so its absence from the
  // first list is not just a delay.
  ASSERT_TRUE(witness.WaitFor(2));
  EXPECT_EQ(witness.seen, (std::vector<DWORD>{SERVICE_NOTIFY_RUNNING, SERVICE_NOTIFY_STOPPED}));
  std::lock_guard lock(inside.mutex);
  EXPECT_EQ(inside.seen, std::vector<DWORD>{SERVICE_NOTIFY_RUNNING});
  UnsubscribeServiceChangeNotifications(other);
  CloseServiceHandle(service);
}

}  // namespace
