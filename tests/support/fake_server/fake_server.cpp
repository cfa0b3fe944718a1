#include "support/fake_server/fake_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quarvex::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kDelimiter = "\r\n\r\n";
// How often a wait with a pump (or on an outside condition) looks again.
constexpr std::chrono::milliseconds kPollSlice{1};

struct Rule {
  Handler handler;
  // OnFrame counts a limit down and erases the rule when it runs out, so a stored 0 can stand for
  // no limit.
  size_t remaining = 0;  // 0: unlimited
};

// One socket write; `done` marks the last write of a scheduled piece of output.
struct Write {
  Bytes bytes;
  // Carried out after the bytes are written. A write without bytes is thus a close that waits its
  // turn in the queue.
  CloseMode then = CloseMode::kNone;
  bool done = false;
};

}  // namespace

struct FakeServer::Impl {
  struct Conn;

  // Declared first so that it is destroyed last: sockets and timers need it.
  asio::io_context io;
  // Keeps io.run() from returning when nothing is pending, so the thread lasts until the
  // destructor stops it.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  // Server thread only; a connection lives while an operation of its own is pending.
  std::vector<std::weak_ptr<Conn>> conns;
  std::thread thread;
  // Set before the thread starts and only read afterwards, as is port, so neither needs the mutex.
  bool record = true;
  uint16_t port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex:
  UpgradeReply upgrade;
  std::map<uint16_t, Rule> rules;
  std::vector<ConnectionRecord> records;
  std::vector<std::pair<size_t, size_t>> arrival;  // (connection, frame index) in order
  size_t outstanding = 0;                          // scheduled output not carried out yet
  std::function<void()> pump;

  // A connection as the server thread sees it.
  struct Conn : std::enable_shared_from_this<Conn> {
    Conn(Impl& owner, size_t index_, tcp::socket s, UpgradeReply reply)
        : impl(owner), index(index_), socket(std::move(s)), upgrade(std::move(reply)) {}

    Impl& impl;
    size_t index;
    tcp::socket socket;
    UpgradeReply upgrade;
    // One read is pending at a time, and HandleRead is done with these bytes before it starts the
    // next.
    std::array<uint8_t, 65536> buffer{};
    std::string request;  // the upgrade request read so far
    bool upgraded = false;
    bool reading_frames = false;
    FrameReader reader;
    // Pump hands the front element's bytes to async_write without copying them; a deque keeps that
    // reference valid while Enqueue appends.
    std::deque<Write> queue;
    bool writing = false;
    // A graceful close clears can_write and leaves open set, because reading goes on; the other
    // modes clear both.
    bool can_write = true;
    bool open = true;

    template <class F>
    void Record(F&& f) {
      // The callback runs with the mutex held, so it may change the record but must not call
      // anything that locks again, such as Schedule or Finished.
      impl.Update(index, std::forward<F>(f));
    }

    void Start() {
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (!upgrade.expect_request) {
        // Without an upgrade, the first byte already belongs to a frame, and WaitForUpgrade
        // succeeds once the connection starts.
        upgraded = reading_frames = true;
        Record([&](ConnectionRecord& r) { r.upgraded = true; });
      }
      Read();
    }

    void Read() {
      // The captured self keeps the connection alive, since conns holds weak pointers.
      socket.async_read_some(asio::buffer(buffer),
                             [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
                               self->HandleRead(ec, n);
                             });
    }

    void HandleRead(const boost::system::error_code& ec, size_t n) {
      if (ec) {
        // After the server has closed the socket itself, the aborted read ends here and is not
        // recorded as the peer's close.
        if (open) {
          Record([](ConnectionRecord& r) { r.peer_closed = true; });
          Shut(CloseMode::kNone);
        }
        return;
      }
      // Recorded before the bytes are acted on, so refused input shows up in the record too.
      if (impl.record) {
        Record([&](ConnectionRecord& r) { r.received.insert(r.received.end(), buffer.begin(), buffer.begin() + n); });
      }
      if (const char* refused = Consume(buffer.data(), n)) return Refuse(refused);
      Read();
    }

    // Acts on bytes just read; the reason when the input is refused.
    const char* Consume(const uint8_t* data, size_t n) {
      if (!upgraded) {
        size_t before = request.size();
        request.append(reinterpret_cast<const char*>(data), n);
        // The delimiter may be split between reads, so the search steps back 3 bytes. With 10
        // bytes held that end in "\r\n\r", a new "\n" completes a match at position 7.
        size_t end = request.find(kDelimiter, before >= 3 ? before - 3 : 0);
        if (end == std::string::npos) {
          return request.size() > kMaxUpgradeRequest ? "upgrade request over the limit" : nullptr;
        }
        end += kDelimiter.size();
        size_t rest = request.size() - end;
        // Skips the part of this read that belonged to the request. With 40 bytes held, 100 new
        // ones and the request ending at 60, rest is 80 and data moves on by 20.
        data += n - rest;
        n = rest;
        request.resize(end);
        upgraded = true;
        // If the request gets no answer, later bytes are still recorded raw but are not parsed as
        // frames.
        reading_frames = upgrade.answer;
        if (upgrade.answer) {
          Bytes reply = ToBytes(upgrade.text);
          reply.insert(reply.end(), upgrade.trailing.begin(), upgrade.trailing.end());
          impl.Schedule(index, std::move(reply), {}, upgrade.split, upgrade.then);
        }
        // Recorded after the reply is scheduled, as frames are (see OnFrame).
        Record([&](ConnectionRecord& r) {
          r.upgrade_request = request;
          r.upgraded = true;
        });
      }
      if (reading_frames && n > 0) {
        // One read can complete several frames, so the reader is drained before its failure is
        // looked at, and frames ahead of an oversized one are still handled.
        reader.Append(data, n);
        while (std::optional<Frame> frame = reader.Next()) impl.OnFrame(index, std::move(*frame));
        if (reader.failed()) return "frame body over the limit";
      }
      return nullptr;
    }

    void Refuse(const char* why) {
      Record([&](ConnectionRecord& r) { r.refused = why; });
      Shut(CloseMode::kGraceful);
    }

    void Enqueue(Bytes bytes, Split split, CloseMode then) {
      if (!can_write) {
        if (then != CloseMode::kNone) Shut(then);  // e.g. a reset after a half-close
        // Output that can no longer be sent still counts as finished, or WaitUntilSent would wait
        // for it in vain.
        return impl.Finished();
      }
      if (split == Split::kEveryByte && bytes.size() > 1) {
        // Three bytes become three writes, and the last alone carries the close mode and the done
        // mark, so the piece is counted once.
        for (uint8_t byte : bytes) queue.push_back(Write{Bytes{byte}});
        queue.back().then = then;
        queue.back().done = true;
      } else {
        queue.push_back(Write{std::move(bytes), then, true});
      }
      Pump();
    }

    void Pump() {
      if (writing || queue.empty()) return;
      Write& next = queue.front();
      // There is nothing to send, but the piece must pass through Written for its close mode and
      // its count.
      if (next.bytes.empty()) return Written({}, 0);
      writing = true;
      asio::async_write(socket, asio::buffer(next.bytes),
                        [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
                          self->writing = false;
                          self->Written(ec, n);
                        });
    }

    void Written(const boost::system::error_code& ec, size_t n) {
      // Taken out of the queue first, because Shut and DropQueue below may clear what is left.
      Write write = std::move(queue.front());
      queue.pop_front();
      if (ec) {
        // This write has left the queue, so DropQueue will not count it.
        if (write.done) impl.Finished();
        DropQueue();
        if (can_write) {  // not our own close: the peer has gone
          Record([](ConnectionRecord& r) { r.peer_closed = true; });
          Shut(CloseMode::kNone);
        }
        return;
      }
      // A bare close has no bytes and does not count as a write.
      if (n > 0) Record([&](ConnectionRecord& r) {
        ++r.writes;
        r.bytes_sent += n;
      });
      // The close comes before the count, so a test that returns from WaitUntilSent already finds
      // it in the record.
      if (write.then != CloseMode::kNone) Shut(write.then);
      if (write.done) impl.Finished();
      // The connection may have been shut while this write was under way; the rest of the queue
      // was then left for this point to drop.
      if (can_write) Pump();
      else DropQueue();
    }

    void DropQueue() {
      for (const Write& w : queue)
        if (w.done) impl.Finished();
      queue.clear();
    }

    // kNone closes without telling the peer anything more (it has gone already).
    void Shut(CloseMode mode) {
      // A half-closed connection is still open and passes this test, so a reset can follow a
      // graceful close.
      if (!open) return;
      boost::system::error_code ignored;
      can_write = false;
      if (mode == CloseMode::kGraceful) {
        // A half-close: the client reads end of stream, and what it still sends is read, so
        // that unread bytes never turn the close into a reset.
        socket.shutdown(tcp::socket::shutdown_send, ignored);
      } else {
        // With a linger time of zero, close sends a reset instead of an orderly end of stream.
        if (mode == CloseMode::kReset) socket.set_option(asio::socket_base::linger(true, 0), ignored);
        open = false;
        socket.close(ignored);
      }
      if (mode != CloseMode::kNone) Record([](ConnectionRecord& r) { r.closed = true; });
      // A write under way still uses the front element, so the queue is then left to Written.
      if (!writing) DropQueue();
    }
  };

  template <class F>
  void Update(size_t index, F&& f) {
    {
      std::lock_guard lock(mutex);
      f(records.at(index));
    }
    changed.notify_all();
  }

  void Accept() {
    acceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
      if (ec) return;  // the acceptor was closed
      size_t index;
      UpgradeReply reply;
      {
        std::lock_guard lock(mutex);
        // Connections are accepted on the server thread alone, and each adds one entry to records
        // and one to conns, so one index serves both.
        index = records.size();
        records.emplace_back();
        // Copied at acceptance, so a later SetUpgradeReply affects new connections and not this
        // one.
        reply = upgrade;
      }
      changed.notify_all();
      auto conn = std::make_shared<Conn>(*this, index, std::move(socket), std::move(reply));
      conns.push_back(conn);
      conn->Start();
      Accept();
    });
  }

  // The answer is scheduled before the frame is recorded, so that a test that saw the
  // frame can wait for the answer to be sent.
  void OnFrame(size_t index, Frame frame) {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      auto rule = rules.find(frame.message);
      if (rule != rules.end()) {
        // Copied so that it can run without the mutex: the handler may itself call Reply or
        // Ignore, and the rule may be erased on the next line. With a limit of 2, the first frame
        // leaves 1 and the second removes the rule.
        handler = rule->second.handler;
        if (rule->second.remaining > 0 && --rule->second.remaining == 0) rules.erase(rule);
      }
    }
    if (handler) {
      Answer answer = handler(frame, index);
      if (!answer.frames.empty() || answer.then != CloseMode::kNone)
        Schedule(index, EncodeFrames(answer.frames), answer.delay, answer.split, answer.then);
    }
    // With recording off, rules still answer, but the calls that look for frames find none.
    if (!record) return;
    {
      std::lock_guard lock(mutex);
      arrival.emplace_back(index, records[index].frames.size());
      records[index].frames.push_back(std::move(frame));
    }
    changed.notify_all();
  }

  // Output for one connection, from any thread; carried out on the server thread in order
  // of scheduling, except that a delayed piece waits its delay first.
  void Schedule(size_t index, Bytes bytes, std::chrono::milliseconds delay, Split split, CloseMode then) {
    {
      std::lock_guard lock(mutex);
      // Counted on the calling thread before the post, so a WaitUntilSent right after a send
      // cannot see zero too early.
      ++outstanding;
    }
    asio::post(io, [this, index, bytes = std::move(bytes), delay, split, then]() mutable {
      if (delay.count() <= 0) return Deliver(index, std::move(bytes), split, then);
      auto timer = std::make_shared<asio::steady_timer>(io, delay);
      // The handler holds the timer, because destroying it would cancel the wait. The error code
      // is ignored, so the piece is delivered and counted in any case.
      timer->async_wait([this, timer, index, bytes = std::move(bytes), split, then](const boost::system::error_code&) mutable {
        Deliver(index, std::move(bytes), split, then);
      });
    });
  }

  void Deliver(size_t index, Bytes bytes, Split split, CloseMode then) {
    std::shared_ptr<Conn> conn = index < conns.size() ? conns[index].lock() : nullptr;
    // The connection is gone, so the piece is dropped but still counted as finished.
    if (!conn) return Finished();
    conn->Enqueue(std::move(bytes), split, then);
  }

  void Finished() {
    {
      std::lock_guard lock(mutex);
      --outstanding;
    }
    changed.notify_all();
  }

  std::optional<size_t> Target(std::optional<size_t> connection) {
    std::lock_guard lock(mutex);
    // Without an index the newest connection is meant; an index not yet accepted gives no target.
    if (connection) return *connection < records.size() ? connection : std::nullopt;
    if (records.empty()) return std::nullopt;
    return records.size() - 1;
  }

  // Tests pred under the mutex until it holds or the time is up. A final test follows the
  // deadline, so a change that arrives just then is not missed.
  template <class Pred>
  bool Wait(Pred&& pred, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::function<void()> poll;
    {
      std::lock_guard lock(mutex);
      poll = pump;
    }
    std::unique_lock lock(mutex);
    for (;;) {
      if (pred()) return true;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // Without a pump, what pred looks at changes together with a notification, so the wait can
      // sleep up to the deadline.
      if (!poll) {
        changed.wait_until(lock, deadline);
        continue;
      }
      // The pump runs unlocked, so it may call the server's own methods and the server thread can
      // go on meanwhile.
      lock.unlock();
      poll();
      lock.lock();
      if (pred()) return true;
      changed.wait_for(lock, std::min<Clock::duration>(kPollSlice, deadline - now));
    }
  }
};

// Update on a Conn goes through its index.
template <class F>
static void UpdateRecord(FakeServer::Impl& impl, size_t index, F&& f) {
  Record(index, std::forward<F>(f));
}

FakeServer::FakeServer() : FakeServer(Options{}) {}

FakeServer::FakeServer(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->record = options.record;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), options.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->Accept();
  // Started last: a failed bind or listen throws while there is no thread to join.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeServer::~FakeServer() {
  // Stops without carrying out scheduled output; a test that needs it sent must call WaitUntilSent
  // first.
  impl_->io.stop();
  impl_->thread.join();
}

uint16_t FakeServer::port() const { return impl_->port; }

void FakeServer::SetUpgradeReply(UpgradeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->upgrade = std::move(reply);
}

void FakeServer::Reply(uint16_t message, Bytes body, ReplyOptions options) {
  Handler handler = [message, body = std::move(body), options](const Frame& request, size_t) {
    // The answer takes the request's sequence, so the client can match the two. The body is copied
    // per answer, as the rule may fire again.
    return Answer{{Frame{message, request.sequence, body, options.flags}}, options.delay, options.split, options.then};
  };
  std::lock_guard lock(impl_->mutex);
  impl_->rules[message] = Rule{std::move(handler), options.times};
}

void FakeServer::Reply(uint16_t message, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules[message] = Rule{std::move(handler), 0};
}

void FakeServer::Ignore(uint16_t message) {
  std::lock_guard lock(impl_->mutex);
  // Frames of this number go unanswered from now on but are still recorded.
  impl_->rules.erase(message);
}

void FakeServer::IgnoreAll() {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.clear();
}

void FakeServer::Send(const Frame& frame, SendOptions options) { SendRaw(EncodeFrame(frame), options); }

void FakeServer::Send(const std::vector<Frame>& frames, SendOptions options) { SendRaw(EncodeFrames(frames), options); }

void FakeServer::SendRaw(Bytes bytes, SendOptions options) {
  std::optional<size_t> target = impl_->Target(options.connection);
  // With no such connection the bytes are dropped silently, and nothing is counted as outstanding.
  if (!target) return;
  impl_->Schedule(*target, std::move(bytes), options.delay, options.split, options.then);
}

void FakeServer::Close(CloseMode mode, std::optional<size_t> connection) {
  std::optional<size_t> target = impl_->Target(connection);
  if (!target || mode == CloseMode::kNone) return;
  // Goes through the same queue as output, so undelayed sends made earlier leave before the close.
  impl_->Schedule(*target, {}, {}, Split::kWhole, mode);
}

size_t FakeServer::ConnectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.size();
}

ConnectionRecord FakeServer::Connection(size_t index) const {
  std::lock_guard lock(impl_->mutex);
  if (index >= impl_->records.size()) throw std::out_of_range("no such connection");
  // Returns a copy, since the server thread may change the record as soon as the mutex is free.
  return impl_->records[index];
}

std::vector<Frame> FakeServer::Frames() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Frame> frames;
  // Puts frames of several connections in one order. Arrivals (0,0), (1,0), (0,1) give the first
  // frame of connection 0, then that of connection 1, then the second of connection 0.
  for (auto [connection, index] : impl_->arrival) frames.push_back(impl_->records[connection].frames[index]);
  return frames;
}

std::vector<Frame> FakeServer::Frames(uint16_t message) const {
  std::vector<Frame> frames = Frames();
  std::erase_if(frames, [message](const Frame& f) { return f.message != message; });
  return frames;
}

bool FakeServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) {
  return impl_->Wait([&] { return impl_->records.size() >= count; }, timeout);
}

bool FakeServer::WaitForUpgrade(size_t connection, std::chrono::milliseconds timeout) {
  return impl_->Wait([&] { return connection < impl_->records.size() && impl_->records[connection].upgraded; },
                     timeout);
}

std::optional<Frame> FakeServer::WaitForFrame(uint16_t message, size_t occurrence, std::chrono::milliseconds timeout) {
  std::optional<Frame> found;
  impl_->Wait(
      [&] {
        size_t seen = 0;
        for (auto [connection, index] : impl_->arrival) {
          const Frame& frame = impl_->records[connection].frames[index];
          // Occurrences count from 1 over all connections, and earlier arrivals count too. An
          // occurrence of 0 matches nothing and runs into the time-out.
          if (frame.message == message && ++seen == occurrence) {
            found = frame;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool FakeServer::WaitForFrameCount(size_t count, std::chrono::milliseconds timeout) {
  return impl_->Wait([&] { return impl_->arrival.size() >= count; }, timeout);
}

bool FakeServer::WaitForBytes(size_t connection, size_t count, std::chrono::milliseconds timeout) {
  return impl_->Wait(
      [&] { return connection < impl_->records.size() && impl_->records[connection].received.size() >= count; },
      timeout);
}

bool FakeServer::WaitForPeerClose(size_t connection, std::chrono::milliseconds timeout) {
  return impl_->Wait(
      [&] { return connection < impl_->records.size() && impl_->records[connection].peer_closed; }, timeout);
}

bool FakeServer::WaitUntilSent(std::chrono::milliseconds timeout) {
  // Zero means written to the socket or dropped, not that the client has read it.
  return impl_->Wait([&] { return impl_->outstanding == 0; }, timeout);
}

bool FakeServer::Await(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::function<void()> poll;
  {
    std::lock_guard lock(impl_->mutex);
    poll = impl_->pump;
  }
  for (;;) {
    // Unlike the predicates of Wait, the condition runs without the mutex and may call the
    // server's methods.
    if (condition()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    if (poll) {
      poll();
      if (condition()) return true;
    }
    std::unique_lock lock(impl_->mutex);
    // The condition may depend on state that notifies nobody, so it is looked at again after a
    // short slice even without a wake-up.
    impl_->changed.wait_for(lock, std::min<Clock::duration>(kPollSlice, deadline - now));
  }
}

void FakeServer::SetPump(std::function<void()> pump) {
  std::lock_guard lock(impl_->mutex);
  // Waits copy the pump when they start, so one already in progress keeps the old pump.
  impl_->pump = std::move(pump);
}

}  // namespace quarvex::test
