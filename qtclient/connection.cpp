#include "qtclient/connection.h"

#include <functional>
#include <tuple>
#include <utility>

#include "utility/version.h"

namespace client {

Connection::Connection(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex,
                       const sock::ProxyParams& proxyparams, const QString& address, uint16_t port)
    : QObject(nullptr),
      quarvex::client::Client(io_context, mutex),
      proxyparams_(proxyparams),
      address_(address),
      port_(port) {}

Connection::~Connection() {
  // The base's own disconnect, with the client's destruction guard set first: a callback of
  // the sweep that requests again or connects completes at once with code 10 or
  // connection_aborted and sends nothing. No override runs and no signal is emitted.
  BeginDestruction();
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

void Connection::ServerLogMessage(uint64_t time, quarvex::Severity severity, const std::string& message) {
  emit SignalServerLogMessage(time, severity, QString::fromStdString(message));
}

// Every other callback: an empty body. The callbacks written out above are picked out of the
// event list by name (a name with a QUARVEX_WRITTEN_ entry expands to nothing here).
#define QUARVEX_WRITTEN_Disconnected ~, 1
#define QUARVEX_WRITTEN_Goodbye ~, 1
#define QUARVEX_WRITTEN_ServerLogMessage ~, 1
#define QUARVEX_SECOND(first, second, ...) second
#define QUARVEX_SECOND_OF(...) QUARVEX_SECOND(__VA_ARGS__)
#define QUARVEX_IS_WRITTEN(Callback) QUARVEX_SECOND_OF(QUARVEX_WRITTEN_##Callback, 0, ~)
#define QUARVEX_JOIN_NOW(a, b) a##b
#define QUARVEX_JOIN(a, b) QUARVEX_JOIN_NOW(a, b)
#define QUARVEX_EMPTY_BODY_0(Callback, parameters, arguments) \
  void Connection::Callback parameters { static_cast<void>(std::forward_as_tuple arguments); }
#define QUARVEX_EMPTY_BODY_1(Callback, parameters, arguments)
#define QUARVEX_EMPTY_BODY(Callback, event, parameters, arguments) \
  QUARVEX_JOIN(QUARVEX_EMPTY_BODY_, QUARVEX_IS_WRITTEN(Callback))(Callback, parameters, arguments)
#define QUARVEX_KEEP_BODY(Callback, event, parameters, arguments)
QUARVEX_CLIENT_EVENTS(QUARVEX_EMPTY_BODY, QUARVEX_KEEP_BODY)

}  // namespace client
