// The write pump: order and batching of frames, byte counts, and completions of an earlier
// connection that must leave a later one alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/schema/files_generated.h"
#include "client/write_queue.h"
#include "support/fake_server/loopback_socket.h"
#include "support/io_threads/io_threads.h"
#include "tests/client/connection_fixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARVEX_SANITIZER_ALLOCATOR 1
#endif
#endif
#ifdef QUARVEX_SANITIZER_ALLOCATOR
// The sanitizers' allocators count what is in use (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quarvex::client::testing {
namespace {

using quarvex::test::Bytes;
using quarvex::test::Frame;

// The bytes this program has allocated and not freed yet.
size_t AllocatedBytes() {
#ifdef QUARVEX_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// What the test and the client allocate besides the queued bytes: records, requests, futures.
constexpr size_t kSlack = 1u << 20;

// Read-only zero pages that nothing touches: pieces of any size that cost the test no memory.
class ZeroPages {
 public:
  explicit ZeroPages(size_t size)
      : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~ZeroPages() {
    if (data_ != MAP_FAILED) ::munmap(data_, size_);
  }
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;

  const char* data() const { return data_ == MAP_FAILED ? nullptr : static_cast<const char*>(data_); }

 private:
  size_t size_;
  void* data_;
};

TEST_F(ConnectionTest, FramesQueuedDuringAWriteFollowInOrder) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  // Nothing runs the I/O context between these calls: the frames collect in the queue and
  // the pump sends them as one write; the one made after it follows in the next.
  for (int i = 0; i < 10; ++i) client_->KeepAlive();
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  io_.restart();
  io_.poll_one();  // the pump writes the ten at once
  std::vector<uint64_t> written{client_->GetBytesWritten()};
  client_->KeepAlive();
  const auto deadline = std::chrono::steady_clock::now() + quarvex::test::kDefaultWait;
  while (client_->GetBytesWritten() < 11 * 12 && std::chrono::steady_clock::now() < deadline) {
    io_.restart();
    io_.run_one_for(std::chrono::milliseconds(100));
    if (written.empty() || written.back() != client_->GetBytesWritten()) written.push_back(client_->GetBytesWritten());
  }
  written.erase(std::remove(written.begin(), written.end(), 0u), written.end());
  EXPECT_EQ(written, (std::vector<uint64_t>{10 * 12, 11 * 12}));
  ASSERT_TRUE(server_.WaitForFrameCount(11));
  std::vector<uint16_t> sequences;
  for (const Frame& frame : server_.Frames()) {
    EXPECT_EQ(frame.message, kKeepAliveMessage);
    EXPECT_TRUE(frame.body.empty());
    sequences.push_back(frame.sequence);
  }
  EXPECT_EQ(sequences, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_TRUE(server_.Await([&] { return client_->GetBytesWritten() == 11 * 12; }));
}

TEST_F(ConnectionTest, RawSendKeepsPiecesInOrderAndSkipsNullOnes) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  const Bytes frame1 = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, 7, {}});
  const Bytes frame2 = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, 8, {1, 2}});
  const char* a = reinterpret_cast<const char*>(frame1.data());
  const char* b = reinterpret_cast<const char*>(frame2.data());
  client_->Send(a, 4, a + 4, 8);
  client_->Send(b, 12, nullptr, 99, b + 12, 2);
  client_->Send(a, 12, a, 12, nullptr, 0, nullptr, 0);  // two copies of one frame
  ASSERT_TRUE(server_.WaitForFrameCount(4));
  const std::vector<Frame> frames = server_.Frames();
  EXPECT_EQ(frames[0], (Frame{kKeepAliveMessage, 7, {}}));
  EXPECT_EQ(frames[1], (Frame{kKeepAliveMessage, 8, {1, 2}}));
  EXPECT_EQ(frames[2], (Frame{kKeepAliveMessage, 7, {}}));
  EXPECT_EQ(frames[3], (Frame{kKeepAliveMessage, 7, {}}));
}

// More than a socket takes at once: the pump sends what it can in place and the rest
// asynchronously; every byte arrives once and in order, and frames queued meanwhile follow.
TEST_F(ConnectionTest, AWriteLargerThanTheSocketTakesArrivesWholeAndInOrder) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  Bytes big;
  for (int i = 0; i < 12; ++i) {
    const Bytes frame = quarvex::test::EncodeFrame(Frame{kKeepAliveMessage, static_cast<uint16_t>(100 + i),
                                                         Bytes(1u << 20, static_cast<uint8_t>(i))});
    big.insert(big.end(), frame.begin(), frame.end());
  }
  client_->Send(reinterpret_cast<const char*>(big.data()), big.size());
  io_.restart();
  io_.poll_one();  // the pump: part in place, the rest left to an asynchronous write
  client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrameCount(13));
  const std::vector<Frame> frames = server_.Frames();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(frames[i], (Frame{kKeepAliveMessage, static_cast<uint16_t>(100 + i),
                                Bytes(1u << 20, static_cast<uint8_t>(i))}));
  }
  EXPECT_EQ(frames[12].message, kKeepAliveMessage);
  EXPECT_EQ(frames[12].sequence, 1);
  ASSERT_TRUE(server_.Await([&] { return client_->GetBytesWritten() == big.size() + 12; }));
}

// After 65535 requests the next carries sequence 0; the counter is set there rather than
// counted up by 65535 requests, whose time-outs would race a slow machine's sending.
TEST_F(ConnectionTest, SequenceWrapsToZero) {
  ASSERT_EQ(Connect(), boost::system::error_code());
  client_->SetSequence(65534);
  for (int i = 0; i < 3; ++i) client_->KeepAlive();
  ASSERT_TRUE(server_.WaitForFrameCount(3));
  std::vector<uint16_t> sequences;
  for (const Frame& frame : server_.Frames()) sequences.push_back(frame.sequence);
  EXPECT_EQ(sequences, (std::vector<uint16_t>{65535, 0, 1}));
}

// The second Connect closes the first socket while a read and a write of it are outstanding;
// their completions run only once the second connection exists, and must not close, read
// from or write to it, nor report it disconnected.
TEST_F(ConnectionTest, CompletionsOfAnEarlierConnectionLeaveTheNextAlone) {
  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> first = client_->KeepAlive();
  ASSERT_EQ(Connect(), boost::system::error_code());
  ASSERT_TRUE(first.is_ready());
  EXPECT_EQ(first.get().error.code, 10);
  boost::unique_future<KEEPALIVERESPONSE> second = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(second));
  EXPECT_EQ(second.get().error.code, 0);
  ASSERT_TRUE(server_.WaitForPeerClose(0));
  EXPECT_FALSE(server_.Connection(1).peer_closed);
  EXPECT_EQ(CountEvents("Disconnected"), 0);
  // The new connection's pump still runs: a later request goes out and is answered.
  boost::unique_future<KEEPALIVERESPONSE> third = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(third));
  EXPECT_EQ(third.get().error.code, 0);
}

// A write still in flight when a new connection is made fails with the old socket's closing;
// that failure belongs to the old connection and leaves the new one open.
TEST_F(ConnectionTest, FailedWriteOfAnEarlierConnectionLeavesTheNextOpen) {
  // A peer that never reads: the kernel accepts the connection and its buffers fill.
  const quarvex::test::LoopbackSocket listener(true);
  ASSERT_NE(listener.port(), 0);
  std::optional<boost::system::error_code> connected;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", listener.port(), false,
                   [&](const boost::system::error_code& error) { connected = error; });
  ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
  ASSERT_EQ(*connected, boost::system::error_code());
  // More than the socket takes, and within the session's bound.
  const std::vector<char> flood(24u << 20, 0);
  client_->Send(flood.data(), flood.size());
  io_.restart();
  io_.poll();
  ASSERT_LT(client_->GetBytesWritten(), flood.size()) << "the write is still in flight";

  server_.Reply(kKeepAliveMessage, Bytes{});
  ASSERT_EQ(Connect(), boost::system::error_code());
  boost::unique_future<KEEPALIVERESPONSE> reply = client_->KeepAlive();
  ASSERT_TRUE(WaitReady(reply));
  EXPECT_EQ(reply.get().error.code, 0);
  EXPECT_FALSE(server_.Connection(0).peer_closed);
  EXPECT_EQ(CountEvents("Disconnected"), 0);
}

// A Send that would make what the peer has not taken pass the memory guard fails the session
// at once and copies nothing, connected or still waiting for the upgrade reply: Disconnected
// is raised once, the waiting request ends with code 10, an upgrade still awaited ends with
// connection_aborted, and nothing more is queued or written on that session. The pieces are
// untouched pages of a mapping, so the test itself needs no such memory.
TEST_F(ConnectionTest, ASendPastTheMemoryGuardFailsTheSession) {
  const ZeroPages pages(kMaxUntakenBytes + 1);
  ASSERT_TRUE(pages.data());
  const struct {
    const char* name;
    bool upgrade;
    std::vector<size_t> pieces;
  } cases[] = {{"connected, one piece", false, {kMaxUntakenBytes + 1}},
               {"connected, two pieces that pass it together", false, {kMaxUntakenBytes / 2 + 1, kMaxUntakenBytes / 2}},
               {"awaiting the upgrade reply", true, {kMaxUntakenBytes + 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const quarvex::test::LoopbackSocket listener(true);
    ASSERT_NE(listener.port(), 0);
    client_->Clear();
    std::optional<boost::system::error_code> connected;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", listener.port(), c.upgrade,
                     [&](const boost::system::error_code& error) { connected = error; });
    if (!c.upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      ASSERT_EQ(*connected, boost::system::error_code());
    }
    // A kind whose time-out (300 s) no slow machine reaches: it must end by the guard.
    boost::unique_future<ADDFILERESPONSE> waiting = client_->AddFile("", "", 0, 0, 0, false);
    io_.restart();
    io_.poll();
    const uint64_t written = client_->GetBytesWritten();
    const size_t before = AllocatedBytes();
    if (c.pieces.size() == 1) {
      client_->Send(pages.data(), c.pieces[0]);
    } else {
      client_->Send(pages.data(), c.pieces[0], pages.data(), c.pieces[1]);
    }
    EXPECT_LT(AllocatedBytes(), before + kSlack) << "nothing was copied";
    ASSERT_TRUE(server_.Await([&] { return waiting.is_ready() && CountEvents("Disconnected") > 0; }));
    EXPECT_EQ(waiting.get().error.code, 10);
    if (c.upgrade) {
      ASSERT_TRUE(server_.Await([&] { return connected.has_value(); }));
      EXPECT_EQ(*connected, boost::system::errc::make_error_code(boost::system::errc::connection_aborted));
    }
    const std::vector<char> piece(1024, 0);
    client_->Send(piece.data(), piece.size());
    boost::unique_future<KEEPALIVERESPONSE> later = client_->KeepAlive();
    io_.restart();
    io_.poll();
    EXPECT_EQ(client_->GetBytesWritten(), written);
    EXPECT_EQ(CountEvents("Disconnected"), 1);
  }
}

// Requests of any size, in any order and however soon they follow each other, go out while
// the peer reads: no bound judged at the moment a request is made fails a session whose peer
// takes its bytes. The sizes pass what the loopback socket and the peer's buffers hold at once
// (some 10 MiB), so that requests wait behind each other. Each case has a server of its own that
// answers every AddFile as it arrives, after checking its path; AddFile waits 300 s for its
// reply, which no slow machine reaches, and the test waits for the replies, so nothing here
// depends on how fast the bytes move.
namespace any_size {

constexpr size_t kMiB = 1u << 20;
enum class When { kAtOnce, kAfterOnePoll, kOnceTheOthersWereAnswered };
struct Request {
  size_t path;  // bytes of its path; 0: a small request
  When when = When::kAtOnce;
};
struct Case {
  const char* name;
  std::vector<Request> requests;
};

const Case kCases[] = {
    {"ASmallRequestThen12MiBAtOnce", {{0}, {12 * kMiB}}},
    {"TwoOf12MiBAtOnce", {{12 * kMiB}, {12 * kMiB}}},
    {"6MiBThen12MiBAtOnce", {{6 * kMiB}, {12 * kMiB}}},
    {"12MiBASmallOneAnd12MiBAtOnce", {{12 * kMiB}, {0}, {12 * kMiB}}},
    {"TenOf3MiBAtOnce", std::vector<Request>(10, Request{3 * kMiB})},
    {"12MiBThenASmallRequestAtOnce", {{12 * kMiB}, {0}}},
    {"12MiBThenASmallRequestAfterOnePoll", {{12 * kMiB}, {0, When::kAfterOnePoll}}},
    {"12MiBThenASmallRequestOnceItWasAnswered", {{12 * kMiB}, {0, When::kOnceTheOthersWereAnswered}}},
    {"16MiBThenASmallRequestAfterOnePoll", {{16 * kMiB}, {0, When::kAfterOnePoll}}},
    {"TwoOf6MiBBackToBackThenASmallRequest", {{6 * kMiB}, {6 * kMiB}, {0}}},
};

class RequestsOfAnySize : public ConnectionTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RequestsOfAnySize, GoOutInAnyOrderWhileThePeerReads) {
  constexpr uint16_t kAddFileMessage = 0;
  const Case& c = GetParam();
  size_t largest = 0;
  for (const Request& request : c.requests) largest = std::max(largest, request.path);
  std::string data(largest, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  // What the server found in each AddFile, in order of arrival: its path's size, and whether
  // the path was the expected bytes.
  std::mutex arrivedmutex;
  std::vector<std::pair<size_t, bool>> arrived;
  quarvex::test::FakeServer server(quarvex::test::FakeServer::Options{.record = false});
  server.Reply(kAddFileMessage, [&](const Frame& frame, size_t) {
    const auto* request = flatbuffers::GetRoot<quarvex::AddFileRequest>(frame.body.data());
    const size_t size = request->path() ? request->path()->size() : SIZE_MAX;
    const bool same = size <= data.size() && std::memcmp(request->path()->data(), data.data(), size) == 0;
    {
      std::lock_guard<std::mutex> lock(arrivedmutex);
      arrived.emplace_back(size, same);
    }
    return quarvex::test::Answer{{Frame{kAddFileMessage, frame.sequence, {}}}};
  });
  server.SetPump([this] {
    io_.poll();
    io_.restart();
  });
  std::optional<boost::system::error_code> connected;
  client_->Connect(sock::ProxyParams(), "127.0.0.1", server.port(), true,
                   [&connected](const boost::system::error_code& error) { connected = error; });
  ASSERT_TRUE(server.Await([&] { return connected.has_value(); }));
  ASSERT_EQ(*connected, boost::system::error_code());
  client_->Clear();
  // Made before the first request: between it and the next poll, nothing but the requests.
  std::vector<std::string> paths;
  for (const Request& request : c.requests) paths.emplace_back(data.substr(0, request.path));
  const auto answered = [&](const std::vector<boost::unique_future<ADDFILERESPONSE>>& futures) {
    return server.Await(
        [&] {
          return CountEvents("Disconnected") > 0 ||
                 std::all_of(futures.begin(), futures.end(), [](const auto& f) { return f.is_ready(); });
        },
        std::chrono::minutes(1));
  };
  std::vector<boost::unique_future<ADDFILERESPONSE>> added;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (c.requests[i].when == When::kAfterOnePoll) {
      io_.restart();
      io_.poll();
    }
    if (c.requests[i].when == When::kOnceTheOthersWereAnswered) {
      ASSERT_TRUE(answered(added));
    }
    added.push_back(client_->AddFile(paths[i], "", 0, 0, 0, false));
  }
  ASSERT_TRUE(answered(added));
  std::string codes;
  std::string zeros;
  for (auto& request : added) {
    codes += (request.is_ready() ? std::to_string(request.get().error.code) : "-") + " ";
    zeros += "0 ";
  }
  EXPECT_EQ(codes, zeros) << "the requests' codes (10: the session failed, -: still waiting)";
  EXPECT_EQ(CountEvents("Disconnected"), 0);
  std::lock_guard<std::mutex> lock(arrivedmutex);
  ASSERT_EQ(arrived.size(), c.requests.size()) << "requests that arrived";
  for (size_t i = 0; i < arrived.size(); ++i) {
    EXPECT_EQ(arrived[i].first, c.requests[i].path) << "request " << i;
    EXPECT_TRUE(arrived[i].second) << "request " << i;
  }
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, RequestsOfAnySize, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace any_size

// A peer that reads only when the test tells it to, through a small receive buffer: what the
// client wrote beyond the kernel's buffers stays in the client until the peer reads.
class PacedReader {
 public:
  PacedReader() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Set before listening, so that the accepted socket has it and the kernel does not grow it.
    const int size = 64 * 1024;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~PacedReader() {
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }
  PacedReader(const PacedReader&) = delete;
  PacedReader& operator=(const PacedReader&) = delete;

  uint16_t port() const { return port_; }
  int fd() const { return peer_; }

  bool Accept() {
    if (!WaitReadable(listener_)) return false;
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }

  // Exactly `size` bytes, or fewer when the connection ends or stays silent too long.
  std::vector<char> Read(size_t size) {
    std::vector<char> bytes(size);
    size_t have = 0;
    while (have < size && WaitReadable(peer_)) {
      const ssize_t n = ::recv(peer_, bytes.data() + have, size - have, 0);
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
  }

 private:
  static bool WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(quarvex::test::kDefaultWait.count())) == 1;
  }

  int listener_;
  int peer_ = -1;
  uint16_t port_ = 0;
};

// A peer that reads slowly: 30 MiB sent, of which it reads 20 MiB, then 4 MiB more. Nothing is
// refused and every byte arrives in order.
TEST(WriteBound, BytesThePeerTookNoLongerCount) {
  constexpr size_t kMiB = 1u << 20;
  PacedReader peer;
  ASSERT_NE(peer.port(), 0);
  boost::asio::io_context io;
  const auto client = boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads(io);
  std::promise<boost::system::error_code> connected;
  client->Connect(sock::ProxyParams(), "127.0.0.1", peer.port(), false,
                  [&](const boost::system::error_code& error) { connected.set_value(error); });
  ASSERT_TRUE(peer.Accept());
  std::future<boost::system::error_code> result = connected.get_future();
  ASSERT_EQ(result.wait_for(quarvex::test::kDefaultWait), std::future_status::ready);
  ASSERT_FALSE(result.get());

  std::vector<char> data(34 * kMiB);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  client->Send(data.data(), 30 * kMiB);
  const std::vector<char> first = peer.Read(20 * kMiB);
  ASSERT_EQ(first.size(), 20 * kMiB);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
  client->Send(data.data() + 30 * kMiB, 4 * kMiB);
  const std::vector<char> rest = peer.Read(14 * kMiB);
  ASSERT_EQ(rest.size(), 14 * kMiB);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 20 * kMiB));
  for (const std::string& event : client->Events()) EXPECT_NE(event, "Disconnected");
  client->Disconnect();
  threads.Join();
}

// A client on two I/O threads connected to a paced reader.
struct ConnectedToAPacedReader {
  ConnectedToAPacedReader() {
    if (peer.port() == 0) return;
    std::promise<boost::system::error_code> connected;
    client->Connect(sock::ProxyParams(), "127.0.0.1", peer.port(), false,
                    [&](const boost::system::error_code& error) { connected.set_value(error); });
    if (!peer.Accept()) return;
    std::future<boost::system::error_code> result = connected.get_future();
    ok = result.wait_for(quarvex::test::kDefaultWait) == std::future_status::ready && !result.get();
  }
  ~ConnectedToAPacedReader() {
    client->Disconnect();
    threads.Join();
  }

  int Disconnected() const {
    int count = 0;
    for (const std::string& event : client->Events()) count += event == "Disconnected" ? 1 : 0;
    return count;
  }

  PacedReader peer;
  boost::asio::io_context io;
  boost::shared_ptr<RecordingClient> client =
      boost::make_shared<RecordingClient>(io, boost::make_shared<std::recursive_mutex>());
  quarvex::test::IoThreads threads{io};
  bool ok = false;
};

// A peer that reads a little at a time while far more than it takes at once waits, three sends
// of 40 MiB made at once, under the default stall period: it is never failed, and every byte
// arrives in order.
TEST(WriteBound, ASlowReaderIsNeverFailed) {
  constexpr size_t kMiB = 1u << 20;
  ConnectedToAPacedReader t;
  ASSERT_TRUE(t.ok);
  std::vector<char> data(40 * kMiB);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  for (int i = 0; i < 3; ++i) t.client->Send(data.data(), data.size());
  for (size_t offset = 0; offset < 3 * data.size(); offset += 64 * 1024) {
    const std::vector<char> piece = t.peer.Read(64 * 1024);
    ASSERT_EQ(piece.size(), 64 * 1024u) << "at " << offset;
    ASSERT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + offset % data.size())) << "at " << offset;
  }
  EXPECT_EQ(t.Disconnected(), 0);
}

// This program's end of the connection whose other end is `peer`: its local port is the
// peer's remote one.
int LocalEndOf(int peer) {
  sockaddr_in remote{};
  socklen_t length = sizeof(remote);
  if (::getpeername(peer, reinterpret_cast<sockaddr*>(&remote), &length) != 0) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    length = sizeof(local);
    if (fd != peer && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_family == AF_INET && local.sin_port == remote.sin_port) {
      return fd;
    }
  }
  return -1;
}

// The bytes a socket holds that its peer has not acknowledged.
int Unacknowledged(int fd) {
  int bytes = -1;
  return ::ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

struct Descriptor {
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

// A peer that stops reading, from the start or after it took most of what it was sent: once
// the stall period (set short here, once the peer has stopped) has passed with bytes waiting
// and none taken, the session fails once: Disconnected is raised, the waiting request ends
// with code 10, and nothing more is written. Meanwhile the client holds no more than what the
// peer has not taken and two blocks; after the failure, nothing. The period counts from the
// last bytes the peer took, which may lie well before the period was set: the test watches the
// socket's counts and measures from the last change it saw.
TEST(WriteBound, APeerThatStopsReadingFailsTheSessionOnce) {
  constexpr size_t kMiB = 1u << 20;
  constexpr auto kStall = std::chrono::milliseconds(200);
  const struct {
    const char* name;
    size_t first;   // sent at once
    size_t read;    // of it, what the peer reads before it stops
    size_t second;  // sent once it has stopped
  } cases[] = {{"never reads", 24 * kMiB, 0, 24 * kMiB},
               {"reads most of one write, then stops", 31 * kMiB, 30 * kMiB + kMiB / 2, 32 * kMiB}};
  std::vector<char> data(32 * kMiB);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectedToAPacedReader t;
    ASSERT_TRUE(t.ok);
    // A second handle on the client's socket: its counts stay readable, and unchanged, once the
    // failed session has closed its own.
    const Descriptor local(::dup(LocalEndOf(t.peer.fd())));
    ASSERT_GE(local.fd, 0);
    // The last moment the test knows to come before evidence that the peer took bytes: when
    // it began to read the counts before the last reading that found them changed.
    using Clock = std::chrono::steady_clock;
    Clock::time_point sampled = Clock::now();
    std::pair<uint64_t, int> counts{t.client->GetBytesWritten(), Unacknowledged(local.fd)};
    Clock::time_point evidence = sampled;
    const auto sample = [&] {
      const Clock::time_point at = Clock::now();
      const std::pair<uint64_t, int> now{t.client->GetBytesWritten(), Unacknowledged(local.fd)};
      if (now != counts) evidence = sampled;
      counts = now;
      sampled = at;
    };
    const size_t baseline = AllocatedBytes();
    t.client->Send(data.data(), c.first);
    if (c.read != 0) {
      const std::vector<char> taken = t.peer.Read(c.read);
      ASSERT_EQ(taken.size(), c.read);
      ASSERT_TRUE(std::equal(taken.begin(), taken.end(), data.begin()));
    }
    // A kind whose time-out (300 s) no slow machine reaches: it must end by the stall.
    boost::unique_future<ADDFILERESPONSE> waiting = t.client->AddFile("", "", 0, 0, 0, false);
    t.client->Send(data.data(), c.second);
    t.client->SetWriteStallPeriod(kStall);
    // All the client may hold is what the socket has not taken (the AddFile frame's few bytes
    // are in the slack), and two blocks.
    const auto sent = static_cast<int64_t>(t.client->GetBytesWritten());
    const auto held = static_cast<int64_t>(AllocatedBytes()) - static_cast<int64_t>(baseline);
    EXPECT_LE(held, static_cast<int64_t>(c.first + c.second + 2 * WriteQueue::kBlockSize + kSlack) - sent);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The read, when there is one, ends before this sample: the counts it changed are seen now.
    sample();
    while (!waiting.is_ready() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sample();
    }
    const Clock::time_point failed = Clock::now();
    ASSERT_TRUE(waiting.is_ready());
    EXPECT_EQ(waiting.get().error.code, 10);
    EXPECT_GE(failed - evidence, kStall) << "not before the stall period since the peer last took bytes";
    while ((t.Disconnected() == 0 || AllocatedBytes() > baseline + kSlack) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(t.Disconnected(), 1);
    EXPECT_LE(AllocatedBytes(), baseline + kSlack) << "the failed session's buffers are freed";
    const uint64_t written = t.client->GetBytesWritten();
    t.client->Send(data.data(), 1024);
    boost::unique_future<KEEPALIVERESPONSE> later = t.client->KeepAlive();
    EXPECT_EQ(t.client->GetBytesWritten(), written);
    EXPECT_EQ(t.Disconnected(), 1);
  }
}

// A client whose I/O only the test runs, connected to a paced reader, with the client's own
// end of the connection at hand for its counts: no stall check runs unless the test runs the
// client's I/O, so the order of the peer's reads, the socket's takes and the checks is the test's.
struct DrivenConnection {
  explicit DrivenConnection(std::chrono::steady_clock::duration period) {
    if (peer.port() == 0) return;
    client->SetWriteStallPeriod(period);
    std::optional<boost::system::error_code> connected;
    client->Connect(sock::ProxyParams(), "127.0.0.1", peer.port(), false,
                    [&](const boost::system::error_code& error) { connected = error; });
    if (!RunUntil([&] { return connected.has_value(); }, quarvex::test::kDefaultWait) || *connected ||
        !peer.Accept()) {
      return;
    }
    local = LocalEndOf(peer.fd());
    ok = local >= 0;
  }

  // Runs the client's I/O in short steps until `condition` holds or `limit` has passed.
  bool RunUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  int Disconnected() const {
    int count = 0;
    for (const std::string& event : client->Events()) count += event == "Disconnected" ? 1 : 0;
    return count;
  }

  PacedReader peer;
  boost::asio::io_context io;
  boost::shared_ptr<RecordingClient> client = boost::make_shared<RecordingClient>(io, nullptr);
  int local = -1;  // the client's socket
  bool ok = false;
};

// Until the client's socket counts fewer bytes unacknowledged than `before`.
bool WaitForAcknowledgement(int local, int before) {
  const auto deadline = std::chrono::steady_clock::now() + quarvex::test::kDefaultWait;
  while (Unacknowledged(local) >= before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Unacknowledged(local) < before;
}

// A peer that reads only a little in each stall period, far less than frees the client's socket
// for more: what it acknowledged keeps the session, period after period; once it stops, the
// session fails. A stall check runs only when the test runs the client's I/O: after a whole
// period, and once the peer's acknowledgements have reached the client's socket.
TEST(WriteBound, APeerThatTakesALittleInEachPeriodKeepsTheSession) {
  constexpr auto kStall = std::chrono::milliseconds(300);
  constexpr size_t kStep = 256 * 1024;
  DrivenConnection t(kStall);
  ASSERT_TRUE(t.ok);
  std::vector<char> data(16u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  t.client->Send(data.data(), data.size());
  t.io.restart();
  t.io.poll();  // what the socket takes at once; the rest waits, watched
  ASSERT_LT(t.client->GetBytesWritten(), data.size());
  for (size_t offset = 0; offset < 8 * kStep; offset += kStep) {
    const int before = Unacknowledged(t.local);
    const std::vector<char> piece = t.peer.Read(kStep);
    ASSERT_EQ(piece.size(), kStep);
    ASSERT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + offset));
    ASSERT_TRUE(WaitForAcknowledgement(t.local, before));
    // A whole period passes with no more taken than this; then the check runs.
    std::this_thread::sleep_for(kStall);
    t.io.restart();
    t.io.poll();
    ASSERT_EQ(t.Disconnected(), 0) << "after " << offset + kStep << " bytes taken";
  }
  ASSERT_LT(t.client->GetBytesWritten(), data.size()) << "the socket took everything: nothing was left to wait";
  EXPECT_TRUE(t.RunUntil([&] { return t.Disconnected() > 0; }, std::chrono::minutes(2)));
  EXPECT_EQ(t.Disconnected(), 1);
}

// Evidence that the peer takes bytes is never lost, wherever the checks fall: the socket takes
// more, the peer acknowledges some before or after that, a check comes due before a whole period
// since the last evidence (an interim look), or bytes are added between two looks; then the
// peer takes nothing more. The session is kept until a whole period after the last evidence the
// test saw, and fails after it, once. The test runs the client's I/O itself and moves to its
// next step on the socket's counts; the times it keeps are bounds that hold however slowly
// anything runs: an acknowledgement it saw is seen by the next check, and a take happened after
// the test began to run the I/O that made it.
namespace interim_look {

enum class Step {
  kTake,         // the peer reads until the client's socket has room; the client's I/O runs until it took more
  kAcknowledge,  // the peer reads a little, too little to make room; the test waits until the client's socket saw it
  kRun,          // the client's I/O runs for an eighth of a period
};
struct Case {
  const char* name;
  std::vector<Step> steps;
};

constexpr auto kStall = std::chrono::milliseconds(800);

const Case kCases[] = {
    // The first check comes due at one period, before a whole period since the take.
    {"AcknowledgedAfterTheTake", {Step::kTake, Step::kRun, Step::kRun, Step::kRun, Step::kRun, Step::kAcknowledge}},
    {"AcknowledgedBeforeTheTake",
     {Step::kRun, Step::kRun, Step::kAcknowledge, Step::kRun, Step::kRun, Step::kTake}},
    // A check at one period, a take after it and an acknowledgement after that, seen by the next check.
    {"TakenAgainBetweenTwoLooks",
     {Step::kRun, Step::kRun, Step::kRun, Step::kRun, Step::kTake, Step::kRun, Step::kRun, Step::kRun, Step::kRun,
      Step::kRun, Step::kRun, Step::kTake, Step::kRun, Step::kAcknowledge}},
    // The check at one period sees acknowledgements that made room the socket fills only after it:
    // those bytes, added between two looks, outweigh the acknowledgement that follows them.
    {"BytesAddedBetweenTwoLooks",
     {Step::kRun, Step::kRun, Step::kRun, Step::kRun, Step::kAcknowledge, Step::kAcknowledge, Step::kAcknowledge,
      Step::kAcknowledge, Step::kRun, Step::kRun, Step::kRun, Step::kRun, Step::kTake, Step::kRun, Step::kAcknowledge}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InterimLook : public ::testing::TestWithParam<Case> {};

TEST_P(InterimLook, EvidenceIsKeptUntilAWholePeriodHasPassed) {
  using Clock = std::chrono::steady_clock;
  DrivenConnection t(kStall);
  ASSERT_TRUE(t.ok);
  std::vector<char> data(16u << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  // Bytes wait on the socket from here: the watch starts.
  Clock::time_point evidence = Clock::now();
  t.client->Send(data.data(), data.size());
  // A kind whose time-out (300 s) no slow machine reaches: it ends by the stall.
  boost::unique_future<ADDFILERESPONSE> waiting = t.client->AddFile("", "", 0, 0, 0, false);
  t.io.restart();
  t.io.poll();
  ASSERT_LT(t.client->GetBytesWritten(), data.size());
  // When the session was seen failed, checked after every run of the client's I/O.
  std::optional<Clock::time_point> failed;
  const auto run = [&](const std::function<bool()>& condition, Clock::duration limit) {
    return t.RunUntil(
        [&] {
          if (!failed && t.Disconnected() > 0) failed = Clock::now();
          return failed || condition();
        },
        limit);
  };
  size_t read = 0;
  const auto read_piece = [&](size_t size) {
    const std::vector<char> piece = t.peer.Read(size);
    const bool same = piece.size() == size && std::equal(piece.begin(), piece.end(), data.begin() + read);
    read += piece.size();
    return same;
  };
  for (const Step step : GetParam().steps) {
    if (step == Step::kTake) {
      pollfd entry{t.local, POLLOUT, 0};
      while (::poll(&entry, 1, 0) != 1) ASSERT_TRUE(read_piece(256 * 1024)) << "at " << read;
      const uint64_t written = t.client->GetBytesWritten();
      const Clock::time_point start = Clock::now();
      ASSERT_TRUE(run([&] { return t.client->GetBytesWritten() > written; }, quarvex::test::kDefaultWait));
      if (failed) break;
      evidence = std::max(evidence, start);
    } else if (step == Step::kAcknowledge) {
      const int before = Unacknowledged(t.local);
      ASSERT_TRUE(read_piece(128 * 1024)) << "at " << read;
      ASSERT_TRUE(WaitForAcknowledgement(t.local, before));
      evidence = std::max(evidence, Clock::now());
    } else {
      run([] { return false; }, kStall / 8);
      if (failed) break;
    }
  }
  // Then nothing: the session fails, and not before a whole period after the last evidence.
  ASSERT_TRUE(run([] { return false; }, std::chrono::minutes(1)) && failed);
  EXPECT_GE(*failed - evidence, kStall) << "failed " << std::chrono::duration<double>(*failed - evidence).count()
                                        << " s after the last evidence";
  ASSERT_TRUE(waiting.is_ready());
  EXPECT_EQ(waiting.get().error.code, 10);
  EXPECT_LT(t.client->GetBytesWritten(), data.size()) << "bytes were waiting throughout";
  t.io.restart();
  t.io.poll();
  EXPECT_EQ(t.Disconnected(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterimLook, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace interim_look

TEST_F(ConnectionTest, RequestWithoutConnectionFailsItsWrite) {
  boost::unique_future<KEEPALIVERESPONSE> pending = client_->KeepAlive();
  ASSERT_TRUE(server_.Await([&] { return CountEvents("Disconnected") == 1; }));
  EXPECT_EQ(client_->GetBytesWritten(), 0u);
  EXPECT_FALSE(pending.is_ready());
  client_->Disconnect();
  ASSERT_TRUE(pending.is_ready());
  EXPECT_EQ(pending.get().error.code, 10);
}

}  // namespace
}  // namespace quarvex::client::testing
