// The receive dispatch of the real client over arbitrary frames: one input is a run of frames
// (fuzz/client_dispatch/frame_run.h), handed one after another to one client that has one
// request waiting in every table (with sequence 1), so that replies complete real entries, and
// the inflate buffer and the aligned copy are reused across frames. Bodies sit at odd
// addresses, as a receive buffer may hand them over. A frame may complete at most one request
// and call at most one callback.
// Seeds: one valid frame for every implemented case (header-only reply, error reply, Subscribe
// and GetState replies plain and compressed, the nonce reply with and without its nonce, server
// log line, goodbye), one per event (`event-<number>`, more for some stream events, and the
// stream events in a row as `stream-events`, written by the event seeds test from the test
// bodies, tests/client/event_seeds_test.cpp), one per decoded reply and a state with every
// list filled (reply-*, written by DispatchReplyDecodingTest.DISABLED_WriteDispatchFuzzSeeds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "fuzz/client_dispatch/frame_run.h"
#include "support/recording_client/recording_client.h"

namespace {

class FuzzClient : public quarvex::client::testing::RecordingClient {
 public:
  using RecordingClient::RecordingClient;
  using Client::HandleMessage;

  // One waiting request per table, all with sequence 1; returns how many there are.
  size_t IssueOnePerTable() {
    size_t issued = 0;
#define QUARVEX_ISSUE(request)                         \
  Request(request##requests_, [this] { sequence_ = 1; }); \
  ++issued;
    QUARVEX_PENDING_TABLES(QUARVEX_ISSUE)
#undef QUARVEX_ISSUE
    return issued;
  }

  size_t Pending() const {
    size_t pending = 0;
#define QUARVEX_COUNT(request) pending += request##requests_.Size();
    QUARVEX_PENDING_TABLES(QUARVEX_COUNT)
#undef QUARVEX_COUNT
    return pending;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boost::asio::io_context io;
  auto client = boost::make_shared<FuzzClient>(io, nullptr);
  client->IssueOnePerTable();
  fuzz::ForEachFrame(data, size, [&](const fuzz::RunFrame& f) {
    const size_t pending = client->Pending();
    const size_t events = client->Events().size();
    client->HandleMessage(f.error, f.compressed, static_cast<quarvex::Message>(f.message), f.sequence, f.body,
                          f.length);
    io.poll();
    const size_t completed = pending - client->Pending();
    const size_t called = client->Events().size() - events;
    if (completed + called > 1 || client->Disconnects() != 0) std::abort();
  });
  return 0;
}
