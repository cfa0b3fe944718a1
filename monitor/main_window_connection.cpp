// The main window's side of the connection to the local server: the reconnect and keep-alive
// ticks, the connect and subscribe callbacks and the disconnect handler. Everything runs on
// the GUI thread, which also polls the connection's I/O context.

#include <boost/asio/io_context.hpp>
#include <boost/bind/bind.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "monitor/main_window.h"
#include "qtclient/connection.h"

namespace monitor {

void MainWindow::CreateConnection(uint16_t port) {
  connection_ = boost::make_shared<client::Connection>(*iocontext_, boost::shared_ptr<std::recursive_mutex>(),
                                                       sock::ProxyParams(), QStringLiteral("127.0.0.1"), port);
  // Direct connections: the signals come on this thread, from the polled I/O context.
  connect(connection_.get(), &client::Connection::SignalServerLogMessage, connection_.get(),
          [this](uint64_t time, quarvex::Severity severity, const QString& message) {
            AddLogMessage(time, severity, message);
          });
  connect(connection_.get(), &client::Connection::SignalDisconnected, connection_.get(), [this] { Disconnected(); });
}

void MainWindow::DestroyConnection() {
  if (!connection_) return;
  // The attempt's callbacks and the signals are bound to this window, which is going.
  sock::CancelConnect(connecthandle_);
  quarvex::client::CancelCallback(subscribehandle_);
  connection_->disconnect();
  // Pending operations may keep the connection alive until the I/O context drops them.
  connection_.reset();
}

void MainWindow::ConnectTick() {
  const ConnectAttempt::Clock::time_point now = ConnectAttempt::Clock::now();
  // An attempt in flight is left to finish unless it is stale: a slow server still gets
  // connected and is not made to build its state anew every second.
  if (!attempt_.ShouldStart(now)) return;
  sock::CancelConnect(connecthandle_);
  quarvex::client::CancelCallback(subscribehandle_);
  attempt_.Started(now);
  connecthandle_ = connection_->Connect(boost::bind(&MainWindow::Connected, this, boost::placeholders::_1));
}

void MainWindow::KeepAliveTick() {
  // The answer does not matter: without one the client disconnects itself after its time-out.
  connection_->KeepAlive([](std::chrono::nanoseconds, const quarvex::client::KEEPALIVERESPONSE&) {});
}

void MainWindow::Connected(const boost::system::error_code& error) {
  if (error) {
    attempt_.Finished();
    SetConnected(false);
    return;
  }
  attempt_.Subscribing();
  subscribehandle_ = connection_->Subscribe(
      boost::bind(&MainWindow::Subscribed, this, boost::placeholders::_1, boost::placeholders::_2));
}

void MainWindow::Subscribed(std::chrono::nanoseconds /*elapsed*/,
                            const quarvex::client::SUBSCRIBERESPONSE& response) {
  attempt_.Finished();
  if (response.error.code != 0) {
    SetConnected(false);
    return;
  }
  for (const quarvex::LOGMESSAGE& line : response.serverlogmessages) {
    AddLogMessage(line.time, line.severity, QString::fromStdString(line.message));
  }
  SetConnected(true);
}

// The client reports only its current connection: while a subscription is awaited, that is the
// one it went out on. Its answer can no longer come (the request would end only by its 10 s
// time-out), so the attempt ends here and the next tick connects again. A drop while the
// connect itself is in flight ends the attempt through the connect's callback.
void MainWindow::Disconnected() {
  if (attempt_.IsSubscribing()) {
    quarvex::client::CancelCallback(subscribehandle_);
    attempt_.Finished();
  }
  connected_ = 0;
  UpdateMenu();
}

void MainWindow::SetConnected(bool connected) {
  const int32_t value = connected ? 1 : 0;
  if (connected_ == value) return;
  connected_ = value;
  UpdateMenu();
}

}  // namespace monitor
