#include "qtclient/connection.h"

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
  // The base's own Disconnect: no override runs and no signal is emitted during destruction.
  quarvex::client::Client::Disconnect();
}

boost::weak_ptr<sock::ConnectionBlock> Connection::Connect(
    boost::function<void(const boost::system::error_code&)> callback) {
  return quarvex::client::Client::Connect(proxyparams_, address_.toStdString(), port_, true,
                                          [callback](const boost::system::error_code& error) { callback(error); });
}

namespace {

// The Boost function, copied into the client's std::function; it runs wherever and whenever
// the client runs the callback.
template <typename R>
quarvex::client::Client::RequestCallback<R> Wrap(Connection::Callback<R> callback) {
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

void Connection::Disconnected() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  emit SignalDisconnected();
}

// The server's goodbye is handled exactly as a broken connection.
void Connection::Goodbye() { Disconnected(); }

// The removed schedule and SMTP server carry no node token worth a parameter.
void Connection::ScheduleRemoved(uint64_t, uint64_t token) { emit SignalScheduleRemoved(token); }

void Connection::SMTPServerRemoved(uint64_t, uint64_t token) { emit SignalSMTPServerRemoved(token); }

// Every other callback emits its signal through the one generic body; the callbacks written
// out above and those that emit nothing are picked out of the event list by name (a name
// with a QUARVEX_KIND_ entry: 1 written above, 2 an empty body). The stream frames get their
// bodies with the streams.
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
#define QUARVEX_KIND_ControlStreamEnd ~, 2
#define QUARVEX_KIND_CoralDetectorFrame ~, 2
#define QUARVEX_KIND_G711Frame ~, 2
#define QUARVEX_KIND_H265Frame ~, 2
#define QUARVEX_KIND_H264Frame ~, 2
#define QUARVEX_KIND_JPEGFrame ~, 2
#define QUARVEX_KIND_MetadataFrame ~, 2
#define QUARVEX_KIND_MPEG4Frame ~, 2
#define QUARVEX_KIND_NewCodecIndex ~, 2
#define QUARVEX_KIND_ObjectDetectorFrame ~, 2
#define QUARVEX_KIND_PCMFrame ~, 2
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
#define QUARVEX_BODY(Callback, event, parameters, arguments) \
  QUARVEX_JOIN(QUARVEX_BODY_, QUARVEX_KIND(Callback))(Callback, parameters, arguments)
#define QUARVEX_KEEP_BODY(Callback, event, parameters, arguments)
QUARVEX_CLIENT_EVENTS(QUARVEX_BODY, QUARVEX_KEEP_BODY)

}  // namespace client
