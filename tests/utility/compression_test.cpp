/*
 * Checks zlib compression and decompression over streams that the caller owns and reuses. Both
 * functions reset the stream they are given, so a test can run many calls, even after a failure,
 * on one initialised stream. The tests pin the result codes: 0 for success, 1 when the reset
 * fails, 2 when the output passes the size bound and 3 for data that does not inflate to a
 * complete stream. They also pin how the output vector grows, since its size on entry shifts the
 * exact bound.
 */
#include "utility/compression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kMiB = 1024 * 1024;

// A caller-owned stream, initialised once as the protocol client does.
struct Inflater {
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. The zeroed stream makes zlib use its default allocators.
  Inflater() { EXPECT_EQ(inflateInit(&stream), Z_OK); }
  ~Inflater() { inflateEnd(&stream); }
  z_stream stream{};
};

struct Deflater {
  Deflater() { EXPECT_EQ(deflateInit(&stream, Z_DEFAULT_COMPRESSION), Z_OK); }
  ~Deflater() { deflateEnd(&stream); }
  z_stream stream{};
};

// Data that inflates to `size` bytes: a repeating pattern, so large sizes stay small packed.
std::vector<uint8_t> Plain(size_t size) {
  std::vector<uint8_t> out(size);
  // The period of 251 does not divide the 4096-byte growth step, so output written at a wrong step
  // offset would differ from the expected bytes.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i % 251);
  return out;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain) {
  Deflater deflater;
  std::vector<uint8_t> out;
  EXPECT_EQ(utility::Compress(deflater.stream, plain.data(), plain.size(), out), 0);
  return out;
}

// Uses a new stream per call, so cases in a table cannot influence one another.
int Inflate(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
  Inflater inflater;
  return utility::Decompress(inflater.stream, packed.data(), packed.size(), out);
}

TEST(Compression, RoundTrip) {
  Deflater deflater;
  Inflater inflater;
  std::vector<uint8_t> packed, plain;
  // The sizes surround one 4096-byte growth step, and both streams and both vectors are reused, so
  // leftovers of a longer or shorter run would show.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, 100000 * size_t{1}}) {
    const auto data = Plain(size);
    ASSERT_EQ(utility::Compress(deflater.stream, data.data(), data.size(), packed), 0) << size;
    ASSERT_EQ(utility::Decompress(inflater.stream, packed.data(), packed.size(), plain), 0) << size;
    EXPECT_EQ(plain, data) << size;
  }
}

TEST(Compression, EmptyInputGivesTheMinimalStream) {
  Deflater deflater;
  std::vector<uint8_t> packed{1, 2, 3};
  ASSERT_EQ(utility::Compress(deflater.stream, nullptr, 0, packed), 0);
  // A two-byte zlib header, an empty final deflate block (03 00) and the Adler-32 of no data,
  // which is 1. The three old bytes of the vector must be gone.
  EXPECT_EQ(packed, (std::vector<uint8_t>{0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(Decompress, BoundFromAnEmptyVector) {
  // The check runs before each growth, so 32 MiB plus one more step still fits.
  const struct {
    size_t size;
    int result;
  } cases[] = {
      {32 * kMiB, 0},
      {32 * kMiB + 4096, 0},
      {32 * kMiB + 4097, 2},
  };
  // At exactly 32 MiB the vector may grow once more, to 33,558,528 bytes; one byte beyond that
  // would need growth from above the bound, which gives 2.
  for (const auto& c : cases) {
    const auto plain = Plain(c.size);
    std::vector<uint8_t> out;
    ASSERT_EQ(Inflate(Packed(plain), out), c.result) << c.size;
    if (c.result == 0) {
      // Compared as a bool, so a failure does not make the test framework print megabytes of
      // vector contents.
      EXPECT_TRUE(out == plain) << c.size;
    }
  }
}

TEST(Decompress, ReusedVectorGrowsInStepsFromItsSize) {
  Inflater inflater;
  std::vector<uint8_t> out;
  const auto small = Packed(Plain(10000));
  ASSERT_EQ(utility::Decompress(inflater.stream, small.data(), small.size(), out), 0);
  ASSERT_EQ(out.size(), 10000u);
  // From 10000 the sizes go 10000 + 4096k; the last one allowed to grow from is the largest
  // not above 32 MiB, so the last size reached is 10000 + 4096 * 8190 = 33,556,240.
  const size_t last = 10000 + 4096 * size_t{8190};
  const auto fits = Packed(Plain(last));
  // The copy has size 10000, which is where the growth steps start. The last permitted one goes
  // from 33,552,144 to 33,556,240.
  std::vector<uint8_t> reused = out;
  EXPECT_EQ(utility::Decompress(inflater.stream, fits.data(), fits.size(), reused), 0);
  EXPECT_EQ(reused.size(), last);
  // Sets the size back to 10000; otherwise the next call would start from the full size left by
  // the previous one.
  reused = out;
  const auto too_big = Packed(Plain(last + 1));
  EXPECT_EQ(utility::Decompress(inflater.stream, too_big.data(), too_big.size(), reused), 2);
}

TEST(Decompress, ReusedVectorStopsAllocating) {
  Inflater inflater;
  std::vector<uint8_t> out;
  const auto big = Packed(Plain(300000));
  const auto small = Packed(Plain(1000));
  ASSERT_EQ(utility::Decompress(inflater.stream, big.data(), big.size(), out), 0);
  const uint8_t* storage = out.data();
  // Shrinking a vector keeps its storage. After the small result, growth runs from 1000 to 1000 +
  // 4096 * 73 = 300,008 bytes, within the 4096 * 74 = 303,104 already reached from empty.
  for (const auto* packed : {&small, &big, &small, &big}) {
    ASSERT_EQ(utility::Decompress(inflater.stream, packed->data(), packed->size(), out), 0);
    EXPECT_EQ(out.data(), storage);
  }
  EXPECT_EQ(out, Plain(300000));
}

TEST(Decompress, BadInput) {
  const auto packed = Packed(Plain(50000));
  std::vector<uint8_t> garbage(200);
  // The first byte is 11, whose low four bits are not 8, the deflate method in a zlib header, so
  // inflation stops at the header.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  // Compress resets its stream (and with it any dictionary), so this one is made by hand.
  Deflater with_dictionary;
  const std::string dictionary = "abcdefgh";
  // The dictionary has to be set after initialisation and before the first deflate call. Its use
  // is recorded in the zlib header, and inflate then asks for it instead of producing data.
  ASSERT_EQ(deflateSetDictionary(&with_dictionary.stream,
                                 reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())),
            Z_OK);
  std::string text = "abcdefgh abcdefgh";
  std::vector<uint8_t> needs_dictionary(100);
  with_dictionary.stream.next_in = reinterpret_cast<Bytef*>(text.data());
  with_dictionary.stream.avail_in = static_cast<uInt>(text.size());
  with_dictionary.stream.next_out = needs_dictionary.data();
  with_dictionary.stream.avail_out = static_cast<uInt>(needs_dictionary.size());
  // One call can finish the stream because 100 bytes are ample for 17 bytes of text; total_out
  // then gives the real length.
  ASSERT_EQ(deflate(&with_dictionary.stream, Z_FINISH), Z_STREAM_END);
  needs_dictionary.resize(with_dictionary.stream.total_out);

  // Cutting one byte damages only the Adler-32 at the end: the data itself inflates in full, yet
  // the call must still report 3.
  const struct {
    const char* what;
    std::vector<uint8_t> input;
  } cases[] = {
      {"empty", {}},
      {"cut by one byte", std::vector<uint8_t>(packed.begin(), packed.end() - 1)},
      {"cut in half", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)},
      {"garbage", garbage},
      {"preset dictionary", needs_dictionary},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(Inflate(c.input, out), 3) << c.what;
  }
}

TEST(Decompress, TrailingBytesAreIgnored) {
  auto packed = Packed(Plain(5000));
  // Inflation ends at the stream's own end marker and checksum, so the extra bytes are left unread
  // and are no error.
  packed.insert(packed.end(), {1, 2, 3, 4, 5});
  std::vector<uint8_t> out;
  ASSERT_EQ(Inflate(packed, out), 0);
  EXPECT_EQ(out, Plain(5000));
}

TEST(Decompress, EachCallStartsAfresh) {
  // A failed call leaves nothing behind for the next one on the same stream.
  Inflater inflater;
  const auto packed = Packed(Plain(7000));
  std::vector<uint8_t> out;
  // Three missing bytes leave the stream waiting in the middle of its checksum, a state the next
  // call has to reset.
  ASSERT_EQ(utility::Decompress(inflater.stream, packed.data(), packed.size() - 3, out), 3);
  out.clear();
  ASSERT_EQ(utility::Decompress(inflater.stream, packed.data(), packed.size(), out), 0);
  EXPECT_EQ(out, Plain(7000));
}

// A zeroed z_stream has no internal state, so zlib refuses to reset it and both functions return 1
// before any data is processed.
TEST(Compression, StreamNotInitialisedFailsTheReset) {
  z_stream stream{};
  std::vector<uint8_t> out;
  const uint8_t byte = 0;
  EXPECT_EQ(utility::Decompress(stream, &byte, 1, out), 1);
  EXPECT_EQ(utility::Compress(stream, &byte, 1, out), 1);
}

}  // namespace
