#pragma once
// One open recording store: its lock, header, chunk map, index chunks and free lists, and
// page-aligned unbuffered transfers for the index chunks, data chunks and tracks in it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "librecorder/aligned_buffer.h"
#include "librecorder/format.h"
#include "librecorder/index_chunk.h"
#include "librecorder/index_page_ref.h"
#include "platform/file_system.h"
#include "utility/recursive_mutex.h"

namespace librecorder {

class Track;

struct InitResult {
  int code = 0;
  std::vector<uint32_t> track_ids;  // ascending, each once; empty on failure
};

struct StoreStats {
  uint64_t header_chunks = 0;
  uint64_t chunk_size = 0;
  uint64_t index_chunks = 0;
  uint64_t data_chunks = 0;
  uint64_t free_chunks = 0;
  uint64_t free_index_pages = 0;
};

struct IndexPagesResult {
  int code = 0;
  std::vector<IndexPageRef> pages;
};

struct FreeIndexPage {
  bool found = false;
  IndexPageRef page;
};

class File {
 public:
  explicit File(uint64_t user_value);
  // A store on another file system (memory files in tests and fuzz targets); it must outlive
  // the File.
  File(uint64_t user_value, platform::FileSystem& file_system);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens or creates the store. Chunk count 0: the file's size when opening, the free disk
  // space the caller may take less a slack for the file system (64 MiB, a quarter on small
  // volumes) when creating.
  //
  // A new store is built as `<path>.creating` in the same folder, its whole size reserved
  // (posix_fallocate on Linux; 12 when the space is not there), synced and renamed into place;
  // a crash during creation leaves only that file, which the next creation removes. With chunk
  // count 0 a refused reservation is tried again up to five times, an eighth fewer chunks each
  // time; 2000609 when fewer than three chunks would be left.
  InitResult Init(const std::filesystem::path& path, uint64_t chunk_count, uint64_t chunk_size,
                  uint64_t identifier);
  void Close();

  // 0, 1 when the offset cannot be reached, 2 when the transfer fails or falls short. Offset,
  // buffer and size are multiples of 4096. No lock is taken: callers that share the File hold it.
  int Read(uint64_t offset, void* buffer, uint64_t size);
  int Write(uint64_t offset, const void* buffer, uint64_t size);

  StoreStats GetStats() const;
  uint64_t GetNumHeaderChunks() const;
  // The track's data chunks as the store lists them, ascending: those the map gives it, and each
  // chunk in dispute under every track that may own it.
  std::vector<uint64_t> GetDataChunks(uint32_t track_id) const;
  // A data chunk whose owner the map and an index page disagree on, with nothing else in the
  // store to decide: no track's index takes it, and nothing is written about it.
  bool IsInDispute(uint64_t chunk) const { return disputes_.count(chunk) != 0; }
  // Whether a chunk in dispute that may be the track's has frames from `after` to `before`: a
  // track indexing its chunks again does not join one page across it.
  bool DisputedBetween(uint32_t track_id, uint64_t after, uint64_t before) const;
  // The track's index pages, but for those the opening holds back (IndexChunk::IsHeld).
  IndexPagesResult GetIndexPages(uint32_t track_id);
  FreeIndexPage PopFreeIndexPage();
  void PushFreeIndexPage(const IndexPageRef& page);
  // The lowest free chunk; 0 (never a usable chunk) when none is left.
  uint64_t PopFreeChunk();
  // An index that names no usable chunk of this store is not listed.
  void PushFreeChunk(uint64_t chunk);
  int SetChunkEntry(uint64_t chunk, MapEntry entry);
  // Zeroes every listed entry and writes the whole map; the list is consumed.
  int FreeChunks(std::vector<uint64_t>& chunks);
  // A chunk in dispute and a page held back stay as they are.
  int DeleteTracks(const std::set<uint32_t>& track_ids);
  // Gives back everything the track holds in this store: its data chunks go onto the free
  // list with zero map entries, its pages are zeroed, written back and freed.
  int ReleaseChunks(Track& track);
  void AddTrack(Track* track);
  void RemoveTrack(Track* track);

  uint64_t GetUserValue() const { return user_value_; }
  const std::filesystem::path& GetPath() const { return path_; }
  uint64_t GetChunkSize() const { return chunk_size_; }
  uint64_t GetIdentifier() const { return identifier_; }
  uint64_t GetChunkCount() const { return entry_count_; }
  uint64_t GetUsableCount() const { return usable_count_; }
  MapEntry GetChunkEntry(uint64_t chunk) const {
    if (map_.empty() || chunk >= entry_count_) return {};
    return {LoadU32(map_.data() + kMapEntrySize * chunk)};
  }
  // False when nothing in the file confirms the header's chunk size (nor any other): the store
  // opens, but openings of it and of its tracks repair in memory only, writing nothing.
  bool ChunkSizeConfirmed() const { return chunk_size_confirmed_; }
  // The first page of a data chunk, as the opening read it to weigh the chunk size, copied into
  // `page` and given up: the track's opening reads the same chunk's records. False when none is
  // kept (a write to it drops it). Callers hold the mutex.
  bool TakeFirstPage(uint64_t chunk, uint8_t* page);
  uint64_t ChunkOffset(uint64_t chunk) const { return kPageSize + chunk * chunk_size_; }
  const std::vector<Track*>& GetTracks() const { return tracks_; }
  uint64_t GetBytesRead() const { return bytes_read_; }
  uint64_t GetBytesWritten() const { return bytes_written_; }
  utility::RecursiveMutex& GetMutex() { return mutex_; }

 private:
  int Lock(const std::filesystem::path& path);
  int ReadExistingHeader(const std::filesystem::path& path, uint64_t chunk_count, uint64_t chunk_size,
                         uint64_t identifier, uint64_t& area);
  int CreateStore(const std::filesystem::path& path, uint64_t chunk_count, uint64_t chunk_size,
                  uint64_t identifier, uint64_t& area);
  // Reserves the chunk area of a new store; when filling the free space, with fewer chunks
  // (area lowered) where the file system refuses.
  int Reserve(platform::PageFile& file, bool fill, uint64_t& area);
  int LoadMap(const std::filesystem::path& path, uint64_t area);
  // The map scan (file_scan.cpp): what the chunks hold is checked against the geometry before
  // anything is repaired.
  struct MapScan;
  int ScanMap(std::set<uint32_t>& tracks, bool created);
  int LoadChunkKinds(MapScan& scan);
  // What the file's own bytes say of the header's chunk size: confirmed by a data chunk's first
  // record that fits it (a chunk the map or an index page of its track points to), with none
  // speaking against it; refuted, when they speak against it or when nothing confirms it while
  // another size the file's length allows is confirmed; else unconfirmed.
  enum class Geometry { kConfirmed, kUnconfirmed, kRefuted };
  Geometry WeighChunkSize(const MapScan& scan);
  bool AnotherChunkSizeConfirmed();
  int RecogniseIndexChunks(MapScan& scan);
  // Chunks that an index page claims while the map gives them to another track, or to none: the
  // side that the store's other evidence names gets the chunk; where nothing names one, the chunk
  // is in dispute.
  void FindOwners(MapScan& scan, std::set<uint32_t>& tracks);
  // Where nothing confirmed the chunk size before: whether a data chunk that the index gives back
  // to its track does.
  bool MendsConfirmChunkSize(const MapScan& scan);
  // Where nothing confirms the chunk size: whether the store shows recorded data all the same (a
  // data chunk's or a track's map entry, an index page with entries), which a recorder handed
  // chunks at an unconfirmed size could write over.
  bool ShowsData(const MapScan& scan);
  void ListFreeChunks(const MapScan& scan);
  int ScanIndexPages(std::set<uint32_t>& tracks);
  int WriteMap();
  // Sets map entry k in memory and keeps the track lists in step with it.
  void PutEntry(uint64_t chunk, uint32_t raw);
  bool IsFreeIndexPageListed(const IndexChunk* chunk, const uint8_t* page) const;
  void ListFreeIndexPage(const IndexPageRef& page);

  std::unique_ptr<platform::FileSystem> own_file_system_;
  platform::FileSystem* file_system_;

  std::unique_ptr<platform::LockHandle> lock_;
  uint64_t user_value_;
  std::filesystem::path path_;
  uint64_t chunk_size_ = 0;
  uint64_t identifier_ = 0;
  bool chunk_size_confirmed_ = false;
  utility::RecursiveMutex mutex_{"librecorder::File::mutex_"};
  std::unique_ptr<platform::PageFile> data_;
  AlignedBuffer map_;
  // Each track's data chunks in ascending order, always what the map says: a track's opening
  // finds its chunks without a pass over the whole map.
  std::map<uint32_t, std::vector<uint64_t>> data_chunks_;
  // Each chunk in dispute: the tracks that may own it (ascending) and its frames' times.
  struct Dispute {
    std::vector<uint32_t> tracks;
    uint64_t from = 0;
    uint64_t to = 0;
  };
  std::map<uint64_t, Dispute> disputes_;
  uint64_t entry_count_ = 0;
  uint64_t usable_count_ = 0;
  std::vector<std::unique_ptr<IndexChunk>> index_chunks_;
  std::vector<IndexPageRef> free_index_pages_;
  // Chunk indices stay below 2^28 (the map's bound): four bytes each halve the memory a large
  // store's list takes at every opening.
  std::vector<uint32_t> free_chunks_;
  std::vector<Track*> tracks_;
  // First pages of data chunks read by the opening, until a track's opening takes them: one
  // for each of the opening's samples at the most.
  std::vector<std::pair<uint64_t, AlignedBuffer>> first_pages_;
  std::atomic<uint64_t> bytes_written_{0};
  std::atomic<uint64_t> bytes_read_{0};
};

}  // namespace librecorder
