#pragma once
// A track's handle on one data chunk: frame records from the chunk start, frame blocks from
// the chunk end. The bytes live in a DataChunkBuffer while the chunk has readers or writers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "librecorder/chunk_ref.h"
#include "librecorder/data_chunk_buffer.h"
#include "librecorder/frame_cursor.h"
#include "librecorder/frame_record.h"

namespace utility {
class PrivateKey;
}

namespace librecorder {

struct PositionResult {
  int code = 0;
  ChunkPosition position;  // not set when no frame qualifies
};

struct CountResult {
  int code = 0;
  uint64_t count = 0;
};

struct TimesResult {
  int code = 0;
  std::vector<uint64_t> times;  // every frame's time, oldest first
};

struct IndexResult {
  int code = 0;
  uint64_t index = kUndetermined;
};

// Up to three payload parts written as one frame; a part with a null pointer is absent.
using FrameParts = std::array<ByteSource, 3>;

class DataChunk {
 public:
  explicit DataChunk(ChunkRef where, uint64_t count = kUndetermined) : where_(where), count_(count) {}
  DataChunk(DataChunk&&) noexcept = default;
  DataChunk& operator=(DataChunk&&) noexcept = default;

  const ChunkRef& GetWhere() const { return where_; }
  uint64_t GetKnownCount() const { return count_; }
  // Whether the records, when scanned, ended at one out of order: damage, not a clean end.
  bool EndsAtBadRecord() const { return bad_end_; }

  // With `spare`, a buffer released before is loaded instead of a new one when the chunk has
  // none yet (a reader's spare is left alone when the chunk has a buffer, and gets the buffer
  // back when the load fails). A count not known yet is learnt from the records loaded.
  int OpenReader(std::unique_ptr<DataChunkBuffer>* spare = nullptr);
  int OpenWriter(std::unique_ptr<DataChunkBuffer> spare = nullptr);
  // The buffer when this was its last user, for another chunk's reader; else null.
  std::unique_ptr<DataChunkBuffer> ReleaseReader();
  // The buffer when this was its last user, for the next chunk's OpenWriter; else null.
  std::unique_ptr<DataChunkBuffer> ReleaseWriter();
  CountResult GetFrameCount();
  uint32_t GetUseCount() const { return buffer_ ? buffer_->readers + buffer_->writers : 0; }
  uint32_t GetWriterCount() const { return buffer_ ? buffer_->writers : 0; }

  PositionResult FirstFrameFrom(uint64_t t);
  // With t all ones, the newest frame.
  PositionResult LastFrameUpTo(uint64_t t);
  IndexResult FindFrame(uint64_t t);
  // The times of all frames, read from the records (through a temporary buffer when none is
  // loaded); what rebuilding an index from the chunk itself needs.
  TimesResult GetFrameTimes();

  // The frame at the cursor's index. Without a buffer the frame is read through a temporary
  // one and copied into the cursor's vector, so that the view never outlives its bytes.
  FrameResult ReadFrame(const uint8_t* key, FrameCursor& cursor);
  // Moves the cursor by `step` and reads there; on leaving the chunk the view's status is
  // -2 or -3, the cursor stands on the last or first frame and `step` keeps the remainder.
  FrameResult Step(const uint8_t* key, FrameCursor& cursor, int64_t& step);

  bool CanFit(bool crc, bool signature, bool encrypt, uint64_t a, uint64_t b, uint64_t c, uint64_t& position);
  int WriteFrame(bool marker, std::optional<uint16_t>& crc, const utility::PrivateKey* key, bool encrypt,
                 const uint8_t* aes_key, uint64_t time, const FrameParts& parts, std::vector<uint8_t>& ciphertext,
                 uint64_t& position);
  int WriteBytes(uint64_t offset, const ByteSource* sources, int source_count);
  int Flush();
  int DropLastFrame();

 private:
  int Open(bool writer, std::unique_ptr<DataChunkBuffer>& spare);
  std::unique_ptr<DataChunkBuffer> Release(bool writer);
  // The loaded buffer, or a temporary one in `temporary`; its code on failure.
  int Records(std::unique_ptr<DataChunkBuffer>& temporary, DataChunkBuffer*& records);
  bool EdgesKnown() const;
  int ResolvePosition(uint64_t& position) const;

  ChunkRef where_;
  std::unique_ptr<DataChunkBuffer> buffer_;
  uint64_t count_;
  bool bad_end_ = false;
  // The first and newest frame times learnt through a temporary buffer, while no buffer is
  // open: opening a track asks for them several times, and each ask would read the records
  // again. Every Open forgets them, since only an open buffer can change the records.
  bool edges_known_ = false;
  uint64_t first_time_ = 0;
  uint64_t last_time_ = 0;
};

}  // namespace librecorder
