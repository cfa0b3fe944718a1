// Frames written by the library checked byte by byte with the store reader, frames laid out by
// the store builder read back by the library, the space limit, and damaged record areas.
#include "librecorder/data_chunk.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <numeric>

#include "librecorder/file.h"
#include "librecorder/private_key.h"
#include "librecorder/result_codes.h"
#include "librecorder/memory_store.h"
#include "utility/crypto.h"

namespace librecorder {
namespace {

using store_builder::StoreBuilder;

// Chunk size in bytes, 64 pages of 4096. Record offsets count from the start of a chunk, so C is
// also the end of the highest block, where the first frame's block must end.
constexpr uint64_t C = 262144;
constexpr uint64_t kId = 0x77;
constexpr uint64_t kChunk = 3;
const uint8_t kAesKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// Repeatable test payload. The step of 7 is odd, so the pattern repeats after 256 bytes and not
// sooner, and two different seeds differ at every index. A frame read from the wrong place or with
// the wrong seed therefore doesn't compare equal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// The public half of a key, as a verifier elsewhere would hold it.
std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> PublicKey(const utility::PrivateKey& key) {
  const std::string pem = key.ToPem();
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> full(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  // With a null pointer, i2d_PUBKEY allocates the buffer itself, which is why it is released with
  // OPENSSL_free below. Going through the public encoding leaves the private part behind.
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(full.get(), &der);
  // d2i_PUBKEY moves the pointer it is given past the bytes it read. The copy keeps der at the
  // start of the allocation for the free.
  const unsigned char* p = der;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pub(d2i_PUBKEY(nullptr, &p, length), EVP_PKEY_free);
  OPENSSL_free(der);
  return pub;
}

store_builder::Frame Plain(uint64_t time, std::vector<uint8_t> payload) {
  store_builder::Frame f;
  f.time = time;
  f.payload = std::move(payload);
  return f;
}

// True only when both calls return exactly 1. OpenSSL reports a mismatch as 0 and some errors as
// negative values, so a plain truth test would take an error for success.
bool Verify(EVP_PKEY* pub, const std::vector<uint8_t>& data, const uint8_t* signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, pub) == 1 &&
         EVP_DigestVerify(context.get(), signature, kSignatureSize, data.data(), data.size()) == 1;
}

// Fixture for a store held in memory. The signing key is shared by the whole suite and generated
// before its first test, while the file system, the store data and the File are new for each test.
class DataChunkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(key_.Generate(), 0); }

  // Puts the builder's store at the path and opens it with a new File, so a test can call this
  // once per case in a loop. The previous File is destroyed here, and a DataChunk holds a raw
  // pointer to it, so chunks are declared inside the loop body and end before the next call.
  void Open(const StoreBuilder& builder) {
    data_ = librecorder_test::PutStore(fs_, "/s/store", builder);
    file_ = std::make_unique<File>(0, fs_);
    ASSERT_EQ(file_->Init("/s/store", 0, C, kId).code, 0);
  }
  // Reads the stored bytes without going through the library. Frames still waiting in a writer's
  // buffer don't show up here, hence the Flush before each look at newly written frames.
  store_builder::StoreReader Disk() const { return librecorder_test::ReadStore(*data_); }

  static utility::PrivateKey key_;
  platform::MemoryFileSystem fs_;
  std::shared_ptr<platform::MemoryFileData> data_;
  std::unique_ptr<File> file_;
};

utility::PrivateKey DataChunkTest::key_;

TEST_F(DataChunkTest, EveryFlagCombinationRoundTrips) {
  for (int combo = 0; combo < 8; ++combo) {
    SCOPED_TRACE(combo);
    // Bit 0 selects the CRC, bit 1 the signature and bit 2 encryption: combo 5 has a CRC and
    // encryption but no signature.
    const bool crc_on = combo & 1, sign = combo & 2, encrypt = combo & 4;
    Open(StoreBuilder(C, 8, kId));
    // The 0 tells the chunk that it holds no frames, so it need not scan the records to find out.
    DataChunk chunk({file_.get(), kChunk}, 0);
    ASSERT_EQ(chunk.OpenWriter(), 0);
    // In and out: it starts undetermined, and after each write holds the offset of the lowest
    // block, below which the next one goes. It has to be carried unchanged from one WriteFrame to
    // the next.
    uint64_t position = kUndetermined;
    std::vector<uint8_t> scratch;
    const auto a = Bytes(100, 1), b = Bytes(333, 2), c = Bytes(4100, 3);
    // An empty optional writes the frame without a CRC. A value switches the CRC on, starting from
    // 0.
    std::optional<uint16_t> crc;
    if (crc_on) crc = 0;
    // One, two and three parts: the signature covers the last part, the CRC all of them.
    const FrameParts parts[] = {{{{a.data(), a.size()}, {}, {}}},
                                {{{a.data(), a.size()}, {b.data(), b.size()}, {}}},
                                {{{a.data(), a.size()}, {b.data(), b.size()}, {c.data(), c.size()}}}};
    const std::vector<uint8_t> lasts[] = {a, b, c};
    // Each payload extends the one before: 100, 433 and 4533 bytes.
    std::vector<std::vector<uint8_t>> plains = {a, a, a};
    plains[1].insert(plains[1].end(), b.begin(), b.end());
    plains[2] = plains[1];
    plains[2].insert(plains[2].end(), c.begin(), c.end());
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(chunk.WriteFrame(f == 1, crc, sign ? &key_ : nullptr, encrypt, kAesKey, 1000 + f, parts[f], scratch,
                                 position),
                0);
    }
    ASSERT_EQ(chunk.Flush(), 0);
    chunk.ReleaseWriter();

    const auto disk = Disk();
    const auto pub = PublicKey(key_);
    uint64_t above = C;
    for (int f = 0; f < 3; ++f) {
      const auto r = disk.Record(kChunk, f);
      EXPECT_EQ(r.time, 1000u + f);
      // Flag bits on disk: 1 marker, 2 CRC, 4 signature, 8 encrypted. Frame 1 of combo 7 has them
      // all, 15.
      EXPECT_EQ(r.flags, (f == 1 ? 1u : 0u) | (crc_on ? 2u : 0u) | (sign ? 4u : 0u) | (encrypt ? 8u : 0u));
      // The record holds the stored size, padding included but not the IV: 100 becomes 112, 433
      // becomes 448 and 4533 becomes 4544. A multiple of 16 would grow by a full 16.
      const uint64_t expected_size = encrypt ? plains[f].size() + 16 - plains[f].size() % 16 : plains[f].size();
      ASSERT_EQ(r.size, expected_size);
      // A block is the payload, then the CRC, the signature and the IV, each present only with its
      // flag. Frame 0 of combo 7 takes 112 + 2 + 256 + 16 = 386 bytes and so starts at 262144 -
      // 386 = 261758.
      const uint64_t block = r.size + (crc_on ? 2 : 0) + (sign ? 256 : 0) + (encrypt ? 16 : 0);
      EXPECT_EQ(r.offset + block, above) << "blocks are packed downwards";
      above = r.offset;
      auto payload = disk.ChunkBytes(kChunk, r.offset, r.size);
      // Taken from the stored size, before payload is replaced by the shorter plain text. The CRC
      // and signature follow the cipher text, so the plain length would point into its padding.
      uint64_t at = r.offset + r.size;
      if (encrypt) {
        const auto iv = disk.ChunkBytes(kChunk, r.offset + block - 16, 16);
        std::vector<uint8_t> plain;
        ASSERT_EQ(utility::Decrypt(kAesKey, iv.data(), payload.data(), r.size, plain), 0);
        payload = plain;
      }
      EXPECT_EQ(payload, plains[f]);
      if (crc_on) {
        const auto bytes = disk.ChunkBytes(kChunk, at, 2);
        // Stored low byte first, and computed over the plain text even when the frame is
        // encrypted. The signature below is likewise checked against plain bytes.
        EXPECT_EQ(bytes[0] | (bytes[1] << 8), store_builder::Crc16Xmodem(plains[f].data(), plains[f].size()));
        at += 2;
      }
      if (sign) {
        const auto signature = disk.ChunkBytes(kChunk, at, 256);
        EXPECT_TRUE(Verify(pub.get(), lasts[f], signature.data()));
      }
    }
    EXPECT_EQ(disk.Record(kChunk, 3), store_builder::RecordValue{}) << "a zero record ends the list";

    // Read back through a fresh handle that has to learn the count.
    DataChunk again({file_.get(), kChunk});
    ASSERT_EQ(again.OpenReader(), 0);
    EXPECT_EQ(again.GetFrameCount().count, 3u);
    for (uint64_t f = 0; f < 3; ++f) {
      FrameCursor cursor;
      cursor.frame_index = f;
      const FrameResult r = again.ReadFrame(kAesKey, cursor);
      ASSERT_EQ(r.code, 0);
      EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), plains[f]);
      EXPECT_EQ(r.view.crc_present, crc_on);
      // VerifyCrc is false for a frame without a CRC, so false alone doesn't mean damage: look at
      // crc_present first.
      EXPECT_EQ(r.view.VerifyCrc(), crc_on);
      EXPECT_EQ(r.view.signature != nullptr, sign);
      EXPECT_EQ(r.view.marker, f == 1);
    }
    again.ReleaseReader();
  }
}

TEST_F(DataChunkTest, ReadsFramesLaidOutByTheBuilder) {
  const auto plain = Bytes(100, 9);
  std::vector<uint8_t> cipher;
  const uint8_t iv[16] = {7, 7, 7};
  ASSERT_EQ(utility::Encrypt(kAesKey, iv, plain.data(), 100, nullptr, 0, nullptr, 0, cipher), 0);
  ASSERT_EQ(cipher.size(), 112u);
  StoreBuilder b(C, 8, kId);
  store_builder::Frame plain_frame{10, plain, true, true, std::nullopt, std::nullopt};
  // The builder stores the bytes it is given, so the payload is already cipher text and comes with
  // its own IV. The signature is filler, and reading still succeeds: ReadFrame hands a signature
  // on without verifying it.
  store_builder::Frame secret{20, cipher, false, false, std::vector<uint8_t>(256, 0xAB),
                              std::vector<uint8_t>(iv, iv + 16)};
  b.SetDataChunk(kChunk, 5, {plain_frame, secret});
  Open(b);
  // No OpenReader here: ReadFrame must also work on a chunk without a buffer, fetching the record
  // and payload itself.
  DataChunk chunk({file_.get(), kChunk});
  FrameCursor cursor;
  FrameResult r = chunk.ReadFrame(kAesKey, cursor);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.view.VerifyCrc());
  EXPECT_TRUE(r.view.marker);
  EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), plain);
  cursor.frame_index = 1;
  r = chunk.ReadFrame(kAesKey, cursor);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.view.time, 20u);
  EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), plain);
  ASSERT_NE(r.view.signature, nullptr) << "kept although the chunk had no buffer";
  EXPECT_EQ(std::vector<uint8_t>(r.view.signature, r.view.signature + 256), std::vector<uint8_t>(256, 0xAB));
  const uint8_t wrong[32] = {};
  EXPECT_EQ(chunk.ReadFrame(wrong, cursor).code, kFrameDecrypt);

  // Frames are at 10 and 20. FirstFrameFrom takes the first at or after the time, LastFrameUpTo
  // the last at or before it, and both return an unset position when there is none. FindFrame(15)
  // gives the frame under way at 15, index 0. kUndetermined as the upper time means no limit.
  EXPECT_EQ(chunk.FirstFrameFrom(11).position.time, 20u);
  EXPECT_FALSE(chunk.FirstFrameFrom(21).position.IsSet());
  EXPECT_EQ(chunk.LastFrameUpTo(19).position.time, 10u);
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 20u);
  EXPECT_FALSE(chunk.LastFrameUpTo(9).position.IsSet());
  EXPECT_EQ(chunk.FindFrame(15).index, 0u);
  EXPECT_EQ(chunk.FindFrame(20).index, 1u);
  EXPECT_EQ(chunk.FindFrame(kUndetermined).index, 1u);
}

TEST_F(DataChunkTest, SpaceLimitIsExactForEveryFlagCombination) {
  for (int combo = 0; combo < 8; ++combo) {
    const bool crc_on = combo & 1, sign = combo & 2, encrypt = combo & 4;
    // Room for the stored payload of an empty chunk's first frame: p - 24 * 0 - 56 bytes of block.
    const uint64_t room = C - 56 - (crc_on ? 2 : 0) - (sign ? 256 : 0);
    // The largest payload whose cipher text and IV still fit.
    const uint64_t encrypted_last = (room - 16) / 16 * 16 - 1;
    // The first three sizes lie around the encrypted limit and the last three around the plain
    // one. Those between catch a check that counts the IV but forgets the padding.
    for (uint64_t n : {encrypted_last - 16, encrypted_last, encrypted_last + 1, room - 17, room - 16, room - 15,
                       room - 1, room, room + 1}) {
      SCOPED_TRACE(testing::Message() << combo << " " << n);
      Open(StoreBuilder(C, 8, kId));
      DataChunk chunk({file_.get(), kChunk}, 0);
      ASSERT_EQ(chunk.OpenWriter(), 0);
      uint64_t position = kUndetermined;
      const bool fits = chunk.CanFit(crc_on, sign, encrypt, n, 0, 0, position);
      // Encrypted, the block holds the AES-256-CBC cipher text (PKCS#7 padding: the payload
      // rounded up to the next whole 16 bytes, a full 16 when it is a multiple) and its 16-byte IV.
      const uint64_t stored = encrypt ? (n / 16 + 1) * 16 + 16 : n;
      EXPECT_EQ(fits, stored <= room);
      const auto payload = Bytes(n, 1);
      std::optional<uint16_t> crc;
      if (crc_on) crc = 0;
      std::vector<uint8_t> scratch;
      const int code = chunk.WriteFrame(false, crc, sign ? &key_ : nullptr, encrypt, kAesKey, 1,
                                        {{{payload.data(), n}, {}, {}}}, scratch, position);
      EXPECT_EQ(code, fits ? 0 : kFrameNoRoom) << "CanFit and WriteFrame agree";
      EXPECT_EQ(chunk.GetFrameCount().count, fits ? 1u : 0u);
      // By now position is no longer undetermined but C, the top of an empty chunk, and the
      // refused frame has not moved it down.
      if (!fits) {
        EXPECT_EQ(position, C) << "nothing changed";
      }
    }
  }
}

TEST_F(DataChunkTest, SecondFrameFitsExactlyBelowTheFirst) {
  Open(StoreBuilder(C, 8, kId));
  DataChunk chunk({file_.get(), kChunk}, 0);
  ASSERT_EQ(chunk.OpenWriter(), 0);
  uint64_t position = kUndetermined;
  std::optional<uint16_t> crc;
  std::vector<uint8_t> scratch;
  const auto first = Bytes(1000, 1);
  ASSERT_EQ(chunk.WriteFrame(false, crc, nullptr, false, nullptr, 1, {{{first.data(), 1000}, {}, {}}}, scratch, position), 0);
  EXPECT_EQ(position, C - 1000);
  // The 24 bytes are the first frame's record. With position at 261144 this leaves 261064 bytes,
  // and a block of that size starts at 80.
  const uint64_t room = position - 24 - 56;
  const auto big = Bytes(room + 1, 2);
  EXPECT_FALSE(chunk.CanFit(false, false, false, room + 1, 0, 0, position));
  // The refusal must leave position and the count as they were, or the exact fit tried next would
  // fail or land elsewhere.
  EXPECT_EQ(chunk.WriteFrame(false, crc, nullptr, false, nullptr, 2, {{{big.data(), room + 1}, {}, {}}}, scratch, position),
            kFrameNoRoom);
  EXPECT_TRUE(chunk.CanFit(false, false, false, room, 0, 0, position));
  EXPECT_EQ(chunk.WriteFrame(false, crc, nullptr, false, nullptr, 2, {{{big.data(), room}, {}, {}}}, scratch, position), 0);
  EXPECT_EQ(position, 80u);
  ASSERT_EQ(chunk.Flush(), 0);
  const auto disk = Disk();
  EXPECT_EQ(disk.Record(kChunk, 1).offset, 80u);
  // Record 2 takes bytes 48 to 71, below the payload at 80. Even a full chunk keeps this zero
  // record, without which a scan would read payload bytes as a record.
  EXPECT_EQ(disk.Record(kChunk, 2), store_builder::RecordValue{});
}

TEST_F(DataChunkTest, FlushWritesPayloadPagesBeforeTheRecordPage) {
  StoreBuilder b(C, 8, kId);
  std::vector<store_builder::Frame> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(Plain(100 + i, Bytes(5000, uint8_t(i))));
  b.SetDataChunk(kChunk, 5, frames);
  Open(b);
  DataChunk chunk({file_.get(), kChunk}, 10);
  ASSERT_EQ(chunk.OpenWriter(), 0);
  // The chunk already has ten frames, so the writer must find the free end from the last record:
  // 262144 - 50000 = 212144. The new blocks then start at 209144 and 206144.
  uint64_t position = kUndetermined;
  std::optional<uint16_t> crc;
  std::vector<uint8_t> scratch;
  const auto payload = Bytes(3000, 0x5A);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(chunk.WriteFrame(false, crc, nullptr, false, nullptr, 200 + i, {{{payload.data(), 3000}, {}, {}}}, scratch,
                               position),
              0);
  }
  // Forget earlier writes, so that the log holds those of Flush alone.
  data_->writes.clear();
  ASSERT_EQ(chunk.Flush(), 0);
  const uint64_t base = 4096 + kChunk * C;
  // The new payloads touch two neighbouring pages, which go out as one write. The record page
  // comes last, so if writing stops in between, the list on disk still ends after the old frames
  // and no record points at a payload that was never written.
  ASSERT_EQ(data_->writes.size(), 2u);
  EXPECT_GT(data_->writes[0].offset, base) << "payload first";
  EXPECT_EQ(data_->writes[1].offset, base) << "then the page holding records 9 to 11";
  EXPECT_EQ(data_->writes[1].size, 4096u);
  const auto disk = Disk();
  // The page from 208896 holds both the new frame 10 and the start of the old frame 9, so
  // rewriting it must keep the old bytes.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(disk.ChunkBytes(kChunk, disk.Record(kChunk, i).offset, 5000), Bytes(5000, uint8_t(i)));
  EXPECT_EQ(disk.Record(kChunk, 11).time, 201u);
  EXPECT_EQ(disk.ChunkBytes(kChunk, disk.Record(kChunk, 11).offset, 3000), payload);
  EXPECT_EQ(disk.Record(kChunk, 12), store_builder::RecordValue{});

  // Takes effect on disk at once: the record reads as zero below without another Flush.
  EXPECT_EQ(chunk.DropLastFrame(), 0);
  EXPECT_EQ(chunk.GetFrameCount().count, 11u);
  EXPECT_EQ(Disk().Record(kChunk, 11), store_builder::RecordValue{});
  chunk.ReleaseWriter();
}

TEST_F(DataChunkTest, StepsAcrossTheEnds) {
  StoreBuilder b(C, 8, kId);
  b.SetDataChunk(kChunk, 5, {Plain(10, Bytes(10, 1)), Plain(20, Bytes(10, 2)), Plain(30, Bytes(10, 3))});
  Open(b);
  DataChunk chunk({file_.get(), kChunk});
  ASSERT_EQ(chunk.OpenReader(), 0);
  FrameCursor cursor;
  cursor.frame_index = 1;
  cursor.frame_number = 100;
  int64_t step = 0;
  EXPECT_EQ(chunk.Step(nullptr, cursor, step).view.time, 20u) << "step 0 rereads";
  // Step moves as far as it can and leaves the rest in step, for a caller to continue in a
  // neighbouring chunk. From index 1, one of three moves is possible, so 2 remain. From index 2,
  // -4 makes two moves and leaves -2. The frame number follows the moves actually made, and the
  // view's size carries the end marker.
  step = 3;
  EXPECT_EQ(chunk.Step(nullptr, cursor, step).view.size, kViewAfterLast);
  EXPECT_EQ(cursor.frame_index, 2u);
  EXPECT_EQ(cursor.frame_number, 101u);
  EXPECT_EQ(step, 2);
  step = -4;
  EXPECT_EQ(chunk.Step(nullptr, cursor, step).view.size, kViewBeforeFirst);
  EXPECT_EQ(cursor.frame_index, 0u);
  EXPECT_EQ(cursor.frame_number, 99u);
  EXPECT_EQ(step, -2);
  step = 1;
  EXPECT_EQ(chunk.Step(nullptr, cursor, step).view.time, 20u);
  chunk.ReleaseReader();
  // Unlike ReadFrame, Step needs an open buffer and refuses without one.
  EXPECT_EQ(chunk.Step(nullptr, cursor, step).code, kStepNoBuffer);
}

// Damaged record areas. Scanned, the records end at the first one out of order: those before it
// are read as they were. Read with a trusted count, a damaged record is refused with its code and
// nothing is read past the chunk.
struct Damage {
  const char* name;
  uint64_t record;     // which record field to patch
  uint64_t field;      // 0 offset, 4 size, 8 time, 16 flags
  uint64_t value;
  bool count_known;    // read with the count given (records trusted) instead of scanned
  int code;            // with the count known
  uint64_t count = 0;  // scanned: the records kept
};

TEST_F(DataChunkTest, DamagedRecordAreas) {
  // The undamaged blocks start at 257144, 252144 and 247144. Size 6000 in record 1 ends at 258144,
  // inside block 0. Size 0xFFFFFF00 would wrap to 251888 in 32 bits and look harmless, so the sum
  // needs more bits. Flags 4 and 8 add 256 + 16 bytes to frame 0, which then ends at 262416, past
  // the chunk.
  const Damage cases[] = {
      {"payload overlaps the previous block", 1, 4, 6000, false, 0, 1},
      {"offset and size wrap in 32 bits", 1, 4, 0xFFFFFF00, false, 0, 1},
      {"offset past the chunk", 0, 0, C + 4096, false, 0, 0},
      {"offset all ones", 0, 0, 0xFFFFFFFF, false, 0, 0},
      {"payload inside the record area", 2, 0, 24, false, 0, 2},
      {"time goes back", 2, 8, 5, false, 0, 2},
      {"flags make the block run past the chunk", 0, 16, 4 | 8, false, 0, 0},
      {"trusted count, offset past the chunk", 1, 0, 0xFFFFFFF0, true, kReadBeyondPages},
      {"trusted count, size past the chunk", 1, 4, 0x7FFFFFFF, true, kReadBeyondPages},
      {"trusted count, payload over the records", 1, 0, 16, true, kReadPayloadBeyond},
  };
  const uint64_t times[] = {10, 20, 30};
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    StoreBuilder b(C, 8, kId);
    b.SetDataChunk(kChunk, 5, {Plain(10, Bytes(5000, 1)), Plain(20, Bytes(5000, 2)), Plain(30, Bytes(5000, 3))});
    b.SetDataChunk(kChunk + 1, 6, {Plain(10, Bytes(100, 4))});  // a chunk whose record confirms the chunk size
    const uint64_t at = b.ChunkOffset(kChunk) + 24 * d.record + d.field;
    // Offset and size are 4 bytes each, so a wider write to one would also overwrite its
    // neighbour.
    if (d.field == 0 || d.field == 4) {
      b.PutU32(at, static_cast<uint32_t>(d.value));
    } else {
      b.PutU64(at, d.value);
    }
    Open(b);
    DataChunk chunk({file_.get(), kChunk}, d.count_known ? 3 : kUndetermined);
    if (!d.count_known) {
      const CountResult count = chunk.GetFrameCount();
      // Damage found by a scan is not an error: the code stays 0 and the count is cut short.
      // EndsAtBadRecord is what tells this from a list that ends normally.
      EXPECT_EQ(count.code, 0);
      EXPECT_EQ(count.count, d.count);
      EXPECT_TRUE(chunk.EndsAtBadRecord());
      ASSERT_EQ(chunk.OpenReader(), 0);
      FrameCursor cursor;
      for (uint64_t i = 0; i < d.count; ++i) {
        cursor.frame_index = i;
        const FrameResult r = chunk.ReadFrame(nullptr, cursor);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.view.time, times[i]);
        EXPECT_EQ(std::vector<uint8_t>(r.view.data, r.view.data + r.view.size), Bytes(5000, static_cast<uint8_t>(i + 1)));
      }
      chunk.ReleaseReader();
      continue;
    }
    // Opening succeeds in spite of the damage, because with a given count the record is checked
    // when its frame is read.
    ASSERT_EQ(chunk.OpenReader(), 0);
    FrameCursor cursor;
    cursor.frame_index = d.record;
    EXPECT_EQ(chunk.ReadFrame(nullptr, cursor).code, d.code);
    chunk.ReleaseReader();
  }
  StoreBuilder clean(C, 8, kId);
  clean.SetDataChunk(kChunk, 5, {Plain(10, Bytes(5000, 1))});
  Open(clean);
  DataChunk chunk({file_.get(), kChunk});
  EXPECT_EQ(chunk.GetFrameCount().count, 1u);
  EXPECT_FALSE(chunk.EndsAtBadRecord()) << "a zero record ends the list cleanly";
}

// Opening a track asks an unopened chunk for its first and newest frame several times: the
// records are read once, and what a writer adds or drops later is never hidden by that.
TEST_F(DataChunkTest, EdgeTimesAreReadOnceAndFollowEveryChange) {
  StoreBuilder builder(C, 8, kId);
  builder.SetDataChunk(kChunk, 1, {Plain(10, Bytes(100, 1)), Plain(20, Bytes(100, 2)), Plain(30, Bytes(100, 3))});
  Open(builder);
  DataChunk chunk({file_.get(), kChunk});
  EXPECT_EQ(chunk.FirstFrameFrom(0).position.time, 10u);
  // Taken after the first query, which must have learnt both ends: the two edge queries that
  // follow may not read a single byte.
  const uint64_t read = file_->GetBytesRead();
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 30u);
  EXPECT_EQ(chunk.FirstFrameFrom(0).position.time, 10u);
  EXPECT_EQ(file_->GetBytesRead(), read);
  EXPECT_EQ(chunk.FirstFrameFrom(15).position.time, 20u) << "other times still search the records";
  EXPECT_EQ(chunk.LastFrameUpTo(25).position.time, 20u);

  ASSERT_EQ(chunk.OpenWriter(), 0);
  uint64_t position = kUndetermined;
  std::optional<uint16_t> crc;
  std::vector<uint8_t> scratch;
  const auto payload = Bytes(100, 4);
  ASSERT_EQ(chunk.WriteFrame(false, crc, nullptr, false, nullptr, 40, {{{payload.data(), 100}, {}, {}}}, scratch, position), 0);
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 40u) << "an open buffer answers";
  ASSERT_EQ(chunk.Flush(), 0);
  chunk.ReleaseWriter();
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 40u);
  // No writer is open any more, so the drop works on the file directly and must also replace the
  // remembered newest time, 40, with 30.
  ASSERT_EQ(chunk.DropLastFrame(), 0);
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 30u);
  EXPECT_EQ(chunk.FirstFrameFrom(0).position.time, 10u);

  // Learnt before a failure, they still answer; a chunk that never loaded answers nothing.
  data_->fault = [](platform::MemoryFileData::Op op, uint64_t, uint64_t) { return op == platform::MemoryFileData::Op::kRead; };
  EXPECT_EQ(chunk.LastFrameUpTo(kUndetermined).position.time, 30u);
  DataChunk unread({file_.get(), kChunk});
  EXPECT_EQ(unread.FirstFrameFrom(0).code, kLoadScanRead);
  EXPECT_EQ(unread.LastFrameUpTo(kUndetermined).code, kLoadScanRead);
}

TEST_F(DataChunkTest, EmptyChunkAndReadFailures) {
  Open(StoreBuilder(C, 8, kId));
  DataChunk chunk({file_.get(), kChunk});
  EXPECT_EQ(chunk.GetFrameCount().count, 0u) << "a first record with offset 0 means no frames";
  // From here every read fails, which separates the two ways of loading: a scan for the count and
  // a load with the count given report different codes.
  data_->fault = [](platform::MemoryFileData::Op op, uint64_t, uint64_t) { return op == platform::MemoryFileData::Op::kRead; };
  DataChunk unread({file_.get(), kChunk});
  EXPECT_EQ(unread.OpenReader(), kLoadScanRead);
  DataChunk known({file_.get(), kChunk}, 4);
  EXPECT_EQ(known.OpenReader(), kLoadKnownRead);
  FrameCursor cursor;
  // The failed open left no buffer, so ReadFrame goes to the file itself and reports its own code.
  EXPECT_EQ(known.ReadFrame(nullptr, cursor).code, kReadTemporary);
}

}  // namespace
}  // namespace librecorder
