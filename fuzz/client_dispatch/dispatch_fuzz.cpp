// The receive dispatch of the real client over arbitrary frames: one input is a run of frames,
//
// | bytes | field                                                            |
// |-------|------------------------------------------------------------------|
// | 1     | flags: bit 0 error reply, bit 1 compressed body                  |
// | 2     | message number, little-endian                                    |
// | 2     | sequence, little-endian                                          |
// | 2     | body length n, little-endian (the last frame takes what is left) |
// | n     | body                                                             |
//
// handed one after another to one client that has one request waiting in every table (with
// sequence 1), so that replies complete real entries, and the inflate buffer and the aligned
// copy are reused across frames. Bodies sit at odd addresses, as a receive buffer may hand
// them over. A frame may complete at most one request and call at most one callback.
// Seeds: one valid frame for every implemented case (header-only reply, error reply, Subscribe
// and GetState replies plain and compressed, the nonce reply with and without its nonce, server
// log line, goodbye), one per event (`event-<number>`, more for some stream events, and the stream
// events in a row as `stream-events`, written by the event seeds test from the test bodies,
// tests/client/event_seeds_test.cpp), one per decoded reply and a state with every
// list filled (reply-*, written by DispatchReplyDecodingTest.DISABLED_WriteDispatchFuzzSeeds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>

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
  std::vector<char> frame;
  size_t at = 0;
  while (size - at >= 7) {
    const uint8_t flags = data[at];
    const uint16_t message = static_cast<uint16_t>(data[at + 1] | (data[at + 2] << 8));
    const uint16_t sequence = static_cast<uint16_t>(data[at + 3] | (data[at + 4] << 8));
    size_t length = static_cast<size_t>(data[at + 5] | (data[at + 6] << 8));
    at += 7;
    if (length > size - at) length = size - at;
    frame.assign(length + 1, 0);
    if (length != 0) std::memcpy(frame.data() + 1, data + at, length);
    at += length;
    const size_t pending = client->Pending();
    const size_t events = client->Events().size();
    client->HandleMessage((flags & 1) != 0, (flags & 2) != 0, static_cast<quarvex::Message>(message), sequence,
                          length == 0 ? nullptr : frame.data() + 1, length);
    io.poll();
    const size_t completed = pending - client->Pending();
    const size_t called = client->Events().size() - events;
    if (completed + called > 1 || client->Disconnects() != 0) std::abort();
  }
  return 0;
}
