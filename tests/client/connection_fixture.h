#pragma once
// A recording client on an I/O context that the test thread polls, and a fake server whose
// waits drive that polling.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "support/fake_server/fake_server.h"
#include "support/recording_client/recording_client.h"

namespace quarvex::client::testing {

inline constexpr uint16_t kKeepAliveMessage = 27;
inline constexpr uint16_t kSubscribeMessage = 37;

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    server_.SetPump([this] {
      io_.poll();
      io_.restart();
    });
    client_ = boost::make_shared<RecordingClient>(io_, boost::make_shared<std::recursive_mutex>());
  }

  ~ConnectionTest() override {
    client_.reset();
    io_.poll();
  }

  // Connects to the fake server and waits for the connect callback; its code, or nothing
  // when it never ran.
  std::optional<boost::system::error_code> Connect(bool upgrade = true,
                                                   std::chrono::milliseconds timeout = quarvex::test::kDefaultWait) {
    std::optional<boost::system::error_code> result;
    client_->Connect(sock::ProxyParams(), "127.0.0.1", server_.port(), upgrade,
                     [&result](const boost::system::error_code& error) { result = error; });
    server_.Await([&] { return result.has_value(); }, timeout);
    return result;
  }

  int CountEvents(const std::string& name) const {
    int count = 0;
    for (const std::string& line : client_->Events()) count += line == name ? 1 : 0;
    return count;
  }

  std::vector<std::string> Received() const {
    std::vector<std::string> received;
    for (const std::string& line : client_->Lines()) {
      if (line.rfind("MessageReceived", 0) == 0) received.push_back(line);
    }
    return received;
  }

  template <typename T>
  bool WaitReady(boost::unique_future<T>& future, std::chrono::milliseconds timeout = quarvex::test::kDefaultWait) {
    return server_.Await([&] { return future.is_ready(); }, timeout);
  }

  boost::asio::io_context io_;
  quarvex::test::FakeServer server_;
  boost::shared_ptr<RecordingClient> client_;
};

}  // namespace quarvex::client::testing
