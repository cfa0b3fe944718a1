// The session's write queue: bytes come out in the order they went in, whatever the pieces and
// the takes, what the socket took is freed as it goes, and a cut keeps exactly what a write in
// flight may still read.
#include "client/write_queue.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarvex::client {
namespace {

constexpr size_t kBlock = WriteQueue::kBlockSize;

std::string Pattern(size_t size, size_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
  return bytes;
}

// What the next write would hand the socket.
std::string FrontBytes(const WriteQueue& queue) {
  std::string bytes;
  for (const boost::asio::const_buffer& buffer : queue.Front()) {
    bytes.append(static_cast<const char*>(buffer.data()), buffer.size());
  }
  return bytes;
}

TEST(WriteQueue, BytesLeaveInOrderAndWhatWasTakenIsFreed) {
  const struct {
    const char* name;
    std::vector<size_t> pieces;
    size_t take;  // the most the socket takes at a time
  } cases[] = {
      {"small frames, taken whole", {12, 12, 12, 40}, 1000},
      {"a piece that fills a block to the byte, then one more", {kBlock, 1}, kBlock},
      {"pieces across block ends, taken a byte at a time", {kBlock - 1, 2, 3}, 1},
      {"a large piece, taken in odd amounts", {3 * kBlock + 5, 7}, 40000},
      {"more blocks than one write takes", {100 * kBlock + 3}, SIZE_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteQueue queue;
    std::string expected;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const std::string piece = Pattern(c.pieces[i], i);
      queue.Append(piece.data(), piece.size());
      expected += piece;
    }
    ASSERT_EQ(queue.Size(), expected.size());
    std::string out;
    while (!queue.Empty()) {
      // The socket takes the first `take` bytes of what the write hands it.
      const WriteQueue::Buffers front = queue.Front();
      ASSERT_NE(front.Bytes(), 0u);
      EXPECT_LE(front.Bytes(), WriteQueue::kGather * kBlock);
      size_t taken = 0;
      for (const boost::asio::const_buffer& buffer : front) {
        const size_t piece = std::min(buffer.size(), c.take - taken);
        out.append(static_cast<const char*>(buffer.data()), piece);
        taken += piece;
        if (taken == c.take) break;
      }
      queue.Consume(taken);
      EXPECT_EQ(queue.Size(), expected.size() - out.size());
      EXPECT_LE(queue.Held(), queue.Size() + 2 * kBlock);
    }
    EXPECT_EQ(out, expected);
    EXPECT_LE(queue.Held(), kBlock) << "at most the block kept for the next frames";
  }
}

// A write in flight reads the first bytes; frames made meanwhile are dropped by the cut, and the
// bytes of the write stay where they were.
TEST(WriteQueue, ACutKeepsTheBytesOfTheWriteInFlight) {
  for (const size_t first : {size_t{12}, kBlock - 3, kBlock, 5 * kBlock + 9}) {
    SCOPED_TRACE(first);
    WriteQueue queue;
    const std::string sent = Pattern(first, 1);
    queue.Append(sent.data(), sent.size());
    queue.Consume(2);
    const WriteQueue::Buffers inflight = queue.Front();
    const std::string later = Pattern(3 * kBlock, 2);
    queue.Append(later.data(), later.size());
    queue.Truncate(inflight.Bytes());
    EXPECT_EQ(queue.Size(), first - 2);
    std::string still;
    for (const boost::asio::const_buffer& buffer : inflight) {
      still.append(static_cast<const char*>(buffer.data()), buffer.size());
    }
    EXPECT_EQ(still, sent.substr(2));
    EXPECT_EQ(FrontBytes(queue), sent.substr(2));
    EXPECT_LE(queue.Held(), queue.Size() + 2 * kBlock);
    queue.Truncate(0);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Held(), 0u);
  }
}

}  // namespace
}  // namespace quarvex::client
