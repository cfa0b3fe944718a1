// The connect handle's promise across threads: once CancelConnect has returned, the handle
// never reads pending, whatever an owner's re-arm on another thread does meanwhile.
#include "sock/connection_block.h"

#include <atomic>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

TEST(ConnectionBlock, NoReadAfterACancelSeesPendingWhileAnotherThreadRearms) {
  constexpr int kRounds = 3000;
  constexpr int kReads = 100;
  std::vector<boost::shared_ptr<sock::ConnectionBlock>> blocks;
  for (int i = 0; i < kRounds; ++i) blocks.push_back(boost::make_shared<sock::ConnectionBlock>(true));
  std::atomic<int> current{0};
  std::atomic<bool> stop{false};
  // The owner's further step, as the protocol client re-arms for its upgrade, over and over.
  std::thread owner([&] {
    while (!stop.load()) blocks[current.load()]->Rearm();
  });
  int pending_after_cancel = 0;
  for (int round = 0; round < kRounds; ++round) {
    current = round;
    const boost::weak_ptr<sock::ConnectionBlock> handle = blocks[round];
    sock::CancelConnect(handle);
    for (int read = 0; read < kReads; ++read) pending_after_cancel += sock::IsConnectPending(handle) ? 1 : 0;
    EXPECT_FALSE(blocks[round]->Rearm());
  }
  stop = true;
  owner.join();
  EXPECT_EQ(pending_after_cancel, 0);
}

// Delivery: one caller runs the completion, which finds the flag clear and the attempt no longer
// pending; other threads see the attempt pending until it returns, or no longer once it is
// cancelled.
TEST(ConnectionBlock, DeliveryRunsOnceAndStaysPendingUntilItReturns) {
  auto block = boost::make_shared<sock::ConnectionBlock>(true);
  const boost::weak_ptr<sock::ConnectionBlock> handle = block;
  int runs = 0;
  bool pending_elsewhere = false;
  EXPECT_TRUE(block->Deliver([&] {
    ++runs;
    EXPECT_FALSE(block->IsDue());
    // To the completion itself, the outcome it delivers is no longer to come.
    EXPECT_FALSE(sock::IsConnectPending(handle));
    std::thread([&] { pending_elsewhere = sock::IsConnectPending(handle); }).join();
    EXPECT_TRUE(block->Rearm());  // a further step: pending without a gap
    EXPECT_TRUE(sock::IsConnectPending(handle));
  }));
  EXPECT_TRUE(pending_elsewhere);
  EXPECT_TRUE(sock::IsConnectPending(handle));
  EXPECT_TRUE(block->Deliver([&] {
    ++runs;
    EXPECT_FALSE(sock::IsConnectPending(handle));
  }));
  EXPECT_FALSE(block->Deliver([&] { ++runs; }));
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(sock::IsConnectPending(handle));

  auto cancelled = boost::make_shared<sock::ConnectionBlock>(true);
  sock::CancelConnect(cancelled);
  EXPECT_FALSE(cancelled->Deliver([&] { ++runs; }));
  EXPECT_FALSE(cancelled->Rearm());
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(sock::IsConnectPending(cancelled));
}

}  // namespace
