/*
 * Reads, writes and steps through the frames of one chunk, using a buffer its readers and writers
 * share. Queries go through Records, which lends the open buffer or loads a temporary one; Step
 * and WriteFrame need an open buffer. To write, call OpenWriter, then WriteFrame with the position
 * handed from call to call, then Flush before ReleaseWriter, since releasing writes nothing to the
 * store. count_ ties these together: a load fills it in when unknown, and it grows only once a
 * frame's bytes and record are in the buffer.
 */
#include "librecorder/data_chunk.h"

#include <openssl/rand.h>

#include "librecorder/crc16.h"
#include "librecorder/file.h"
#include "librecorder/private_key.h"
#include "librecorder/result_codes.h"
#include "utility/crypto.h"

namespace librecorder {

namespace {

// The space a frame needs below the write position besides its block: its record and the
// zero record after it, with room to spare.
constexpr int64_t kRecordReserve = 56;

// Padding always adds 1 to kAesBlock bytes, so with 16-byte blocks 20 becomes 32 and 32 becomes
// 48.
uint64_t CipherLength(uint64_t n) { return n + kAesBlock - n % kAesBlock; }

bool Present(const ByteSource& s) { return s.data != nullptr; }

// How many of the first `count` records (in time order) have a time below t, or at most t
// with `through`.
uint64_t CountBefore(const DataChunkBuffer& records, uint64_t count, uint64_t t, bool through) {
  // Records below lo pass the test and those from hi on fail it. For times 10, 20, 20, 30 and t =
  // 20 the result is 1, or 3 with `through`.
  uint64_t lo = 0;
  uint64_t hi = count;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    const uint64_t time = records.Record(mid).time;
    if (time < t || (through && time == t)) lo = mid + 1; else hi = mid;
  }
  return lo;
}

}  // namespace

int DataChunk::Open(bool writer, std::unique_ptr<DataChunkBuffer>& spare) {
  edges_known_ = false;
  if (!buffer_) {
    auto buffer = spare ? std::move(spare) : std::make_unique<DataChunkBuffer>();
    // Load takes count_ by reference, so an unknown count is known once this succeeds.
    if (const int code = buffer->Load(where_, count_, true); code != 0) {
      spare = std::move(buffer);
      return code;
    }
    bad_end_ = bad_end_ || buffer->EndedAtBadRecord();
    buffer_ = std::move(buffer);
  }
  ++(writer ? buffer_->writers : buffer_->readers);
  return 0;
}

std::unique_ptr<DataChunkBuffer> DataChunk::Release(bool writer) {
  if (!buffer_) return nullptr;
  uint32_t& n = writer ? buffer_->writers : buffer_->readers;
  if (n > 0) --n;
  // Only the last user gets the buffer, and count_ stays known after it is gone. Frames not
  // flushed by then leave with the buffer.
  if (buffer_->writers + buffer_->readers == 0) return std::move(buffer_);
  return nullptr;
}

int DataChunk::OpenReader(std::unique_ptr<DataChunkBuffer>* spare) {
  std::unique_ptr<DataChunkBuffer> none;
  return Open(false, spare != nullptr ? *spare : none);
}
// The spare is taken by value, so unlike a reader's it is freed when the load fails.
int DataChunk::OpenWriter(std::unique_ptr<DataChunkBuffer> spare) { return Open(true, spare); }
std::unique_ptr<DataChunkBuffer> DataChunk::ReleaseReader() { return Release(false); }
std::unique_ptr<DataChunkBuffer> DataChunk::ReleaseWriter() { return Release(true); }

int DataChunk::Records(std::unique_ptr<DataChunkBuffer>& temporary, DataChunkBuffer*& records) {
  if (buffer_ && count_ != kUndetermined) {
    records = buffer_.get();
    return 0;
  }
  temporary = std::make_unique<DataChunkBuffer>();
  // This load also fills in an unknown count_, which is why callers read count_ only after Records
  // returns.
  if (const int code = temporary->Load(where_, count_); code != 0) return code;
  bad_end_ = bad_end_ || temporary->EndedAtBadRecord();
  records = temporary.get();
  if (!buffer_ && count_ != kUndetermined) {
    edges_known_ = true;
    // An empty chunk has no record to read; the zeros are placeholders, and users of the edges
    // test count_ first.
    first_time_ = count_ == 0 ? 0 : records->Record(0).time;
    last_time_ = count_ == 0 ? 0 : records->Record(count_ - 1).time;
  }
  return 0;
}

bool DataChunk::EdgesKnown() const { return edges_known_ && !buffer_ && count_ != kUndetermined; }

CountResult DataChunk::GetFrameCount() {
  if (count_ != kUndetermined) return {0, count_};
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (const int code = Records(temporary, records); code != 0) return {code, 0};
  return {0, count_};
}

PositionResult DataChunk::FirstFrameFrom(uint64_t t) {
  // Every time is at least 0, so t = 0 asks for the oldest frame and the remembered edge answers
  // without a read.
  if (t == 0 && EdgesKnown()) return count_ == 0 ? PositionResult{} : PositionResult{0, {where_, first_time_}};
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (const int code = Records(temporary, records); code != 0) return {code, {}};
  const uint64_t lo = CountBefore(*records, count_, t, false);
  // No frame that late is not an error: the code is 0 and the position stays unset.
  if (lo == count_) return {};
  return {0, {where_, records->Record(lo).time}};
}

PositionResult DataChunk::LastFrameUpTo(uint64_t t) {
  if (t == kUndetermined && EdgesKnown()) return count_ == 0 ? PositionResult{} : PositionResult{0, {where_, last_time_}};
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (const int code = Records(temporary, records); code != 0) return {code, {}};
  const uint64_t lo = CountBefore(*records, count_, t, true);
  if (lo == 0) return {};
  return {0, {where_, records->Record(lo - 1).time}};
}

TimesResult DataChunk::GetFrameTimes() {
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (const int code = Records(temporary, records); code != 0) return {code, {}};
  TimesResult result;
  result.times.reserve(count_);
  for (uint64_t i = 0; i < count_; ++i) result.times.push_back(records->Record(i).time);
  return result;
}

IndexResult DataChunk::FindFrame(uint64_t t) {
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (const int code = Records(temporary, records); code != 0) return {code, kUndetermined};
  if (count_ == 0) return {0, kUndetermined};
  if (t == kUndetermined) return {0, count_ - 1};
  // The first frame at or after t, or the one whose successor comes after t.
  const auto qualifies = [&](uint64_t i) {
    return records->Record(i).time >= t || i + 1 == count_ || t < records->Record(i + 1).time;
  };
  // Once a frame qualifies, all later ones do, and the last always does, so the search ends on the
  // first that qualifies. For times 10, 20, 30, t = 15 gives index 0, t = 20 gives 1 and t = 35
  // gives 2.
  uint64_t lo = 0;
  uint64_t hi = count_ - 1;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (qualifies(mid)) hi = mid; else lo = mid + 1;
  }
  return {0, lo};
}

FrameResult DataChunk::ReadFrame(const uint8_t* key, FrameCursor& cursor) {
  if (buffer_ && count_ != kUndetermined) return buffer_->ReadFrame(key, count_, cursor);
  std::unique_ptr<DataChunkBuffer> temporary;
  DataChunkBuffer* records = nullptr;
  if (Records(temporary, records) != 0) return {kReadTemporary, {}};
  FrameResult result = records->ReadFrame(key, count_, cursor);
  if (result.code == 0 && result.view.data != nullptr) {
    // The temporary buffer goes with this call: the frame and its signature move into the
    // cursor's vector (an encrypted frame's plaintext is there already).
    FrameView& view = result.view;
    const uint64_t size = static_cast<uint64_t>(view.size);
    if (view.data != cursor.decrypted.data()) cursor.decrypted.assign(view.data, view.data + size);
    if (view.signature != nullptr) cursor.decrypted.insert(cursor.decrypted.end(), view.signature, view.signature + kSignatureSize);
    // Appending the signature may have moved the vector's storage, so both pointers are set only
    // now. The signature sits right after the payload, and view.size still counts the payload
    // alone.
    view.data = cursor.decrypted.data();
    if (view.signature != nullptr) view.signature = cursor.decrypted.data() + size;
  }
  return result;
}

FrameResult DataChunk::Step(const uint8_t* key, FrameCursor& cursor, int64_t& step) {
  if (!buffer_) return {kStepNoBuffer, {}};
  if (count_ == kUndetermined && GetFrameCount().code != 0) return {kStepCount, {}};
  FrameResult result;
  if (count_ == 0) {
    result.view.size = kViewNoFrames;
    return result;
  }
  const uint64_t index = cursor.frame_index;
  // Adding 1 before negating keeps the lowest int64_t from overflowing. With index 2 and step -5,
  // the cursor goes to frame 0, frame_number drops by 2 and step is left at -3.
  if (step < 0 && static_cast<uint64_t>(-(step + 1)) + 1 > index) {
    cursor.frame_number -= index;
    cursor.frame_index = 0;
    step += static_cast<int64_t>(index);
    result.view.size = kViewBeforeFirst;
    return result;
  }
  // With 10 frames, index 7 and step 5, two moves reach frame 9 and step is left at 3. The index
  // must be below count_, or the subtraction wraps.
  if (step > 0 && static_cast<uint64_t>(step) > count_ - 1 - index) {
    cursor.frame_number += count_ - 1 - index;
    cursor.frame_index = count_ - 1;
    step -= static_cast<int64_t>(count_ - 1 - index);
    result.view.size = kViewAfterLast;
    return result;
  }
  // A negative step wraps when cast, and the unsigned sum wraps back: index 5 with step -2 gives
  // 3.
  cursor.frame_index = index + static_cast<uint64_t>(step);
  cursor.frame_number += static_cast<uint64_t>(step);
  step = 0;
  return buffer_->ReadFrame(key, count_, cursor);
}

// The position is the end of the free space: the next block ends there. Callers must have checked
// buffer_ first.
int DataChunk::ResolvePosition(uint64_t& position) const {
  const uint64_t c = buffer_->GetChunkSize();
  // All ones, in 32 or 64 bits, means the position is to be learnt from the records.
  if (position != kUndetermined && position != 0xFFFFFFFF) return position > c ? kWriteNewestBeyond : 0;
  if (count_ == kUndetermined) return kWriteNoNewest;
  if (count_ == 0) {
    position = c;
    return 0;
  }
  if (count_ >= buffer_->RecordCapacity()) return kWriteNoNewest;
  const FrameRecord newest = buffer_->Record(count_ - 1);
  if (newest.offset > c) return kWriteNewestBeyond;
  // Below the page of the newest payload, which may not be in memory.
  position = newest.offset & ~(kPageSize - 1);
  return 0;
}

bool DataChunk::CanFit(bool crc, bool signature, bool encrypt, uint64_t a, uint64_t b, uint64_t c,
                       uint64_t& position) {
  if (!buffer_ || ResolvePosition(position) != 0) return false;
  const uint64_t limit = buffer_->GetChunkSize();
  // Bounding each part by the chunk size first keeps the sum below from wrapping.
  if (a > limit || b > limit || c > limit) return false;
  uint64_t n = a + b + c;
  if (encrypt) n = CipherLength(n) + kIvSize;
  if (crc) n += kCrcSize;
  if (signature) n += kSignatureSize;
  // Signed, because the records and the reserve may already reach past the position, and an
  // unsigned difference would look like plenty of room. WriteFrame applies the same formula, so
  // the two must change together.
  const int64_t room = static_cast<int64_t>(position) - static_cast<int64_t>(kFrameRecordSize * count_) - kRecordReserve;
  return static_cast<int64_t>(n) <= room;
}

int DataChunk::WriteFrame(bool marker, std::optional<uint16_t>& crc, const utility::PrivateKey* key, bool encrypt,
                          const uint8_t* aes_key, uint64_t time, const FrameParts& parts,
                          std::vector<uint8_t>& ciphertext, uint64_t& position) {
  if (!buffer_) return kWriteNoBuffer;
  if (const int code = ResolvePosition(position); code != 0) return code;
  const uint64_t c = buffer_->GetChunkSize();
  uint64_t plain = 0;
  for (const ByteSource& part : parts) {
    if (Present(part) && part.size > c) return kFrameNoRoom;
    if (Present(part)) plain += part.size;
  }
  // An engaged `crc` asks for a checksum and receives it. It covers the parts in order before
  // encryption, so an encrypted frame has to be checked against its plaintext.
  if (crc) {
    uint16_t value = 0;
    for (const ByteSource& part : parts) {
      if (Present(part)) value = Crc16(value, part.data, part.size);
    }
    *crc = value;
  }
  std::optional<std::array<uint8_t, kSignatureSize>> signature;
  if (key != nullptr) {
    // Only the last part present is signed, not the whole frame; with no part present there is no
    // signature even when a key is given.
    const ByteSource* last = nullptr;
    for (const ByteSource& part : parts) {
      if (Present(part)) last = &part;
    }
    if (last != nullptr) signature = key->Sign(last->data, last->size);
  }
  std::array<uint8_t, kIvSize> iv{};
  ByteSource payload[3] = {parts[0], parts[1], parts[2]};
  int payload_parts = 3;
  uint64_t f = plain;
  if (encrypt) {
    if (aes_key == nullptr || RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) return kWriteEncrypt;
    const auto length = [](const ByteSource& s) { return static_cast<uint32_t>(s.size); };
    if (utility::Encrypt(aes_key, iv.data(), parts[0].data, length(parts[0]), parts[1].data, length(parts[1]),
                         parts[2].data, length(parts[2]), ciphertext) != 0) {
      return kWriteEncrypt;
    }
    payload[0] = {ciphertext.data(), ciphertext.size()};
    payload_parts = 1;
    f = ciphertext.size();
  }
  const uint64_t crc_size = crc ? kCrcSize : 0;
  const uint64_t signature_size = signature ? kSignatureSize : 0;
  const uint64_t iv_size = encrypt ? kIvSize : 0;
  const uint64_t block = f + crc_size + signature_size + iv_size;
  const int64_t room = static_cast<int64_t>(position) - static_cast<int64_t>(kFrameRecordSize * count_) - kRecordReserve;
  if (static_cast<int64_t>(block) > room) return kFrameNoRoom;

  // The block is payload, CRC, signature, IV, ending at the old position; ReadFrame finds the IV
  // from the block's end. With position 65536, 1000 payload bytes and only a 2-byte CRC, h is
  // 64534 and the CRC lies at 65534.
  const uint64_t h = position - block;
  uint8_t crc_bytes[2] = {};
  if (crc) StoreU16(crc_bytes, *crc);
  const ByteSource tail[3] = {{crc_bytes, crc_size},
                              {signature ? signature->data() : nullptr, signature_size},
                              {iv.data(), iv_size}};
  if (!buffer_->WriteBytes(h + f, tail, 3) || !buffer_->WriteBytes(h, payload, payload_parts)) return kBytesNoBuffer;
  uint64_t flags = marker ? kFlagMarker : 0;
  if (crc) flags |= kFlagCrc;
  if (signature) flags |= kFlagSignature;
  if (encrypt) flags |= kFlagEncrypted;
  // The second record stays zero: a scan stops at offset 0, so it ends the list until the next
  // frame overwrites it.
  uint8_t records[2 * kFrameRecordSize] = {};
  FrameRecord{static_cast<uint32_t>(h), static_cast<uint32_t>(f), time, flags}.Serialize(records);
  const ByteSource record{records, sizeof records};
  if (!buffer_->WriteBytes(kFrameRecordSize * count_, &record, 1)) return kBytesNoBuffer;
  // Both move only after all writes succeeded, so a failed call leaves no counted frame behind.
  position = h;
  ++count_;
  return 0;
}

int DataChunk::WriteBytes(uint64_t offset, const ByteSource* sources, int source_count) {
  if (!buffer_ || !buffer_->WriteBytes(offset, sources, source_count)) return kBytesNoBuffer;
  return 0;
}

int DataChunk::Flush() {
  if (!buffer_ || count_ == kUndetermined) return 0;
  // The buffer compares count_ with the count it last flushed and writes nothing when they match,
  // so WriteBytes alone does not cause a write.
  return buffer_->Flush(count_);
}

int DataChunk::DropLastFrame() {
  if (OpenWriter() != 0) return kDropNoRecords;
  int code = 0;
  if (count_ == kUndetermined) {
    code = kDropNoRecords;
  } else if (count_ == 0) {
    code = kDropNoFrames;
  } else {
    // Zeroing the last record makes it the new end of the list; the frame's block is left as it
    // is.
    uint8_t zero[kFrameRecordSize] = {};
    const ByteSource record{zero, sizeof zero};
    if (!buffer_->WriteBytes(kFrameRecordSize * (count_ - 1), &record, 1)) {
      code = kBytesNoBuffer;
    } else {
      // Lowered before the flush, which then sees fewer frames than it last wrote, say 4 after 5,
      // and writes just the page with the new end record.
      --count_;
      if (buffer_->Flush(count_) != 0) code = kDropWrite;
    }
  }
  // Balances the OpenWriter above on success and failure alike.
  ReleaseWriter();
  return code;
}

}  // namespace librecorder
