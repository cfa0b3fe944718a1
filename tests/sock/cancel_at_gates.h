#pragma once
// Cancelling a proxy handshake at each of its steps: the proxy stops at a gate inserted
// before step `gate` of its script (-1: no gate, the test cancels at once), the test cancels
// there, then lets the proxy run its script to the successful end.

#include <initializer_list>

#include <gtest/gtest.h>

#include "support/fake_proxy/scripted_peer.h"
#include "tests/sock/connect_harness.h"

namespace sock_test {

// `proxytype`: 1 HTTP CONNECT, 2 SOCKS5 (sock::ProxyParams). The completion never runs and
// the socket is released.
inline void CancelAtEveryGate(const fake_proxy::Script& tunnel, int proxytype, std::initializer_list<int> gates) {
  for (const int gate : gates) {
    SCOPED_TRACE(testing::Message() << "gate " << gate);
    fake_proxy::Script script = tunnel;
    if (gate >= 0) script.insert(script.begin() + gate, fake_proxy::Step::Gate());
    fake_proxy::ScriptedPeer proxy({script});
    Harness h;
    auto socket = h.MakeSocket();
    boost::weak_ptr<sock::TcpSocket> alive = socket;
    Outcome outcome;
    const auto handle = socket->Connect(sock::ProxyParams(proxytype, "127.0.0.1", proxy.port(), false, "u", "p"),
                                        "127.0.0.1", 80, h.Record(outcome));
    socket.reset();
    if (gate >= 0) {
      ASSERT_TRUE(h.RunUntil([&] { return proxy.GatesReached() == 1; }));
    }
    sock::CancelConnect(handle);
    proxy.Release();
    EXPECT_TRUE(h.Drain());
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(outcome.calls, 0);
    // Cancelled before its first connect, an attempt that still had to resolve the proxy's
    // name tries no address; one already connecting plays its handshake to the end.
    if (gate >= 0 || proxy.Accepted() > 0) {
      EXPECT_TRUE(proxy.WaitForConnections(1));
    }
    EXPECT_TRUE(proxy.AllScriptsCompleted());
  }
}

}  // namespace sock_test
