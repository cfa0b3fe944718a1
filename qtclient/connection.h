#pragma once
// The Qt face of the protocol client: a QObject that is also the client, so that server
// events reach a Qt program as signals. It remembers where it connects to and wraps the few
// requests that the programs call with Boost-style callbacks; every other request is called
// on the client base directly.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <boost/function.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include "client/client.h"
#include "client/log_message.h"
#include "sock/proxy_params.h"

namespace client {

class Connection : public QObject, public quarvex::client::Client {
  Q_OBJECT

 public:
  // The server version that Subscribe announces.
  static constexpr uint32_t kSubscribeMajor = 1;
  static constexpr uint32_t kSubscribeMinor = 44;
  static constexpr uint32_t kSubscribeBuild = 0;

  // `mutex` may be empty: the client then locks nothing (see quarvex::client::Client).
  Connection(boost::asio::io_context& io_context, const boost::shared_ptr<std::recursive_mutex>& mutex,
             const sock::ProxyParams& proxyparams, const QString& address, uint16_t port);
  ~Connection() override;

  boost::weak_ptr<sock::ConnectionBlock> Connect(boost::function<void(const boost::system::error_code&)> callback);
  boost::weak_ptr<quarvex::client::ConnectionBlock> Subscribe(
      boost::function<void(std::chrono::nanoseconds, const quarvex::client::SUBSCRIBERESPONSE&)> callback);
  // The same pattern for three more requests: their arguments pass through unchanged.
  template <typename R>
  using Callback = boost::function<void(std::chrono::nanoseconds, const R&)>;
  boost::weak_ptr<quarvex::client::ConnectionBlock> Authenticate(
      const std::string& text1, const std::string& text2, const std::string& text3, const std::string& text4,
      uint16_t number, Callback<quarvex::client::AUTHENTICATERESPONSE> callback);
  boost::weak_ptr<quarvex::client::ConnectionBlock> GetAuthenticationNonce(
      Callback<quarvex::client::GETAUTHENTICATIONNONCERESPONSE> callback);
  boost::weak_ptr<quarvex::client::ConnectionBlock> RemoveFile(
      uint64_t token, Callback<quarvex::client::REMOVEFILERESPONSE> callback);
  // The client's own Connect (with explicit settings) stays reachable.
  using quarvex::client::Client::Connect;

  // Every event callback; those that the programs do not listen to yet have empty bodies.
#ifndef Q_MOC_RUN
#define QUARVEX_CONNECTION_OVERRIDE(Callback, event, parameters, arguments) void Callback parameters override;
#define QUARVEX_CONNECTION_KEEP(Callback, event, parameters, arguments)
  QUARVEX_CLIENT_EVENTS(QUARVEX_CONNECTION_OVERRIDE, QUARVEX_CONNECTION_KEEP)
#undef QUARVEX_CONNECTION_OVERRIDE
#undef QUARVEX_CONNECTION_KEEP
#endif

 signals:
  void SignalDisconnected();
  void SignalServerLogMessage(uint64_t time, quarvex::Severity severity, QString message);

 private:
  const sock::ProxyParams proxyparams_;
  const QString address_;
  const uint16_t port_;
  // Guards the open streams (once streams are opened through this class); held while
  // SignalDisconnected is emitted, so its slots may call back in on the same thread.
  std::recursive_mutex mutex_;
};

}  // namespace client
