#pragma once
// A scriptable protocol server on 127.0.0.1 for the client's tests.
//
// It listens on a port the OS picks, runs its own I/O context on its own thread, and
// for every accepted connection: reads the upgrade request up to "\r\n\r\n" and answers
// it as scripted, then reads frames, records every byte and frame, and answers frames
// by the scripted rules (a frame without a rule is read and never answered). Tests push
// events, close connections, and wait with bounded waits for what the client did.
//
// Every member function is thread-safe. Waits block the calling thread; a test whose
// client runs on an I/O context polled by the test thread sets a pump (see SetPump), which
// every wait calls between looks at the server's state. An upgrade request or frame is
// recorded only after its answer has been scheduled, so a test that saw it can go on to
// WaitUntilSent. Output to one connection goes out in the order it was scheduled, except
// that a delayed piece waits its delay first.
//
//   FakeServer server;
//   server.SetPump([&] { io.poll(); io.restart(); });      // the client's I/O context
//   server.Reply(kKeepAlive, Bytes{});                      // answer every KeepAlive
//   client->Connect(proxy, "127.0.0.1", server.port(), true, on_connect);
//   ASSERT_TRUE(server.Await([&] { return connected; }));
//   std::optional<Frame> request = server.WaitForFrame(kKeepAlive);
//   server.Send(Frame{kServerLog, 0, body});                // an event
//   server.Close(CloseMode::kReset);

#include "support/fake_server/frame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvex::test {

inline constexpr std::chrono::milliseconds kDefaultWait{10000};
// The upgrade request is refused (connection closed) when it runs longer without "\r\n\r\n".
inline constexpr size_t kMaxUpgradeRequest = 64 * 1024;

// How a connection ends on the server's side.
enum class CloseMode {
  kNone,      // leave it open
  kGraceful,  // shut down sending: the client reads end of stream; reading goes on
  kReset,     // linger 0 then close: the client reads a connection reset
};

// How one piece of output is cut into socket writes (TCP_NODELAY is set).
enum class Split {
  kWhole,       // one write: the whole piece in one segment
  kEveryByte,   // one write per byte (meant for small pieces)
};

struct UpgradeReply {
  // false: no handshake, the first byte of the connection is a frame's.
  bool expect_request = true;
  // false: read the request and never answer; later bytes are recorded, not read as frames.
  bool answer = true;
  // Sent as is; "HTTP/1.1 200 OK\r\n" alone followed by kGraceful is a close before the blank line.
  std::string text = "HTTP/1.1 200 OK\r\n\r\n";
  // Frame bytes sent in the same write as the text.
  Bytes trailing{};
  Split split = Split::kWhole;
  CloseMode then = CloseMode::kNone;
};

struct SendOptions {
  std::chrono::milliseconds delay{0};
  Split split = Split::kWhole;
  // Connection index (order of accept, from 0); unset: the latest connection.
  std::optional<size_t> connection{};
  // What to do with the connection after the bytes are written.
  CloseMode then = CloseMode::kNone;
};

struct ReplyOptions {
  uint32_t flags = 0;
  std::chrono::milliseconds delay{0};
  Split split = Split::kWhole;
  // Answer only this many matching frames, then the rule is gone; 0: every one.
  size_t times = 0;
  CloseMode then = CloseMode::kNone;
};

// What a handler sends for one received frame: all frames in one write (split permitting).
struct Answer {
  std::vector<Frame> frames{};
  std::chrono::milliseconds delay{0};
  Split split = Split::kWhole;
  CloseMode then = CloseMode::kNone;
};
// Runs on the server's thread for each received frame with the rule's message number;
// it may push (Send) but must not wait. `connection`: the index of the frame's connection.
using Handler = std::function<Answer(const Frame& request, size_t connection)>;

// Everything that happened on one accepted connection.
struct ConnectionRecord {
  std::string upgrade_request;  // bytes up to and including "\r\n\r\n"
  bool upgraded = false;        // the request was read whole (at once when none is expected)
  Bytes received;               // every byte read, upgrade request included
  std::vector<Frame> frames;    // frames read after the upgrade
  size_t writes = 0;            // socket writes completed
  uint64_t bytes_sent = 0;
  bool peer_closed = false;     // the client closed or the socket failed
  bool closed = false;          // closed by the server (scripted close, refused input or shut-down)
  std::string refused;          // why the server refused the client's input ("" if it did not)
};

class FakeServer {
 public:
  struct Options {
    uint16_t port = 0;  // 0: the OS picks one
    // Keep the bytes and frames of every connection; off for long-running use.
    bool record = true;
  };

  FakeServer();
  explicit FakeServer(Options options);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  uint16_t port() const;

  // Scripting. The upgrade reply applies to connections accepted later.
  void SetUpgradeReply(UpgradeReply reply);
  // Answer frames with this message number by a frame with the same message and sequence.
  void Reply(uint16_t message, Bytes body, ReplyOptions options = {});
  void Reply(uint16_t message, Handler handler);
  // Forget the rule of one message number, or every rule: those frames go unanswered.
  void Ignore(uint16_t message);
  void IgnoreAll();

  // Pushes (events or anything else). Without a connection these do nothing.
  void Send(const Frame& frame, SendOptions options = {});
  void Send(const std::vector<Frame>& frames, SendOptions options = {});
  void SendRaw(Bytes bytes, SendOptions options = {});
  void Close(CloseMode mode = CloseMode::kGraceful, std::optional<size_t> connection = std::nullopt);

  // Snapshots.
  size_t ConnectionCount() const;
  ConnectionRecord Connection(size_t index) const;
  // Frames of every connection in order of arrival.
  std::vector<Frame> Frames() const;
  std::vector<Frame> Frames(uint16_t message) const;

  // Bounded waits: true (or the value) once the condition holds, false (nothing) at the timeout.
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout = kDefaultWait);
  bool WaitForUpgrade(size_t connection, std::chrono::milliseconds timeout = kDefaultWait);
  // The `occurrence`-th frame (from 1) with this message number, over all connections.
  std::optional<Frame> WaitForFrame(uint16_t message, size_t occurrence = 1,
                                    std::chrono::milliseconds timeout = kDefaultWait);
  bool WaitForFrameCount(size_t count, std::chrono::milliseconds timeout = kDefaultWait);
  bool WaitForBytes(size_t connection, size_t count, std::chrono::milliseconds timeout = kDefaultWait);
  bool WaitForPeerClose(size_t connection, std::chrono::milliseconds timeout = kDefaultWait);
  // Every push, reply and close scheduled so far has been carried out.
  bool WaitUntilSent(std::chrono::milliseconds timeout = kDefaultWait);
  // Any condition, e.g. one on the client's side; evaluated on the calling thread without
  // the server's lock, between calls of the pump.
  bool Await(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kDefaultWait);

  // Called by every wait on the waiting thread, e.g. [&] { io.poll(); io.restart(); }.
  void SetPump(std::function<void()> pump);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarvex::test
