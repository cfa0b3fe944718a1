#include "monitor/main_window.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/brand.h"
#include "menu_find.h"
#include "support/fake_server/loopback_socket.h"
#include "config_home.h"
#include "qt_application.h"
#include "support/fake_server/fake_server.h"
#include "support/log_bodies/log_bodies.h"

namespace {

namespace fs = std::filesystem;
using quarvex::test::CloseMode;
using quarvex::test::Frame;
using quarvex::test::LogLine;

std::vector<std::string> Texts(const monitor::LogRing& ring) {
  std::vector<std::string> texts;
  for (const quarvex::LOGMESSAGE& line : ring) texts.push_back(line.message);
  return texts;
}

// A window whose connection goes to a fake server (or to a port given by the case), in a
// private configuration folder. The test drives the reconnect and keep-alive ticks itself,
// and every wait polls the window's I/O context as its 100 ms tick would.
class UpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::App();
    monitor::InitResources();
    server_.Reply(quarvex::test::kSubscribeMessage, [this](const Frame& request, size_t) {
      std::lock_guard<std::mutex> lock(mutex_);
      Frame reply{quarvex::test::kSubscribeMessage, request.sequence, quarvex::test::BuildStateWithLog(state_)};
      return quarvex::test::Answer{{reply}, subscribedelay_};
    });
  }
  void TearDown() override {
    window_.reset();
  }

  void Open(uint16_t port) {
    window_ = std::make_unique<monitor::MainWindow>(port);
    server_.SetPump([this] {
      window_->IoContext().restart();
      window_->IoContext().poll();
    });
  }
  void SetState(std::vector<LogLine> lines, std::chrono::milliseconds delay = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = std::move(lines);
    subscribedelay_ = delay;
  }
  bool AttemptEnds() { return server_.Await([this] { return !window_->IsAttemptInFlight(); }); }
  QMenu* Menu() const { return window_->TrayIcon()->contextMenu(); }
  // A rebuild of the menu gives it new items.
  QAction* ExitItem() const { return testsupport::Find(*Menu(), "Exit"); }

  testsupport::ConfigHome top_{true};
  quarvex::test::FakeServer server_;
  std::mutex mutex_;
  std::vector<LogLine> state_;  // guarded by mutex_
  std::chrono::milliseconds subscribedelay_{0};
  std::unique_ptr<monitor::MainWindow> window_;
};

// The server's side refuses the upgrade: every tick is one attempt, each fails quietly.
TEST_F(UpkeepTest, RefusedServerGetsOneQuietAttemptPerTick) {
  quarvex::test::UpgradeReply refuse;
  refuse.text = "HTTP/1.1 403 Forbidden\r\n\r\n";
  refuse.then = CloseMode::kGraceful;
  server_.SetUpgradeReply(refuse);
  Open(server_.port());
  QPointer<QAction> items = ExitItem();
  for (size_t tick = 1; tick <= 3; ++tick) {
    window_->ConnectTick();
    ASSERT_TRUE(server_.WaitForConnections(tick));
    ASSERT_TRUE(AttemptEnds());
    EXPECT_FALSE(window_->IsConnected());
  }
  EXPECT_EQ(server_.ConnectionCount(), 3u);
  EXPECT_EQ(ExitItem(), items.data());
  EXPECT_TRUE(server_.Frames(quarvex::test::kSubscribeMessage).empty());
}

TEST_F(UpkeepTest, NobodyListeningFailsQuietly) {
  // A bound socket that does not listen: connecting to its port is refused.
  const quarvex::test::LoopbackSocket holder(false);
  ASSERT_NE(holder.port(), 0);
  Open(holder.port());
  QPointer<QAction> items = ExitItem();
  for (int tick = 0; tick < 2; ++tick) {
    window_->ConnectTick();
    EXPECT_TRUE(window_->IsAttemptInFlight());
    ASSERT_TRUE(AttemptEnds());
    EXPECT_FALSE(window_->IsConnected());
  }
  EXPECT_EQ(ExitItem(), items.data());
}

TEST_F(UpkeepTest, SubscriptionFillsTheLogAndMarksConnected) {
  SetState({{1, 2, "one"}, {2, 3, "two"}, {3, 4, "three"}});
  Open(server_.port());
  std::vector<QString> forwarded;
  QObject::connect(window_.get(), &monitor::MainWindow::SignalServerLogMessage,
                   [&](uint64_t, quarvex::Severity, const QString& text) { forwarded.push_back(text); });
  QPointer<QAction> items = ExitItem();
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  EXPECT_NE(ExitItem(), items.data());  // rebuilt for the new state
  EXPECT_EQ(Texts(window_->Log()), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(window_->Log().back().severity, quarvex::Severity(4));
  EXPECT_EQ(forwarded, (std::vector<QString>{"one", "two", "three"}));
  EXPECT_FALSE(window_->IsAttemptInFlight());
}

// A line seen live and again in the next subscription's log is kept once; the goodbye marks
// the window disconnected and the next tick connects anew.
TEST_F(UpkeepTest, GoodbyeThenReconnectKeepsEachLineOnce) {
  SetState({{1, 2, "one"}});
  Open(server_.port());
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  server_.Send(Frame{quarvex::test::kServerLogEvent, 0, quarvex::test::BuildLogEvent({2, 2, "live"})});
  ASSERT_TRUE(server_.Await([&] { return window_->Log().size() == 2; }));

  QPointer<QAction> items = ExitItem();
  server_.Send(Frame{quarvex::test::kGoodbyeEvent, 0, {}});
  ASSERT_TRUE(server_.Await([&] { return !window_->IsConnected(); }));
  EXPECT_NE(ExitItem(), items.data());

  SetState({{1, 2, "one"}, {2, 2, "live"}, {3, 2, "after"}});
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  EXPECT_EQ(server_.ConnectionCount(), 2u);
  EXPECT_EQ(Texts(window_->Log()), (std::vector<std::string>{"one", "live", "after"}));
}

TEST_F(UpkeepTest, UnansweredKeepAliveDisconnectsAndTheNextTickReconnects) {
  Open(server_.port());
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  window_->KeepAliveTick();
  ASSERT_TRUE(server_.WaitForFrame(quarvex::test::kKeepAliveMessage));
  // The request's own time-out is 10 s; the client then disconnects.
  ASSERT_TRUE(server_.Await([&] { return !window_->IsConnected(); }, std::chrono::seconds(20)));
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  EXPECT_EQ(server_.ConnectionCount(), 2u);
}

TEST_F(UpkeepTest, SubscriptionSlowerThanATickStillConnects) {
  SetState({{1, 2, "slow"}}, std::chrono::milliseconds(1500));
  Open(server_.port());
  window_->ConnectTick();
  ASSERT_TRUE(server_.WaitForFrame(quarvex::test::kSubscribeMessage));
  // Ticks while the answer is on its way leave the attempt alone.
  window_->ConnectTick();
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  EXPECT_EQ(server_.ConnectionCount(), 1u);
  EXPECT_EQ(server_.Frames(quarvex::test::kSubscribeMessage).size(), 1u);
  EXPECT_EQ(Texts(window_->Log()), (std::vector<std::string>{"slow"}));
}

// The server drops the connection while the subscription is awaited: the drop ends the attempt
// at once (not the request's 10 s time-out), so the next tick connects again. The menu is
// rebuilt by the disconnect handler, and by nothing else here.
TEST_F(UpkeepTest, DropDuringTheSubscriptionEndsTheAttempt) {
  SetState({{1, 2, "again"}});
  server_.Reply(quarvex::test::kSubscribeMessage, [this](const Frame& request, size_t connection) {
    if (connection == 0) return quarvex::test::Answer{.then = CloseMode::kReset};
    std::lock_guard<std::mutex> lock(mutex_);
    return quarvex::test::Answer{{Frame{quarvex::test::kSubscribeMessage, request.sequence,
                                        quarvex::test::BuildStateWithLog(state_)}}};
  });
  Open(server_.port());
  QPointer<QAction> items = ExitItem();
  window_->ConnectTick();
  ASSERT_TRUE(server_.WaitForFrame(quarvex::test::kSubscribeMessage));
  ASSERT_TRUE(server_.Await([&] { return ExitItem() != items.data(); }));
  EXPECT_FALSE(window_->IsAttemptInFlight());
  EXPECT_FALSE(window_->IsConnected());
  window_->ConnectTick();
  ASSERT_TRUE(server_.Await([&] { return window_->IsConnected(); }));
  EXPECT_EQ(server_.ConnectionCount(), 2u);
  EXPECT_EQ(Texts(window_->Log()), (std::vector<std::string>{"again"}));
}

// The window goes while its subscription waits: no callback may reach it afterwards.
TEST_F(UpkeepTest, WindowDestroyedDuringAnAttempt) {
  SetState({{1, 2, "late"}}, std::chrono::milliseconds(200));
  Open(server_.port());
  window_->ConnectTick();
  ASSERT_TRUE(server_.WaitForFrame(quarvex::test::kSubscribeMessage));
  server_.SetPump({});
  window_.reset();
  ASSERT_TRUE(server_.WaitUntilSent());
}

}  // namespace
