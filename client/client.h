#pragma once
// The protocol client: one TCP connection to one server, the request tables in which every
// request waits for its end, and one virtual callback per kind of server event. The class is
// abstract: a program derives from it and implements the event callbacks. A client always
// lives in a boost::shared_ptr; its asynchronous operations hold shared or weak pointers to it.
// Each Connect makes a new session (socket and buffers); Disconnect ends the current one, and
// everything that touches a session's socket (its connect and name resolution included) runs
// on the client's strand. With a mutex, the client may be used from any thread (Connect on one,
// Disconnect or requests on another) while several threads run the I/O context.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/smart_ptr/enable_shared_from_this.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <flatbuffers/flatbuffers.h>

#include "client/client_events.h"
#include "client/client_lock.h"
#include "client/dispatch_buffers.h"
#include "client/connection_block.h"
#include "client/pending_requests.h"
#include "client/pending_tables.h"
#include "client/request_operations.h"
#include "client/response_records.h"
#include "sock/connection_block.h"
#include "sock/proxy_params.h"
#include "sock/tcp_socket.h"
#include "utility/version.h"

namespace quarvex::client {

class Session;

// Input bounds: an upgrade reply that runs longer without its blank line is refused, and a
// frame that announces a larger body disconnects the client.
inline constexpr size_t kMaxUpgradeReply = 16 * 1024;
inline constexpr uint32_t kMaxFrameBody = 64u << 20;
// Output bounds. A peer that reads takes what it is sent in any order and of any size: a
// session fails only when bytes wait on its socket and the peer has taken none of them for the
// write stall period (kWriteStallPeriod unless SetWriteStallPeriod set another), counted from
// the last evidence that it took some, as a send time-out is. Evidence is the socket accepting
// more, or a look of the watch finding that the peer acknowledged more (counted as of that
// look; bytes the socket accepted in between do not hide it); a look that comes before a whole
// period since the last evidence only looks again later. The client sees only what the peer's
// system acknowledges, which opens its receive window again only once the peer has freed about
// one segment (on loopback 64 KiB): a peer that frees less than that in a period counts as
// stopped. The other bound is the memory guard: a frame or Send that would make the bytes that
// the socket has not accepted pass kMaxUntakenBytes. Either way the session fails as a failed
// write does, and its requests end with code 10 (see Connect). A session holds those bytes and at
// most two blocks of WriteQueue::kBlockSize more: what the socket has accepted is freed as it
// goes, and a failed or ended session frees everything once its write in flight has completed.
inline constexpr size_t kMaxUntakenBytes = size_t{1} << 30;
inline constexpr std::chrono::seconds kWriteStallPeriod{60};

class Client : public boost::enable_shared_from_this<Client> {
 public:
  using ConnectCallback = std::function<void(const boost::system::error_code&)>;
  template <typename T>
  using RequestCallback = typename PendingRequests<T>::Callback;

  // `mutex` may be null: the client then locks nothing and must be used only on the thread
  // that runs `io_context`.
  Client(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  virtual ~Client();

  // Disconnects first, then connects a new session. A connect that Disconnect, a later
  // Connect or the client's destruction ends completes with connection_aborted and starts
  // nothing; while the client is being destroyed the callback runs at once with that code.
  // Otherwise the callback never runs inside Connect: every outcome, refused proxy settings
  // included, comes from the I/O context, so a callback that connects again on failure runs
  // one level deep. The handle reads pending (sock::IsConnectPending) from Connect until the
  // callback has returned, without a gap across the upgrade step, or until it is cancelled;
  // inside the callback, on the thread that runs it, it reads not pending (other threads read
  // pending until the callback has returned), so a callback may reconnect on that reading.
  // Requests made while the session connects wait in its queue: they go out after the upgrade
  // request once the connect succeeds (the upgrade request is always the first bytes on the
  // wire), and a connect that fails (or a session whose queue passes kMaxUntakenBytes) ends
  // the session through Disconnect, so they complete with code 10 before the callback runs.
  // A connect cancelled through its handle before it connected leaves them to their time-outs
  // or the next Connect or Disconnect. No lock of the socket library's is held around the
  // callback, and the handle may be used on any thread, also one that holds the client mutex:
  // sock::CancelConnect and sock::IsConnectPending never wait, and a cancel that comes once the
  // callback has begun to run changes nothing. `callback` may be empty.
  virtual boost::weak_ptr<sock::ConnectionBlock> Connect(const sock::ProxyParams& proxyparams, const std::string& host,
                                                         uint16_t port, bool upgrade, ConnectCallback callback);
  // Fails every waiting request of every table with code 10, then ends the current session:
  // its socket is closed on the strand and its queued frames are dropped. A request made from
  // a callback during the sweep sends nothing and completes with code 10 too. A callback that
  // throws ends only its own request: the sweep goes on through every table, the session
  // ends, and then the first exception is rethrown. Derived clients that override it call it
  // from their override.
  virtual void Disconnect();

#define QUARVEX_DECLARE_EVENT(Callback, event, parameters, arguments) virtual void Callback parameters = 0;
#define QUARVEX_DECLARE_EMPTY_EVENT(Callback, event, parameters, arguments) virtual void Callback parameters;
  QUARVEX_CLIENT_EVENTS(QUARVEX_DECLARE_EVENT, QUARVEX_DECLARE_EMPTY_EVENT)
#undef QUARVEX_DECLARE_EVENT
#undef QUARVEX_DECLARE_EMPTY_EVENT

  // Request operations (request_operations.h): per kind, a future of the response record, or a
  // callback and a handle that can switch it off (CancelCallback). Defined in requests/*.cpp.
  QUARVEX_REQUEST_OPERATIONS(QUARVEX_DECLARE_REQUEST_OPERATION)

  // Raw bytes without header or numbering; a piece after the first is skipped when null.
  void Send(const char* data, size_t size);
  void Send(const char* data1, size_t size1, const char* data2, size_t size2);
  void Send(const char* data1, size_t size1, const char* data2, size_t size2, const char* data3, size_t size3);
  void Send(const char* data1, size_t size1, const char* data2, size_t size2, const char* data3, size_t size3,
            const char* data4, size_t size4);

  uint64_t GetBytesWritten() const { return byteswritten_; }
  static int GetDefaultTimeout() { return 10; }
  // Takes the client mutex.
  size_t GetNumPendingControlStreams() const;
  sock::Strand& GetStrand() { return strand_; }

 protected:
  // The calling order of every request operation: under the client mutex, queue the frame
  // (`send` takes the next sequence number), then register the request for the sequence
  // number that its frame carried, so that no reply can find its request missing. While the
  // client is being destroyed, or Disconnect's sweep runs, a request sends nothing, creates
  // no entry and completes with code 10 "Operation cancelled": the future at once; the
  // callback at once too, except when the request was made from inside such an immediate
  // completion, which then runs from the I/O context, so that a callback that retries on
  // code 10 cannot recurse without end.
  template <typename T, typename Send>
  boost::unique_future<T> Request(PendingRequests<T>& table, Send&& send) {
    ClientLock lock(mutex_);
    if (destroying_ || sweeping_ > 0) return PendingRequests<T>::CreateCancelled();
    send();
    return table.Create(sequence_);
  }

  template <typename T, typename Send>
  boost::weak_ptr<ConnectionBlock> Request(PendingRequests<T>& table, Send&& send,
                                           const typename PendingRequests<T>::Callback& callback) {
    ClientLock lock(mutex_);
    if (destroying_ || sweeping_ > 0) return CompleteCancelled<T>(callback);
    send();
    return table.CreateWithCallback(sequence_, callback);
  }

  // How long bytes may wait on the socket while the peer takes none of them (kWriteStallPeriod
  // unless set); a watch already running counts with the new period from the peer's last bytes.
  void SetWriteStallPeriod(std::chrono::steady_clock::duration period);

  // Sets the destruction guard, then sweeps the tables and ends the session. The destructor
  // calls it; a derived class calls it first thing in its own destructor, so that no callback
  // of the sweep can reach a half-destroyed object through a request or Connect.
  void BeginDestruction() noexcept;

  // Interprets one received frame: inflates a compressed body, then completes the request it
  // answers or calls the event's callback (receive_dispatch.h). The read handlers call it once
  // per frame; `data` is valid during the call only.
  void HandleMessage(bool error, bool compressed, quarvex::Message message, uint16_t sequence, const char* data,
                     size_t size);

 private:
  template <typename, typename>
  friend class PendingRequests;
  // The dispatch's routing table completes the protected request tables.
  template <typename>
  friend class Routes;

  template <typename T>
  boost::weak_ptr<ConnectionBlock> CompleteCancelled(const typename PendingRequests<T>::Callback& callback) {
    if (immediatecancels_ == 0) {
      struct Nest {
        int& depth;
        ~Nest() { --depth; }
      } nest{++immediatecancels_};
      return PendingRequests<T>::CreateCancelledWithCallback(callback);
    }
    const boost::shared_ptr<ConnectionBlock> block = boost::make_shared<ConnectionBlock>(true);
    // The client mutex before the block's, as every other completion takes them: a callback
    // that requests again, against a CancelCallback made under the client mutex, must not
    // take the two in the other order.
    boost::asio::post(io_context_, [callback, block, mutex = mutex_, start = std::chrono::steady_clock::now()] {
      ClientLock lock(mutex);
      ApplyCallbackRule(callback, block.get(), start, CancelledResponse<T>());
    });
    return block;
  }

  // Connection set-up and the receive loop (client_connection.cpp). Every completion holds
  // its session; one of an ended session starts nothing new.
  void HandleSocketConnect(const boost::shared_ptr<Session>& session, const std::string& host, uint16_t port,
                           bool upgrade, const ConnectCallback& callback, const boost::system::error_code& error,
                           const boost::shared_ptr<sock::ConnectionBlock>& connectionblock);
  void HandleUpgradeResponse(const boost::shared_ptr<Session>& session, const boost::system::error_code& error,
                             size_t size, const ConnectCallback& callback,
                             const boost::shared_ptr<sock::ConnectionBlock>& connectionblock);
  void HandleHeader(const boost::shared_ptr<Session>& session, const boost::system::error_code& error);
  void HandleBody(const boost::shared_ptr<Session>& session, const boost::system::error_code& error, bool errorflag,
                  bool compressed, quarvex::Message message, uint16_t sequence, uint64_t size);
  // Handles every whole frame already buffered, then reads the bytes still missing.
  void ReceiveBuffered(const boost::shared_ptr<Session>& session);
  void ReadMore(const boost::shared_ptr<Session>& session, size_t missing, bool body, bool errorflag,
                bool compressed, quarvex::Message message, uint16_t sequence, uint64_t size);
  void EndReceiving(const boost::shared_ptr<Session>& session);
  // Raises Disconnected under the client mutex, once per session, and only while that
  // session is the current one.
  void RaiseDisconnected(const boost::shared_ptr<Session>& session);
  // Whether `session` is over for its connect: ended, failed, replaced, or the client going.
  bool Ended(const boost::shared_ptr<Session>& session) const;
  // A connect of `session` that failed (or whose queue failed): while it is still the current
  // session, Disconnect ends it and fails the requests made meanwhile with code 10; then
  // `report` gives the connect's outcome, also when a callback of that sweep throws.
  void FailConnect(const boost::shared_ptr<Session>& session, const std::function<void()>& report);
  // Ends the connecting state of `session`: what was queued meanwhile goes out.
  void OpenSession(const boost::shared_ptr<Session>& session);

  // The send path (client_send.cpp): frames go to the current session's queue; the write
  // pump on the strand sends the whole queue as one write.
  void AppendFrame(quarvex::Message message, const uint8_t* payload, size_t size);
  // Whether `size` more bytes fit under kMaxUntakenBytes; when they do not, the session fails
  // (FailSession) and nothing is queued.
  bool Admit(size_t size);
  // Ends the session for its peer: nothing more is written, its buffers go, and from the strand
  // Disconnect ends its requests and Disconnected is raised.
  void FailSession(const boost::shared_ptr<Session>& session);
  void QueueWrite(const boost::shared_ptr<Session>& session);
  void StartWrite(const boost::shared_ptr<Session>& session);
  void HandleWrite(const boost::shared_ptr<Session>& session, const boost::system::error_code& error, size_t size);
  // The socket took `size` bytes.
  void Took(const boost::shared_ptr<Session>& session, size_t size);
  void FailWrite(const boost::shared_ptr<Session>& session);
  // The stall watch: armed when bytes start to wait on the socket, stopped when none wait.
  void WatchStall(const boost::shared_ptr<Session>& session);
  void ArmStallCheck(const boost::shared_ptr<Session>& session, std::chrono::steady_clock::time_point due);
  void HandleStallCheck(const boost::shared_ptr<Session>& session);
  // Counts a fall of the socket's unacknowledged bytes since the last look as evidence, at `now`.
  static void LookForAcknowledgements(Session& session, std::chrono::steady_clock::time_point now);
  static void StopStallWatch(Session& session);
  void SetNonBlocking(const boost::shared_ptr<Session>& session);

  // Send builders of the request operations.
  QUARVEX_REQUEST_OPERATIONS(QUARVEX_DECLARE_SEND_BUILDER)

  // Disconnect's work, also done by the destructor, which must not reach an override.
  void CloseConnection();

  boost::asio::io_context& io_context_;
  boost::shared_ptr<std::recursive_mutex> mutex_;
  // Serialises every completion of every session: the sockets run theirs in it too.
  sock::Strand strand_;
  // The current session; replaced by Connect only.
  boost::shared_ptr<Session> session_;

 protected:
  // The sequence number of the request sent last; the send path increments it.
  uint16_t sequence_ = 0;

 private:
  // Set when destruction begins; declared before the tables so that it outlives them.
  bool destroying_ = false;
  // Non-zero while Disconnect's sweep runs (nested Disconnects count up).
  int sweeping_ = 0;
  // Depth of immediate code-10 completions of requests made during a sweep or destruction.
  int immediatecancels_ = 0;

 protected:
#define QUARVEX_DECLARE_TABLE(request) \
  PendingRequests<kinds::request::Response> request##requests_{kinds::request::timeout_seconds, this};
  QUARVEX_PENDING_TABLES(QUARVEX_DECLARE_TABLE)
#undef QUARVEX_DECLARE_TABLE

 private:
  flatbuffers::FlatBufferBuilder builder_{1024};
  // The inflate stream (`zstream_`) and buffer (`inflatebuffer_`) of the receive dispatch.
  DispatchBuffers dispatchbuffers_;
  std::atomic<uint64_t> byteswritten_{0};
  std::chrono::steady_clock::duration writestallperiod_ = kWriteStallPeriod;
};

}  // namespace quarvex::client
