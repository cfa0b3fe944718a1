// Allocation failures on the receive path: the memory runs out at each allocation in turn while
// one frame is dispatched (copying out an event's values, inside its callback, inflating a
// body, copying a misaligned body, decoding a reply). The frame is dropped (a reply may still
// complete, with code 4) and nothing leaves the dispatch; the next frame is handled as usual.
// This program replaces the global allocation functions, so it is a test binary of its own.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/schema/server_settings_generated.h"
#include "support/dispatch_client/bodies.h"
#include "support/dispatch_client/dispatch_client.h"
#include "support/dispatch_client/event_bodies.h"
#include "support/recording_client/recording_client.h"

namespace {

// Armed on one thread: the countdown-th allocation from now on fails (0: none does).
thread_local long countdown = 0;
thread_local bool fired = false;

void* Allocate(std::size_t size) {
  if (countdown > 0 && --countdown == 0) {
    fired = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace quarvex::client {
namespace {

using testing::Bytes;

// The n-th allocation of this thread from now on fails, until the object goes.
class FailingAllocation {
 public:
  explicit FailingAllocation(long n) {
    fired = false;
    countdown = n;
  }
  ~FailingAllocation() { countdown = 0; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  static bool Fired() { return fired; }
};

class EventClient : public testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;

  void Handle(uint16_t message, bool compressed, const uint8_t* data, size_t size) {
    HandleMessage(false, compressed, static_cast<quarvex::Message>(message), 0, reinterpret_cast<const char*>(data),
                  size);
  }
};

// Dispatches one frame with the n-th allocation failing, for n = 1, 2, ... until a dispatch
// needs no more than n - 1 allocations; none may throw. Returns the number of runs that failed.
template <typename Dispatch>
int FailEveryAllocation(const Dispatch& dispatch) {
  for (long n = 1;; ++n) {
    bool failed = false;
    {
      FailingAllocation failing(n);
      EXPECT_NO_THROW(dispatch()) << "allocation " << n;
      failed = FailingAllocation::Fired();
    }
    if (!failed) return static_cast<int>(n - 1);
    if (::testing::Test::HasFailure()) return static_cast<int>(n);
  }
}

class DispatchAllocationTest : public ::testing::Test {
 protected:
  boost::asio::io_context io_;
  boost::shared_ptr<EventClient> client_ = boost::make_shared<EventClient>(io_, nullptr);
};

// Every table event: its values are copied out, then its callback (the recording double, which
// allocates for its line) runs; the run in which nothing fails delivers the event. (A few
// events, such as the goodbye, need no allocation at all.)
TEST_F(DispatchAllocationTest, EveryEventDropsItselfWhenTheMemoryRunsOut) {
  int failures = 0;
  for (const testing::EventBody& event : testing::EventBodies()) {
    SCOPED_TRACE(event.number);
    failures += FailEveryAllocation([&] {
      client_->Clear();
      client_->Handle(event.number, false, event.body.empty() ? nullptr : event.body.data(), event.body.size());
    });
    EXPECT_EQ(client_->Events(), std::vector<std::string>{event.line});
  }
  EXPECT_GT(failures, static_cast<int>(testing::EventBodies().size()));
}

// A compressed body inflated in several steps, and one at an address that is not aligned for
// its tables (copied first): a failure in either step drops the frame.
TEST_F(DispatchAllocationTest, InflatingOrAligningABodyDropsTheFrame) {
  const Bytes plain = testing::LogBody(7, 2, std::string(200000, 'x'));
  const Bytes compressed = testing::Deflate(plain);
  Bytes shifted(plain.size() + 1);
  std::copy(plain.begin(), plain.end(), shifted.begin() + 1);
  const struct {
    const char* name;
    bool compressed;
    const uint8_t* data;
    size_t size;
  } cases[] = {{"compressed", true, compressed.data(), compressed.size()},
               {"misaligned", false, shifted.data() + 1, plain.size()}};
  client_->Handle(8039, false, plain.data(), plain.size());
  const std::vector<std::string> delivered = client_->Events();
  ASSERT_EQ(delivered.size(), 1u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int failures = FailEveryAllocation([&] {
      client_->Clear();
      client_->Handle(8039, c.compressed, c.data, c.size);
    });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(client_->Events(), delivered);
  }
}

// A reply's decoder makes code 4 of a failure while it copies; a failure around it drops the
// reply. Either way the dispatch returns, and a reply that finds its memory completes.
TEST(DispatchAllocation, ARepliesFailureEndsInsideTheDispatch) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(quarvex::CreateGetAuthenticationNonceResponse(builder, builder.CreateString(std::string(5000, 'n'))));
  const Bytes body(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
  testing::DispatchClient client;
  const int failures = FailEveryAllocation([&] { client.HandleMessage(false, false, 22, 9, body); });
  EXPECT_GT(failures, 0);
  ASSERT_FALSE(client.completions_.empty());
  EXPECT_EQ(client.completions_.back().error.code, 0);
  EXPECT_EQ(client.completions_.back().sequence, 9);
  for (const testing::Completion& completion : client.completions_) {
    EXPECT_TRUE(completion.error.code == 0 || completion.error.code == 4) << completion.error.code;
  }
}

}  // namespace
}  // namespace quarvex::client
