#pragma once
// One recorded stream of time-stamped frames: its index pages and data chunks gathered from
// every store it is given, ordered by time and repaired where they disagree, and the time
// queries over them. A track's mutex is always taken before a store's.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "librecorder/chunk_ref.h"
#include "librecorder/data_chunk.h"
#include "librecorder/frame_cursor.h"
#include "librecorder/index_page_ref.h"
#include "librecorder/private_key.h"
#include "utility/recursive_mutex.h"

namespace librecorder {

class File;

using ChunkStartedCallback = std::function<void(void* context, uint64_t store_user_value)>;
using DataRemovedCallback = std::function<void(void* context, uint64_t store_user_value,
                                               std::optional<uint64_t> after, std::optional<uint64_t> before)>;
using AesKey = std::array<uint8_t, 32>;

struct TimeRangesResult {
  int code = 0;
  std::vector<TimeRange> ranges;
};

struct ChunkRemoval {
  int code = 0;
  std::optional<ChunkRef> chunk;
};

struct TruncateResult {
  int code = 0;
  uint64_t time = 0;
};

struct NeighbourTimes {
  std::optional<uint64_t> previous_end;
  std::optional<uint64_t> next_start;
};

struct CursorResult {
  int code = 0;
  FrameCursor* cursor = nullptr;  // owned by the track until CloseCursor
};

// Orders chunks by store, then by chunk index.
inline bool ChunkRefLess(const ChunkRef& a, const ChunkRef& b) {
  if (a.file != b.file) return std::less<File*>()(a.file, b.file);
  return a.chunk < b.chunk;
}

class Track {
 public:
  static constexpr uint64_t kNotWriting = 0xFFFFFFFF;

  Track() = default;
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;
  ~Track();

  int Init(uint32_t track_id, bool crc, uint64_t count_limit, uint64_t age_limit, const utility::PrivateKey& key,
           bool encrypt, const AesKey& aes_key, std::vector<File*> stores, ChunkStartedCallback chunk_started,
           DataRemovedCallback data_removed, void* context);
  int BuildIndex(std::vector<IndexPageRef> pages, std::vector<DataChunk> chunks);
  void Close();
  int Delete();
  // Gathers a further store's pages and chunks and rebuilds the index over all of them.
  int AddFile(File* store);
  // Drops a store's pages and chunks from the track, finishing the chunk being written in
  // it first when `finish` is set.
  int RemoveFile(File* store, bool finish);

  ChunkRef FindChunk(uint64_t t) const;
  uint64_t CountChunks(uint64_t from, uint64_t to);
  TimeRangesResult GetTimeRanges(uint64_t from, uint64_t to);
  ChunkPosition GetStart();
  ChunkPosition GetEnd();
  PositionResult GetFirstFrame(uint64_t t);
  PositionResult GetLastFrame();
  ChunkPosition FindFirstFrameIn(const std::vector<ChunkPosition>& positions);
  ChunkPosition FindLastFrameIn(const std::vector<ChunkPosition>& positions);
  ChunkRef GetCurrentChunk() const;
  File* GetCurrentIndexFile() const;
  uint64_t GetChunkCount() const { return chunks_.size(); }
  uint64_t GetLastFrameTime() const { return newest_time_; }
  std::vector<uint32_t> GetChunkUseCounts();
  uint32_t GetId() const { return id_; }
  const std::vector<IndexPageRef>& GetIndexPages() const { return pages_; }
  const std::vector<DataChunk>& GetDataChunks() const { return chunks_; }

  // Writes back the pages from the last one backwards until one ends before t (1001300).
  int FlushIndexPages(uint64_t t);

  // Writing and retention. SetCrc, SetAgeLimit and TruncateAfter lock; the others expect
  // the caller to hold GetMutex().
  int StartChunk(File* store, uint64_t chunk);
  int FinishChunk(bool release_writer);
  bool CanWriteFrame(uint64_t a, uint64_t b, uint64_t c, bool flag);
  bool EnsureIndexPage(File* store, uint64_t chunk, bool flag);
  bool PrepareWrite(uint64_t a, uint64_t b, uint64_t c, bool flag);
  void AddIndexPage(const IndexPageRef& page);
  int WriteFrame(bool marker, const FrameParts& parts, uint64_t time);
  int AppendIndex(uint64_t t);
  void SetCrc(bool on);
  void SetAgeLimit(uint64_t limit);
  int ApplyRetention(uint64_t now);
  ChunkRemoval RemoveOldestChunk();
  int RemoveNewestChunk();
  TruncateResult TruncateAfter(uint64_t t);
  ChunkRemoval RemoveChunksUpTo(File* store, uint64_t chunk);
  ChunkPosition GetOldestChunkEnd();
  // The same over the pages that lie in the listed stores only.
  ChunkPosition GetOldestChunkEndIn(const std::vector<File*>& stores);
  // The track's data chunks per store user value (stores that share a value add up).
  std::map<uint64_t, uint64_t> CountChunksByStore() const;
  std::optional<NeighbourTimes> GetNeighbourTimes(File* store, uint64_t chunk) const;

  // Cursors. OpenCursor and CloseCursor lock; ReadFrame expects the caller to hold the lock.
  CursorResult OpenCursor(uint64_t t);
  void CloseCursor(FrameCursor* cursor);
  // The frame numbered `target`; an error's code, or a view whose size is a negative status.
  FrameResult ReadFrame(FrameCursor* cursor, uint64_t target);

  // For File::ReleaseChunks: the chunks and pages that lie in `store` leave the track's lists.
  std::vector<uint64_t> TakeChunksIn(const File* store);
  std::vector<IndexPageRef> TakePagesIn(const File* store);

  utility::RecursiveMutex& GetMutex() { return mutex_; }

 private:
  int FreeRemovedChunk(const ChunkRef& ref);
  // Over all pages, or over the pages in `stores` only.
  ChunkPosition OldestChunkEnd(const std::vector<File*>* stores) const;
  FrameResult StepBack(FrameCursor& cursor, uint64_t index, int64_t step);
  FrameResult StepForward(FrameCursor& cursor, uint64_t index, int64_t step);
  // Opens a cursor's reader on the chunk in the spare reader buffer, learning the chunk's count
  // from the records it keeps (read once); a chunk without frames is given back at once.
  CountResult OpenCountedReader(DataChunk& chunk);
  void ReleaseReaderToSpare(DataChunk& chunk);
  // The chunk a cursor moves to from chunk `index`, past damaged chunks between, with its count
  // (`counted`: known before); its reader is open when the count is not 0.
  struct Neighbour {
    uint64_t chunk;
    CountResult count;
    bool counted;
  };
  Neighbour OpenNeighbourReader(uint64_t index, bool forward);
  int GatherStore(File* store, std::vector<IndexPageRef>& pages, std::vector<DataChunk>& chunks);
  int DropPage(IndexPageRef& page, int failure);
  int IndexOrphans(std::vector<DataChunk>& chunks, const std::vector<bool>& named, std::vector<bool>& leave);
  int AppendTimes(size_t at, const ChunkRef& chunk, const std::vector<uint64_t>& times);
  int DropFramelessEnd(bool front);
  int MapNewestChunk();
  bool IsNewestUnmapped() const;
  int TrimHead();
  int TrimTail();
  void InvalidateCursors();
  void ResetLists();
  void ResetCounters();

  utility::RecursiveMutex mutex_{"librecorder::Track::mutex_"};
  uint32_t id_ = 0;
  std::optional<uint16_t> crc_;
  uint64_t count_limit_ = 0;
  uint64_t age_limit_ = 0;
  utility::PrivateKey key_;
  bool encrypt_ = false;
  AesKey aes_key_{};
  std::vector<uint8_t> write_scratch_;
  std::vector<File*> stores_;
  ChunkStartedCallback chunk_started_;
  DataRemovedCallback data_removed_;
  void* context_ = nullptr;
  std::vector<IndexPageRef> pages_;
  std::vector<DataChunk> chunks_;
  // The writer buffer of the chunk finished last, loaded for the next one: a large chunk's
  // memory is not faulted in afresh for every chunk.
  std::unique_ptr<DataChunkBuffer> spare_buffer_;
  // The reader buffer a cursor gave back on leaving a chunk, for the next chunk a cursor opens:
  // kept while cursors are open.
  std::unique_ptr<DataChunkBuffer> read_spare_;
  std::vector<std::unique_ptr<FrameCursor>> cursors_;
  uint64_t removed_count_ = 0;
  uint64_t write_position_ = kNotWriting;
  uint64_t newest_time_ = kUndetermined;
  ChunkPosition oldest_chunk_end_;
  uint8_t not_writable_ = 1;
  uint8_t page_closed_ = 1;
};

}  // namespace librecorder
