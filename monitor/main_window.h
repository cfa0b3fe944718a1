#pragma once
// The tray program's central object: a window that is never shown. It owns the I/O context of
// the protocol client, the tray icon and its menu, the server's service, the log ring and the
// timers that keep the connection alive.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QtWidgets/QMainWindow>

#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "monitor/connect_attempt.h"
#include "monitor/log_ring.h"
#include "utility/service.h"

class QSystemTrayIcon;

namespace client {
class Connection;
}
namespace quarvex::client {
class ConnectionBlock;
struct SUBSCRIBERESPONSE;
}  // namespace quarvex::client
namespace sock {
class ConnectionBlock;
}

namespace boost::asio {
class io_context;
}

namespace monitor {

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The local server's port. Tests give the port of their own server.
  static constexpr uint16_t kServerPort = 9854;

  explicit MainWindow(uint16_t port = kServerPort);
  ~MainWindow() override;

  static const char* GetRunValueName();

  // Stores a server log line unless the ring holds it already, and forwards it.
  void AddLogMessage(uint64_t time, quarvex::Severity severity, const QString& message);

  // The service's state notification (any thread): stores the state and queues a menu
  // rebuild when it changed. `context` is the window.
  static void ServiceStateChanged(void* context, utility::ServiceState state);

  QSystemTrayIcon* TrayIcon() const { return trayicon_; }
  const LogRing& Log() const { return log_; }
  bool IsConnected() const { return connected_ == 1; }
  bool IsAttemptInFlight() const { return attempt_.InFlight(); }

  // The 1000 ms and 3000 ms ticks, for tests that drive them by hand.
  void ConnectTick();
  void KeepAliveTick();
  boost::asio::io_context& IoContext() { return *iocontext_; }

 signals:
  void SignalServerLogMessage(uint64_t time, quarvex::Severity severity, QString message);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private slots:
  void UpdateMenu();

 private:
  void StartService();
  void StopService();
  void SetLoadOnStartup(bool enable);
  void ViewLog();
  void Exit();
  void Warn(const QString& text);

  // The service side (main_window_service.cpp): opening the service and its notifications,
  // start and stop, and letting go of them.
  void OpenService();
  void CloseService();
  // Start or stop; the warning text, empty on success.
  QString ControlService(bool start);

  // The connection side (main_window_connection.cpp): the reconnect and keep-alive ticks,
  // the connect and subscribe callbacks and the disconnect handler.
  void CreateConnection(uint16_t port);
  void DestroyConnection();
  void Connected(const boost::system::error_code& error);
  void Subscribed(std::chrono::nanoseconds elapsed, const quarvex::client::SUBSCRIBERESPONSE& response);
  void Disconnected();
  void SetConnected(bool connected);

  std::unique_ptr<boost::asio::io_context> iocontext_;
  std::unique_ptr<Ui::MainWindow> ui_;
  QSystemTrayIcon* trayicon_ = nullptr;
  int polltimer_ = -1;
  int connecttimer_ = -1;
  int keepalivetimer_ = -1;
  std::shared_ptr<utility::Service> service_;  // empty when opening it failed
  std::recursive_mutex mutex_;
  utility::ServiceState servicestate_ = utility::ServiceState::Other;  // guarded by mutex_
  bool servicenotified_ = false;  // a notification came since subscribing; guarded by mutex_
  int32_t connected_ = 0;
  LogRing log_;
  boost::shared_ptr<client::Connection> connection_;
  boost::weak_ptr<sock::ConnectionBlock> connecthandle_;
  boost::weak_ptr<quarvex::client::ConnectionBlock> subscribehandle_;
  ConnectAttempt attempt_;
};

// The one main window, created after the application object and deleted after its event loop.
void CreateMainWindow();
void DestroyMainWindow();
MainWindow* GetMainWindow();

}  // namespace monitor
