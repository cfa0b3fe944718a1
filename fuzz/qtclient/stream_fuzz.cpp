// The stream frames of a Qt connection through its stream records: frames from the input go
// through the dispatch of a real client::Connection, connected to a silent loopback peer, on
// which the server opened a stream for each of the tokens 1 to 9 (every callback set; track id
// 100 + token) and 10 (no callback), so that each frame event reaches its record's conversion
// (H.264 and H.265 pieces to Annex B, JPEG headers) and callback. The input is a run of frames as
// client_dispatch_fuzz reads them (fuzz/client_dispatch/frame_run.h), so the dispatch's corpus
// is a fine start too (scripts/fuzz qtclient_stream_fuzz fuzz/corpus/client_dispatch_fuzz); the
// events that are no stream's go to their signals.
// Every callback reads all the bytes it is handed (a dangling or short pointer shows under
// AddressSanitizer) and checks what its record promises; a frame whose request index is 4
// makes its callback destroy its own stream. A frame reaches at most one callback, and once
// the connection is down no record is left.
// Seeds: every stream event as the test bodies build it, one by one and all in a row (written
// by the event seeds test, tests/client/event_seeds_test.cpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/schema/streams_generated.h"
#include "fuzz/client_dispatch/frame_run.h"
#include "qtclient/connection.h"

namespace {

constexpr uint64_t kStreams = 10;           // tokens 1 to kStreams; the last has no callback
// A frame with this request index closes its stream from its callback (the stream end of the
// test bodies has it).
constexpr uint64_t kDestroyingRequest = 4;

class FuzzConnection : public client::Connection {
 public:
  using Connection::Connection;
  using Client::HandleMessage;

  uint16_t LastSequence() const { return sequence_; }
};

struct Seen {
  FuzzConnection* connection = nullptr;
  int calls = 0;
  uint64_t sum = 0;  // keeps the reads of every byte alive
};

void Touch(Seen& seen, const void* data, size_t size) {
  if (size != 0 && data == nullptr) std::abort();
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) seen.sum += bytes[i];
}

Seen& Called(uint32_t trackid, uint64_t token, void* callbackdata) {
  Seen& seen = *static_cast<Seen*>(callbackdata);
  if (token == 0 || token >= kStreams || trackid != 100 + token) std::abort();
  ++seen.calls;
  return seen;
}

void MaybeDestroy(Seen& seen, uint64_t token, uint64_t requestindex) {
  if (requestindex != kDestroyingRequest) return;
  seen.connection->DestroyStream(token, [](std::chrono::nanoseconds, const quarvex::client::DESTROYSTREAMRESPONSE&) {});
}

// The frames handed on unchanged: data is the payload again.
void Plain(uint32_t trackid, uint64_t token, uint64_t requestindex, const uint8_t* signature, size_t signaturesize,
           const uint8_t* payload, size_t payloadsize, const uint8_t* data, size_t datasize, void* callbackdata) {
  Seen& seen = Called(trackid, token, callbackdata);
  if (data != payload || datasize != payloadsize) std::abort();
  Touch(seen, signature, signaturesize);
  Touch(seen, payload, payloadsize);
  MaybeDestroy(seen, token, requestindex);
}

// The rebuilt frames: data is the record's own buffer, never empty.
void Rebuilt(Seen& seen, uint64_t token, uint64_t requestindex, const uint8_t* signature, size_t signaturesize,
             const uint32_t* offsets, size_t offsetcount, const uint8_t* payload, size_t payloadsize,
             const uint8_t* data, size_t datasize) {
  if (datasize == 0) std::abort();
  Touch(seen, signature, signaturesize);
  Touch(seen, offsets, offsetcount * sizeof(uint32_t));
  Touch(seen, payload, payloadsize);
  Touch(seen, data, datasize);
  MaybeDestroy(seen, token, requestindex);
}

void OnH264(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, bool, uint64_t, int64_t, float,
            const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize,
            const uint32_t* offsets, size_t offsetcount, const uint8_t* data, size_t datasize, void* callbackdata) {
  Rebuilt(Called(trackid, token, callbackdata), token, requestindex, signature, signaturesize, offsets, offsetcount,
          payload, payloadsize, data, datasize);
}

void OnH265(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, bool, uint64_t, int64_t, float,
            const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize, bool,
            const uint32_t* offsets, size_t offsetcount, const uint8_t* data, size_t datasize, void* callbackdata) {
  Rebuilt(Called(trackid, token, callbackdata), token, requestindex, signature, signaturesize, offsets, offsetcount,
          payload, payloadsize, data, datasize);
}

// The headers first, then the whole payload: the data ends with it.
void OnJpeg(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, uint64_t, int64_t, float,
            const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize, uint16_t,
            uint32_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t* lqt, const uint8_t* cqt, const uint8_t* data,
            size_t datasize, void* callbackdata) {
  Seen& seen = Called(trackid, token, callbackdata);
  if (payloadsize < 8 || datasize < payloadsize ||
      std::memcmp(data + datasize - payloadsize, payload, payloadsize) != 0) {
    std::abort();
  }
  Touch(seen, lqt, lqt != nullptr ? 64 : 0);
  Touch(seen, cqt, cqt != nullptr ? 64 : 0);
  Rebuilt(seen, token, requestindex, signature, signaturesize, nullptr, 0, payload, payloadsize, data, datasize);
}

void OnMpeg4(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, bool, uint64_t, int64_t, float,
             const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize,
             const uint8_t* data, size_t datasize, void* callbackdata) {
  Plain(trackid, token, requestindex, signature, signaturesize, payload, payloadsize, data, datasize, callbackdata);
}

void OnMetadata(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, uint64_t, int64_t, float,
                const uint8_t* signature, size_t signaturesize, uint16_t, const uint8_t* payload, size_t payloadsize,
                const uint8_t* data, size_t datasize, void* callbackdata) {
  Plain(trackid, token, requestindex, signature, signaturesize, payload, payloadsize, data, datasize, callbackdata);
}

void OnAudio(uint32_t trackid, uint64_t token, uint64_t requestindex, uint64_t, uint64_t, int64_t, float,
             const uint8_t* signature, size_t signaturesize, const uint8_t* payload, size_t payloadsize,
             const uint8_t* data, size_t datasize, void* callbackdata) {
  Plain(trackid, token, requestindex, signature, signaturesize, payload, payloadsize, data, datasize, callbackdata);
}

void OnEnd(uint32_t trackid, uint64_t token, uint64_t requestindex, uint16_t, void* callbackdata) {
  MaybeDestroy(Called(trackid, token, callbackdata), token, requestindex);
}

void OnCodec(uint32_t trackid, uint64_t token, uint64_t, uint8_t, const std::string& parameters, uint64_t,
             void* callbackdata) {
  Seen& seen = Called(trackid, token, callbackdata);
  Touch(seen, parameters.data(), parameters.size());
}

// Opens the stream that the server names `token`, through the reply to its CreateStream.
void Open(boost::asio::io_context& io, FuzzConnection& connection, uint64_t token, Seen& seen) {
  const bool callbacks = token < kStreams;
  bool answered = false;
  connection.CreateStream(
      7, static_cast<uint32_t>(100 + token),
      [&answered](std::chrono::nanoseconds, const quarvex::client::CREATESTREAMRESPONSE& response) {
        answered = response.error.code == 0;
      },
      callbacks ? OnEnd : nullptr, callbacks ? OnH265 : nullptr, callbacks ? OnH264 : nullptr,
      callbacks ? OnMetadata : nullptr, callbacks ? OnJpeg : nullptr, callbacks ? OnMpeg4 : nullptr,
      callbacks ? OnMetadata : nullptr, callbacks ? OnAudio : nullptr, callbacks ? OnAudio : nullptr,
      callbacks ? OnMetadata : nullptr, callbacks ? OnCodec : nullptr, &seen);
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(quarvex::CreateCreateStreamResponse(builder, token));
  connection.HandleMessage(false, false, static_cast<quarvex::Message>(20), connection.LastSequence(),
                           reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
  io.poll();
  io.restart();
  if (!answered) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using boost::asio::ip::tcp;
  boost::asio::io_context io;
  // The requests go out over a real connection (a write that fails would take the streams
  // down); the peer reads nothing and the frames are handed to the dispatch directly.
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), 0));
  auto connection = boost::make_shared<FuzzConnection>(io, boost::shared_ptr<std::recursive_mutex>(),
                                                       sock::ProxyParams(), QStringLiteral("127.0.0.1"),
                                                       acceptor.local_endpoint().port());
  bool connected = false;
  connection->Connect(sock::ProxyParams(), "127.0.0.1", acceptor.local_endpoint().port(), false,
                      [&connected](const boost::system::error_code& error) { connected = !error; });
  // The connect starts on the client's strand: let it start before waiting for it.
  io.poll();
  io.restart();
  tcp::socket peer(io);
  acceptor.accept(peer);
  for (int turn = 0; !connected; ++turn) {
    if (turn > 10000) std::abort();
    io.run_for(std::chrono::milliseconds(1));
    io.restart();
  }
  Seen seen;
  seen.connection = connection.get();
  for (uint64_t token = 1; token <= kStreams; ++token) Open(io, *connection, token, seen);
  if (connection->GetNumStreams() != kStreams) std::abort();

  fuzz::ForEachFrame(data, size, [&](const fuzz::RunFrame& f) {
    const int calls = seen.calls;
    connection->HandleMessage(f.error, f.compressed, static_cast<quarvex::Message>(f.message), f.sequence, f.body,
                              f.length);
    io.poll();
    io.restart();
    if (seen.calls - calls > 1) std::abort();
  });
  connection->Disconnect();
  if (connection->GetNumStreams() != 0) std::abort();
  io.poll();
  io.restart();
  return 0;
}
