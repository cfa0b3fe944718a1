/*
 * Drives the service wrapper against a fake systemd and checks return codes, output values and
 * notifications. The fixture registers one unit, and Open fetches a handle to it through a
 * short-lived manager. Tests then either change the unit in the fake and read it through the
 * handle, or call the handle and look at the fake. Notifications arrive on another thread, so
 * Recorder stores them under a mutex and the tests wait on its condition variable before they
 * compare.
 */
#include "utility/service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/fake_systemd/fake_systemd.h"

namespace {

using namespace std::chrono_literals;
using fake_systemd::FakeSystemd;
using utility::Service;
using utility::ServiceManager;
using utility::ServiceState;

// Upper limit for waits that are expected to succeed; a passing test goes on as soon as its
// condition holds.
constexpr auto kWait = 10s;
const std::string kUnit = "quarvex-server.service";

// Collects notifications; optionally holds each callback until released.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ServiceState> states;
  std::vector<std::thread::id> threads;
  // When set, the callback stays inside its call until Release or the kWait limit. Tests set it
  // before Subscribe, as they write it without taking the mutex.
  bool hold = false;
  bool entered = false;
  bool released = false;
  std::atomic<bool>* returned_flag = nullptr;  // what the callback saw when it ended
  bool saw_returned = false;

  // Static, with the Recorder passed through context. The state and thread id are stored before
  // the waiters are woken, so a successful WaitForCount means the entries can be read.
  static void Callback(void* context, ServiceState state) {
    auto* self = static_cast<Recorder*>(context);
    std::unique_lock lock(self->mutex);
    self->states.push_back(state);
    self->threads.push_back(std::this_thread::get_id());
    self->entered = true;
    self->changed.notify_all();
    if (self->hold) {
      // Waiting gives up the mutex, which lets WaitEntered and Release get in while the callback
      // is held. The time limit keeps a test that never releases from hanging.
      self->changed.wait_for(lock, kWait, [&] { return self->released; });
      // Sampled as the last step of the callback: true here means that the call which should have
      // waited for it had already returned.
      if (self->returned_flag != nullptr) self->saw_returned = self->returned_flag->load();
    }
  }

  // The count is the total since construction, not the number of new notifications, so later waits
  // in one test must use a higher number.
  bool WaitForCount(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kWait, [&] { return states.size() >= count; });
  }

  bool WaitEntered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kWait, [&] { return entered; });
  }

  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  // Returns a copy made under the lock, so the caller can compare it while callbacks go on adding
  // entries.
  std::vector<ServiceState> States() {
    std::lock_guard lock(mutex);
    return states;
  }
};

fake_systemd::Unit ServerUnit() {
  // The active state keeps its default, which the tests below expect to be inactive until
  // something starts the unit.
  fake_systemd::Unit unit;
  unit.name = kUnit;
  unit.description = "Quarvex video-management server";
  unit.unit_file_state = "enabled";
  unit.exec_path = "/opt/quarvex/bin/quarvexserver";
  return unit;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { fake().AddUnit(ServerUnit()); }

  FakeSystemd& fake() { return system_.systemd(); }

  // The manager is gone when this returns, so the service has to work without it. A failed lookup
  // gives an empty pointer, which is why callers assert the result before using it.
  std::shared_ptr<Service> Open(uint32_t access = platform::SERVICE_ALL_ACCESS) {
    ServiceManager manager;
    EXPECT_EQ(manager.Open(platform::SC_MANAGER_CONNECT), 0);
    return manager.OpenService("Quarvex Server", access);
  }

  fake_systemd::TestSystem system_;
};

TEST_F(ServiceTest, StateFollowsEveryActiveState) {
  struct Case {
    const char* active_state;
    ServiceState expected;
  } cases[] = {
      {"active", ServiceState::Running},     {"inactive", ServiceState::Stopped},
      {"failed", ServiceState::Stopped},     {"activating", ServiceState::Other},
      {"deactivating", ServiceState::Other}, {"reloading", ServiceState::Other},
      {"maintenance", ServiceState::Other},
  };
  auto service = Open();
  ASSERT_TRUE(service);
  for (const auto& c : cases) {
    fake().SetActiveState(kUnit, c.active_state);
    // Declared inside the loop so that an answer left over from the previous case cannot pass for
    // this one, as Stopped would for failed right after inactive.
    ServiceState state = ServiceState(-1);
    EXPECT_EQ(service->GetState(state), 0) << c.active_state;
    EXPECT_EQ(state, c.expected) << c.active_state;
  }
}

TEST_F(ServiceTest, StartAndStopReachTheManager) {
  auto service = Open();
  ASSERT_TRUE(service);
  EXPECT_EQ(service->Start(), 0);
  // The word replace is systemd's job mode: a new job takes the place of a conflicting one already
  // queued.
  EXPECT_TRUE(fake().WaitForCall("StartUnit " + kUnit + " replace", kWait));
  EXPECT_EQ(fake().GetUnit(kUnit).active_state, "active");
  EXPECT_EQ(service->Stop(), 0);
  EXPECT_TRUE(fake().WaitForCall("StopUnit " + kUnit + " replace", kWait));
  EXPECT_EQ(fake().GetUnit(kUnit).active_state, "inactive");
}

TEST_F(ServiceTest, StartTypeChangesUnitFiles) {
  // The cases run in order on one unit, each starting from the file state the previous one left.
  // Auto start is therefore tried twice, once from masked and once from disabled.
  struct Case {
    uint32_t start_type;
    const char* file_state;
    const char* call;
  } cases[] = {
      {platform::SERVICE_DISABLED, "masked", "MaskUnitFiles"},
      {platform::SERVICE_AUTO_START, "enabled", "EnableUnitFiles"},
      {platform::SERVICE_DEMAND_START, "disabled", "DisableUnitFiles"},
      {platform::SERVICE_AUTO_START, "enabled", "EnableUnitFiles"},
  };
  auto service = Open();
  ASSERT_TRUE(service);
  for (const auto& c : cases) {
    EXPECT_EQ(service->SetStartType(c.start_type), 0) << c.call;
    EXPECT_EQ(fake().GetUnit(kUnit).unit_file_state, c.file_state) << c.call;
    EXPECT_TRUE(fake().WaitForCall(std::string(c.call) + " " + kUnit, kWait));
    utility::ServiceConfig config;
    ASSERT_EQ(service->GetConfig(config), 0);
    // Reading the type back checks the mapping in both directions: auto start becomes enabled, and
    // enabled becomes auto start again.
    EXPECT_EQ(config.starttype, static_cast<int32_t>(c.start_type)) << c.call;
  }
  // systemd works from loaded unit definitions, so changed unit files call for a reload as well.
  EXPECT_TRUE(fake().WaitForCall("Reload", kWait));
  // Boot start is refused with 2, the same code that a denied call gives in the tests further
  // down.
  EXPECT_EQ(service->SetStartType(platform::SERVICE_BOOT_START), 2);
}

TEST_F(ServiceTest, ConfigComesFromTheUnit) {
  auto service = Open();
  ASSERT_TRUE(service);
  utility::ServiceConfig config;
  ASSERT_EQ(service->GetConfig(config), 0);
  // These three values come from the unit file state, the exec path and the description set in
  // ServerUnit.
  EXPECT_EQ(config.starttype, static_cast<int32_t>(platform::SERVICE_AUTO_START));
  EXPECT_EQ(config.binarypath, "/opt/quarvex/bin/quarvexserver");
  EXPECT_EQ(config.displayname, "Quarvex video-management server");

  fake_systemd::Unit bare;
  bare.name = "bare.service";
  // A static unit can be neither enabled nor disabled; it is reported as demand start.
  bare.unit_file_state = "static";
  fake().AddUnit(bare);
  ServiceManager manager;
  ASSERT_EQ(manager.Open(platform::SC_MANAGER_CONNECT), 0);
  auto other = manager.OpenService("Bare", platform::SERVICE_QUERY_CONFIG);
  ASSERT_TRUE(other);
  // Reuses the config filled from the first unit, so the empty strings expected below also prove
  // that old text is overwritten.
  ASSERT_EQ(other->GetConfig(config), 0);
  EXPECT_EQ(config.starttype, static_cast<int32_t>(platform::SERVICE_DEMAND_START));
  EXPECT_EQ(config.binarypath, "");
  EXPECT_EQ(config.displayname, "");
}

TEST_F(ServiceTest, DependentsListOnlyActiveOnesAndAppend) {
  fake_systemd::Unit unit = ServerUnit();
  unit.required_by = {"recorder.service"};
  // gone.service is not registered with the fake, so it must drop out of the result without
  // failing the call.
  unit.wanted_by = {"multi-user.target", "archiver.service", "gone.service"};
  // Registers the unit again under the fixture's name, this time with units that depend on it.
  fake().AddUnit(unit);
  fake().AddUnit({"recorder.service", "Recorder", "loaded", "active", "enabled", {}, {}, ""});
  fake().AddUnit({"multi-user.target", "Multi-User System", "loaded", "active", "static", {}, {}, ""});
  fake().AddUnit({"archiver.service", "Archiver", "loaded", "inactive", "enabled", {}, {}, ""});

  auto service = Open();
  ASSERT_TRUE(service);
  // Starts with one entry to show that results are added behind what the caller already has.
  std::vector<utility::DependentService> list(1);
  list[0].name = "kept";
  ASSERT_EQ(service->GetDependentServices(list), 0);
  // Three entries are the kept one, recorder.service and multi-user.target. archiver.service is
  // inactive and gone.service is unknown, so neither is listed. The required-by unit comes ahead
  // of the wanted-by one.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "kept");
  EXPECT_EQ(list[1].name, "recorder.service");
  EXPECT_EQ(list[1].displayname, "Recorder");
  EXPECT_EQ(list[1].status.dwCurrentState, platform::SERVICE_RUNNING);
  EXPECT_EQ(list[2].name, "multi-user.target");

  // Only stopped dependents: nothing is added.
  fake().SetActiveState("recorder.service", "inactive");
  // A failed unit counts as stopped here, just as it does in GetState.
  fake().SetActiveState("multi-user.target", "failed");
  std::vector<utility::DependentService> none;
  EXPECT_EQ(service->GetDependentServices(none), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(ServiceTest, NoDependentsLeavesTheListAlone) {
  auto service = Open();
  ASSERT_TRUE(service);
  // Having no dependents is a success, and the two entries already present must survive it.
  std::vector<utility::DependentService> list(2);
  EXPECT_EQ(service->GetDependentServices(list), 0);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(ServiceTest, RefusedCallsFailWithOutputUnchanged) {
  auto service = Open();
  ASSERT_TRUE(service);
  // The tests expect this D-Bus error to come out as return code 2, with ERROR_ACCESS_DENIED as
  // the last error.
  fake().DenyCalls("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired");
  EXPECT_EQ(service->Start(), 2);
  EXPECT_EQ(service->Stop(), 2);
  EXPECT_EQ(service->SetStartType(platform::SERVICE_DISABLED), 2);
  // Read directly after the refused call, before another call can replace the last error.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
  // The refused calls must not have changed the unit either: both values are still those it began
  // with.
  EXPECT_EQ(fake().GetUnit(kUnit).active_state, "inactive");
  EXPECT_EQ(fake().GetUnit(kUnit).unit_file_state, "enabled");

  // Reading state and configuration goes through properties, which are denied separately from the
  // calls above.
  fake().DenyProperties(true);
  ServiceState state = ServiceState::Running;
  EXPECT_EQ(service->GetState(state), 2);
  EXPECT_EQ(state, ServiceState::Running);
  // Recognizable starting values make a partly written result visible after the failure.
  utility::ServiceConfig config{7, "before", "before"};
  EXPECT_EQ(service->GetConfig(config), 2);  // the size query reports access denied
  EXPECT_EQ(config.starttype, 7);
  EXPECT_EQ(config.binarypath, "before");
  std::vector<utility::DependentService> list(1);
  // The same denial gives 3 here, where GetState and GetConfig give 2, so callers cannot treat the
  // codes of different methods as one set.
  EXPECT_EQ(service->GetDependentServices(list), 3);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(ServiceTest, HandleWithoutQueryAccessCannotReadState) {
  // The handle gets only start and stop rights. Both reads then fail with 2 and leave the state
  // untouched, while Start still succeeds on the same handle.
  auto service = Open(platform::SERVICE_START | platform::SERVICE_STOP);
  ASSERT_TRUE(service);
  ServiceState state = ServiceState::Running;
  EXPECT_EQ(service->GetState(state), 2);
  EXPECT_EQ(state, ServiceState::Running);
  utility::ServiceConfig config;
  EXPECT_EQ(service->GetConfig(config), 2);
  EXPECT_EQ(service->Start(), 0);
}

TEST_F(ServiceTest, OpenFailsForUnknownServiceAndClosedManager) {
  ServiceManager manager;
  // A manager that was not opened hands out no service, even though this one exists. Failure is an
  // empty pointer, not a code.
  EXPECT_FALSE(manager.OpenService("Quarvex Server", platform::SERVICE_ALL_ACCESS));
  ASSERT_EQ(manager.Open(platform::SC_MANAGER_CONNECT), 0);
  EXPECT_FALSE(manager.OpenService("No Such Thing", platform::SERVICE_ALL_ACCESS));
  EXPECT_FALSE(manager.OpenService("", platform::SERVICE_ALL_ACCESS));
  EXPECT_EQ(manager.Open(platform::SC_MANAGER_CONNECT), 0);  // reopening closes the old handle
  manager.Close();
  // After Close the manager refuses again, for the same name that the fake still knows.
  EXPECT_FALSE(manager.OpenService("Quarvex Server", platform::SERVICE_ALL_ACCESS));
}

TEST_F(ServiceTest, ServiceOutlivesItsManager) {
  std::shared_ptr<Service> service;
  {
    // The inner scope destroys the manager first, so the calls below show that the service holds
    // what it needs by itself.
    ServiceManager manager;
    ASSERT_EQ(manager.Open(platform::SC_MANAGER_ALL_ACCESS), 0);
    service = manager.OpenService("Quarvex Server", platform::SERVICE_ALL_ACCESS);
  }
  ASSERT_TRUE(service);
  fake().SetActiveState(kUnit, "active");
  ServiceState state = ServiceState::Other;
  EXPECT_EQ(service->GetState(state), 0);
  EXPECT_EQ(state, ServiceState::Running);
}

TEST_F(ServiceTest, NullHandleReportsNoHandle) {
  // A service may be built on a null handle. The other calls report this with 1, but Subscribe
  // uses 1 for missing notification functions and therefore reports 2.
  auto service = std::make_shared<Service>(nullptr);
  ServiceState state = ServiceState::Running;
  EXPECT_EQ(service->GetState(state), 1);
  EXPECT_EQ(service->Start(), 1);
  EXPECT_EQ(service->Stop(), 1);
  EXPECT_EQ(service->SetStartType(platform::SERVICE_AUTO_START), 1);
  utility::ServiceConfig config;
  EXPECT_EQ(service->GetConfig(config), 1);
  std::vector<utility::DependentService> list;
  EXPECT_EQ(service->GetDependentServices(list), 1);
  Recorder recorder;
  EXPECT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 2);  // module check comes first
  // Without a subscription Unsubscribe has nothing to undo, and repeating it must do no harm.
  service->Unsubscribe();
  service->Unsubscribe();
}

TEST(NotificationState, FlagsMapToStates) {
  // The order of precedence shows in the combined flags: stopped wins over running, and running
  // wins over paused. Flags with neither stopped nor running give Other.
  struct Case {
    platform::DWORD flags;
    ServiceState expected;
  } cases[] = {
      {platform::SERVICE_NOTIFY_STOPPED, ServiceState::Stopped},
      {platform::SERVICE_NOTIFY_RUNNING, ServiceState::Running},
      {platform::SERVICE_NOTIFY_STOPPED | platform::SERVICE_NOTIFY_RUNNING, ServiceState::Stopped},
      {platform::SERVICE_NOTIFY_START_PENDING, ServiceState::Other},
      {platform::SERVICE_NOTIFY_STOP_PENDING, ServiceState::Other},
      {platform::SERVICE_NOTIFY_PAUSED, ServiceState::Other},
      {platform::SERVICE_NOTIFY_RUNNING | platform::SERVICE_NOTIFY_PAUSED, ServiceState::Running},
  };
  for (const auto& c : cases) EXPECT_EQ(utility::NotificationState(c.flags), c.expected) << c.flags;
}

TEST_F(ServiceTest, StateChangesReachTheCallbackOnAnotherThread) {
  auto service = Open();
  ASSERT_TRUE(service);
  Recorder recorder;
  ASSERT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 0);
  fake().SetActiveState(kUnit, "active");
  fake().SetActiveState(kUnit, "active");  // no change: no notification
  fake().SetActiveState(kUnit, "deactivating");
  fake().SetActiveState(kUnit, "failed");
  // Four changes were made but only three count, since the second active repeats the first.
  ASSERT_TRUE(recorder.WaitForCount(3));
  EXPECT_EQ(recorder.States(), (std::vector<ServiceState>{ServiceState::Running, ServiceState::Other,
                                                           ServiceState::Stopped}));
  for (auto id : recorder.threads) EXPECT_NE(id, std::this_thread::get_id());
  // Start through the wrapper: the manager's own state change is reported.
  EXPECT_EQ(service->Start(), 0);
  // Four is the three notifications above plus the one caused by Start.
  ASSERT_TRUE(recorder.WaitForCount(4));
  EXPECT_EQ(recorder.States().back(), ServiceState::Running);
}

TEST_F(ServiceTest, NotificationWithoutStateReadsTheServiceNow) {
  auto service = Open();
  ASSERT_TRUE(service);
  Recorder recorder;
  ASSERT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 0);
  fake().SetActiveState(kUnit, "active", false);
  // This notice carries no new value, so the handler has to query the unit and finds the active
  // state set one line earlier.
  fake().InvalidateActiveState(kUnit);
  ASSERT_TRUE(recorder.WaitForCount(1));
  EXPECT_EQ(recorder.States()[0], ServiceState::Running);
}

TEST_F(ServiceTest, UnsubscribeWaitsForARunningCallback) {
  auto service = Open();
  ASSERT_TRUE(service);
  Recorder recorder;
  std::atomic<bool> returned{false};
  // Both settings are in place before Subscribe, because the callback may read them as soon as it
  // is registered.
  recorder.hold = true;
  recorder.returned_flag = &returned;
  ASSERT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 0);
  fake().SetActiveState(kUnit, "active");
  // The callback must already be running before Unsubscribe is called; otherwise there might be
  // nothing to wait for and the test would prove little.
  ASSERT_TRUE(recorder.WaitEntered());

  std::thread unsubscriber([&] {
    service->Unsubscribe();
    // Set only after Unsubscribe is back, so a callback that reads true has outlived the call.
    returned = true;
  });
  // Unsubscribe must still be waiting a while later; one that does not wait returns at once.
  const auto window = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!returned && std::chrono::steady_clock::now() < window) std::this_thread::yield();
  EXPECT_FALSE(returned) << "Unsubscribe returned while the callback was running";
  // Lets the held callback end; the join then shows that Unsubscribe returns once it has.
  recorder.Release();
  unsubscriber.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(recorder.saw_returned);

  // No callback after Unsubscribe: a second subscriber sees the next change, the first does not.
  auto witness = Open();
  Recorder second;
  ASSERT_EQ(witness->Subscribe(&Recorder::Callback, &second), 0);
  fake().SetActiveState(kUnit, "inactive");
  // The second recorder's notification shows that the change went out, so the count of one below
  // is not just a change that has yet to happen.
  ASSERT_TRUE(second.WaitForCount(1));
  EXPECT_EQ(recorder.States().size(), 1u);
}

TEST_F(ServiceTest, DestroyingASubscribedServiceWaitsAndUnsubscribes) {
  auto service = Open();
  ASSERT_TRUE(service);
  Recorder recorder;
  std::atomic<bool> returned{false};
  recorder.hold = true;
  recorder.returned_flag = &returned;
  ASSERT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 0);
  fake().InvalidateActiveState(kUnit);  // the handler reads the state through the handle
  ASSERT_TRUE(recorder.WaitEntered());
  std::thread destroyer([&] {
    // Dropping the reference runs the destructor, which has to wait for the held callback just as
    // Unsubscribe does.
    service.reset();
    returned = true;
  });
  const auto window = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!returned && std::chrono::steady_clock::now() < window) std::this_thread::yield();
  EXPECT_FALSE(returned) << "the service went while its callback was running";
  recorder.Release();
  destroyer.join();
  EXPECT_FALSE(recorder.saw_returned);
  // The unit was never started, so the query made for the invalidated state finds it inactive,
  // which maps to Stopped.
  EXPECT_EQ(recorder.States(), std::vector<ServiceState>{ServiceState::Stopped});
}

TEST_F(ServiceTest, SecondSubscribeIsRefusedAndKeepsTheFirst) {
  auto service = Open();
  ASSERT_TRUE(service);
  Recorder first, second;
  ASSERT_EQ(service->Subscribe(&Recorder::Callback, &first), 0);
  // Code 4 means that this service already has a subscription; one handle carries one at a time.
  EXPECT_EQ(service->Subscribe(&Recorder::Callback, &second), 4);
  fake().SetActiveState(kUnit, "active");
  ASSERT_TRUE(first.WaitForCount(1));
  EXPECT_TRUE(second.States().empty());
  service->Unsubscribe();
  EXPECT_EQ(service->Subscribe(&Recorder::Callback, &second), 0);  // again after Unsubscribe
  fake().SetActiveState(kUnit, "inactive");
  ASSERT_TRUE(second.WaitForCount(1));
  // The first recorder stays at one entry although the unit changed twice, because its
  // subscription ended between the changes.
  EXPECT_EQ(first.States().size(), 1u);
}

TEST_F(ServiceTest, WithoutNotificationFunctionsEverythingElseWorks) {
  // Runs once with no function named and once with a single function named; both must make
  // Subscribe return 1.
  for (const char* proc : {static_cast<const char*>(nullptr), "SubscribeServiceChangeNotifications"}) {
    // Declared before the service, so the service is destroyed first and the module stays hidden
    // for its whole life.
    platform::test_seams::ScopedHiddenModule hidden("SecHost.dll", proc);
    auto service = Open();
    ASSERT_TRUE(service);
    Recorder recorder;
    EXPECT_EQ(service->Subscribe(&Recorder::Callback, &recorder), 1);
    service->Unsubscribe();
    EXPECT_EQ(service->Start(), 0);
    ServiceState state = ServiceState::Other;
    EXPECT_EQ(service->GetState(state), 0);
    EXPECT_EQ(state, ServiceState::Running);
    EXPECT_EQ(service->Stop(), 0);
    EXPECT_EQ(service->GetState(state), 0);
    EXPECT_EQ(state, ServiceState::Stopped);
  }
}

}  // namespace
