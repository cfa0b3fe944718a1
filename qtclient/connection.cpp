#include "qtclient/connection.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "qtclient/signal_conversions.h"
#include "utility/version.h"

namespace client {

Connection::Connection(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex,
                       const sock::ProxyParams& proxyparams, const QString& address, uint16_t port)
    : QObject(nullptr),
      quarvex::client::Client(io_context, mutex),
      proxyparams_(proxyparams),
      address_(address),
      port_(port) {
  RegisterSignalTypes();
}

Connection::~Connection() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    streams_.clear();
  }
  // The base's own disconnect, with the client's destruction guard set first: a callback of
  // the sweep that requests again or connects completes at once with code 10 or
  // connection_aborted and sends nothing. No override runs and no signal is emitted.
  BeginDestruction();
}

void Connection::Disconnect() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    streams_.clear();
  }
  quarvex::client::Client::Disconnect();
}

size_t Connection::GetNumStreams() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return streams_.size();
}

boost::weak_ptr<sock::ConnectionBlock> Connection::Connect(
    boost::function<void(const boost::system::error_code&)> callback) {
  quarvex::client::Client::ConnectCallback wrapped;
  if (callback) wrapped = [callback](const boost::system::error_code& error) { callback(error); };
  return quarvex::client::Client::Connect(proxyparams_, address_.toStdString(), port_, true, std::move(wrapped));
}

namespace {

// The Boost function, copied into the client's std::function; it runs wherever and whenever
// the client runs the callback. An empty one stays empty, so the client calls nothing.
template <typename R>
quarvex::client::Client::RequestCallback<R> Wrap(Connection::Callback<R> callback) {
  if (!callback) return {};
  return [callback](std::chrono::nanoseconds elapsed, const R& response) { callback(elapsed, response); };
}

}  // namespace

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::Subscribe(
    boost::function<void(std::chrono::nanoseconds, const quarvex::client::SUBSCRIBERESPONSE&)> callback) {
  return quarvex::client::Client::Subscribe(utility::Version(kSubscribeMajor, kSubscribeMinor, kSubscribeBuild),
                                            Wrap<quarvex::client::SUBSCRIBERESPONSE>(callback));
}

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::Authenticate(
    const std::string& text1, const std::string& text2, const std::string& text3, const std::string& text4,
    uint16_t number, Callback<quarvex::client::AUTHENTICATERESPONSE> callback) {
  return quarvex::client::Client::Authenticate(text1, text2, text3, text4, number, Wrap(callback));
}

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::GetAuthenticationNonce(
    Callback<quarvex::client::GETAUTHENTICATIONNONCERESPONSE> callback) {
  return quarvex::client::Client::GetAuthenticationNonce(Wrap(callback));
}

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::RemoveFile(
    uint64_t token, Callback<quarvex::client::REMOVEFILERESPONSE> callback) {
  return quarvex::client::Client::RemoveFile(token, Wrap(callback));
}

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::CreateStream(
    uint64_t recordingtoken, uint32_t trackid, Callback<quarvex::client::CREATESTREAMRESPONSE> callback,
    ControlStreamEndCallback controlstreamendcallback, H265FrameCallback h265framecallback,
    H264FrameCallback h264framecallback, MetadataFrameCallback metadataframecallback,
    JPEGFrameCallback jpegframecallback, MPEG4FrameCallback mpeg4framecallback,
    ObjectDetectorFrameCallback objectdetectorframecallback, PCMFrameCallback pcmframecallback,
    G711FrameCallback g711framecallback, CoralDetectorFrameCallback coraldetectorframecallback,
    NewCodecIndexCallback newcodecindexcallback, void* callbackdata) {
  if (!callback) return {};
  // The record waits for the server's token; the request holds the connection only weakly.
  const Stream pending(trackid, 0, controlstreamendcallback, h265framecallback, h264framecallback,
                       metadataframecallback, jpegframecallback, mpeg4framecallback, objectdetectorframecallback,
                       pcmframecallback, g711framecallback, coraldetectorframecallback, newcodecindexcallback,
                       callbackdata);
  const boost::weak_ptr<quarvex::client::Client> self = weak_from_this();
  return quarvex::client::Client::CreateStream(
      recordingtoken, trackid,
      [self, this, pending, callback](std::chrono::nanoseconds elapsed,
                                      const quarvex::client::CREATESTREAMRESPONSE& response) {
        if (response.error.code == 0 && !self.expired()) {
          std::lock_guard<std::recursive_mutex> lock(mutex_);
          streams_.push_back(pending.WithToken(response.token));
        }
        callback(elapsed, response);
      });
}

boost::weak_ptr<quarvex::client::ConnectionBlock> Connection::DestroyStream(
    uint64_t token, Callback<quarvex::client::DESTROYSTREAMRESPONSE> callback) {
  if (!callback) return {};
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found =
        std::find_if(streams_.begin(), streams_.end(), [token](const Stream& stream) { return stream.GetToken() == token; });
    if (found != streams_.end()) streams_.erase(found);
  }
  return quarvex::client::Client::DestroyStream(token, Wrap(callback));
}

template <typename Operation, typename... Arguments>
void Connection::ForwardToStream(uint64_t token, Operation operation, Arguments&&... arguments) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (Stream& stream : streams_) {
    if (stream.GetToken() != token) continue;
    // The callback may destroy this very record: nothing of it is touched afterwards.
    (stream.*operation)(std::forward<Arguments>(arguments)...);
    return;
  }
}

void Connection::NewCodecIndex(uint64_t token, uint64_t id, quarvex::Codec codec, const std::string& parameters,
                               uint64_t timestamp) {
  ForwardToStream(token, &Stream::NewCodecIndex, id, static_cast<uint8_t>(codec), parameters, timestamp);
}

void Connection::Disconnected() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  streams_.clear();
  emit SignalDisconnected();
}

// The server's goodbye is handled exactly as a broken connection.
void Connection::Goodbye() { Disconnected(); }

// The removed schedule and SMTP server carry no node token worth a parameter.
void Connection::ScheduleRemoved(uint64_t, uint64_t token) { emit SignalScheduleRemoved(token); }

void Connection::SMTPServerRemoved(uint64_t, uint64_t token) { emit SignalSMTPServerRemoved(token); }

// Every other callback emits its signal through the one generic body; the callbacks written
// out above and those that emit nothing are picked out of the event list by name (a name
// with a QUARVEX_KIND_ entry: 1 written above, 2 an empty body, 3 forwarded to the stream
// record with the event's token).
#define QUARVEX_KIND_Disconnected ~, 1
#define QUARVEX_KIND_Goodbye ~, 1
#define QUARVEX_KIND_ScheduleRemoved ~, 1
#define QUARVEX_KIND_SMTPServerRemoved ~, 1
#define QUARVEX_KIND_FileStatistics ~, 2
#define QUARVEX_KIND_ObjectTrackAdded ~, 2
#define QUARVEX_KIND_ObjectTrackRemoved ~, 2
#define QUARVEX_KIND_ObjectTrackUpdated ~, 2
#define QUARVEX_KIND_TextNotification ~, 2
#define QUARVEX_KIND_StatusNotification ~, 2
#define QUARVEX_KIND_ControlStreamEnd ~, 3
#define QUARVEX_KIND_CoralDetectorFrame ~, 3
#define QUARVEX_KIND_G711Frame ~, 3
#define QUARVEX_KIND_H265Frame ~, 3
#define QUARVEX_KIND_H264Frame ~, 3
#define QUARVEX_KIND_JPEGFrame ~, 3
#define QUARVEX_KIND_MetadataFrame ~, 3
#define QUARVEX_KIND_MPEG4Frame ~, 3
#define QUARVEX_KIND_NewCodecIndex ~, 1
#define QUARVEX_KIND_ObjectDetectorFrame ~, 3
#define QUARVEX_KIND_PCMFrame ~, 3
#define QUARVEX_SECOND(first, second, ...) second
#define QUARVEX_SECOND_OF(...) QUARVEX_SECOND(__VA_ARGS__)
#define QUARVEX_KIND(Callback) QUARVEX_SECOND_OF(QUARVEX_KIND_##Callback, 0, ~)
#define QUARVEX_JOIN_NOW(a, b) a##b
#define QUARVEX_JOIN(a, b) QUARVEX_JOIN_NOW(a, b)
#define QUARVEX_BODY_0(Callback, parameters, arguments) \
  void Connection::Callback parameters {                 \
    conversion::Emit(*this, &Connection::Signal##Callback QUARVEX_EVENT_ARGUMENTS arguments); \
  }
#define QUARVEX_BODY_1(Callback, parameters, arguments)
#define QUARVEX_BODY_2(Callback, parameters, arguments) \
  void Connection::Callback parameters { static_cast<void>(std::forward_as_tuple arguments); }
#define QUARVEX_BODY_3(Callback, parameters, arguments) \
  void Connection::Callback parameters { ForwardToStream(QUARVEX_STREAM_ARGUMENTS(Callback, QUARVEX_UNPAREN arguments)); }
#define QUARVEX_UNPAREN(...) __VA_ARGS__
#define QUARVEX_STREAM_ARGUMENTS(Callback, ...) QUARVEX_STREAM_ARGUMENTS_(Callback, __VA_ARGS__)
#define QUARVEX_STREAM_ARGUMENTS_(Callback, token, ...) token, &Stream::Callback, __VA_ARGS__
#define QUARVEX_BODY(Callback, event, parameters, arguments) \
  QUARVEX_JOIN(QUARVEX_BODY_, QUARVEX_KIND(Callback))(Callback, parameters, arguments)
#define QUARVEX_KEEP_BODY(Callback, event, parameters, arguments)
QUARVEX_CLIENT_EVENTS(QUARVEX_BODY, QUARVEX_KEEP_BODY)

}  // namespace client
