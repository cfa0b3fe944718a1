#include "librecorder/file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "librecorder/result_codes.h"
#include "librecorder/track.h"
#include "utility/memory.h"

namespace librecorder {

namespace {

static_assert(kMaxMapBytes / kMapEntrySize <= UINT32_MAX, "every chunk index fits the free list's four bytes");

// What a creation that fills the free space leaves free, a quarter on small volumes: the file
// system needs blocks of its own to reserve the store (ext4 holds back up to 16 MiB that it
// gives no file, and the extent tree grows with the file), and the volume is not to be full
// even for a moment.
constexpr uint64_t kFillSlack = uint64_t{64} << 20;
// Reservations tried when filling the free space, each an eighth smaller than the last.
constexpr int kFillAttempts = 6;

// Stacks give back their spare memory once at most half full.
template <typename T>
void ShrinkIfSparse(std::vector<T>& list) {
  if (list.capacity() > 16 && list.size() <= list.capacity() / 2) list.shrink_to_fit();
}

}  // namespace

File::File(uint64_t user_value)
    : own_file_system_(std::make_unique<platform::DiskFileSystem>()),
      file_system_(own_file_system_.get()),
      user_value_(user_value) {}

File::File(uint64_t user_value, platform::FileSystem& file_system)
    : file_system_(&file_system), user_value_(user_value) {}

File::~File() {
  Close();
  lock_.reset();
}

void File::Close() {
  if (lock_) lock_->Unlock();
  path_.clear();
  chunk_size_ = 0;
  identifier_ = 0;
  chunk_size_confirmed_ = false;
  data_.reset();
  map_.Reset();
  data_chunks_.clear();
  disputes_.clear();
  entry_count_ = 0;
  usable_count_ = 0;
  index_chunks_.clear();
  free_index_pages_.clear();
  free_chunks_.clear();
  tracks_.clear();
  first_pages_.clear();
}

InitResult File::Init(const std::filesystem::path& path, uint64_t chunk_count, uint64_t chunk_size,
                      uint64_t identifier) {
  Close();
  if (const int code = Lock(path); code != 0) return {code, {}};
  if (chunk_count >= 1 && chunk_count <= 10) return {kInitBadChunkCount, {}};
  if (chunk_size % kChunkSizeUnit != 0) return {kInitBadChunkSizeArgument, {}};
  if (chunk_size >= kChunkSizeLimit) return {kInitInvalidChunkSize, {}};
  path_ = path;
  if (!path.has_parent_path()) return {kInitNoParent, {}};

  uint64_t area = 0;
  int code = 0;
  const platform::PathKind kind = file_system_->GetPathKind(path);
  switch (kind) {
    case platform::PathKind::kMissing:
      code = CreateStore(path, chunk_count, chunk_size, identifier, area);
      break;
    case platform::PathKind::kRegular:
      code = ReadExistingHeader(path, chunk_count, chunk_size, identifier, area);
      break;
    case platform::PathKind::kOther:
      code = kInitNotRegularFile;
      break;
    case platform::PathKind::kUnknown:
      code = kInitOpenFailed;
      break;
  }
  if (code != 0) return {code, {}};
  if ((code = LoadMap(path, area)) != 0) return {code, {}};
  try {
    std::set<uint32_t> tracks;
    if ((code = ScanMap(tracks, kind == platform::PathKind::kMissing)) != 0) return {code, {}};
    std::reverse(free_chunks_.begin(), free_chunks_.end());
    return {0, std::vector<uint32_t>(tracks.begin(), tracks.end())};
  } catch (const std::bad_alloc&) {
    // The free list and the track set grow with the map; a store too large for memory is a
    // result, not an exception.
    return {kInitMapAlloc, {}};
  }
}

int File::Lock(const std::filesystem::path& path) {
  std::filesystem::path lock_path = path;
  lock_path += ".lock";
  int error = 0;
  auto lock = file_system_->OpenLock(lock_path, error);
  if (!lock) return kInitLocked;
  lock_ = std::move(lock);
  return lock_->TryLock() == 0 ? 0 : kInitLocked;
}

int File::ReadExistingHeader(const std::filesystem::path& path, uint64_t chunk_count,
                             uint64_t chunk_size, uint64_t identifier, uint64_t& area) {
  int error = 0;
  auto file = file_system_->OpenExisting(path, error);
  if (!file) return kInitOpenFailed;
  AlignedBuffer page;
  if (!page.Allocate(kPageSize) || file->Read(0, page.data(), kPageSize) != 0) return kInitHeaderRead;
  const Header header = Header::Parse(page.data());
  // Kept before any test: a caller that probes with identifier 0 learns the real values.
  chunk_size_ = header.chunk_size;
  identifier_ = header.identifier;
  if (header.signature != kSignature) return kInitBadSignature;
  if (header.version > kVersion) return kInitBadVersion;
  if (!IsValidChunkSize(header.chunk_size)) return kInitInvalidChunkSize;
  if (header.identifier != identifier) return kInitIdentifierMismatch;
  if (header.chunk_size != chunk_size) return kInitChunkSizeMismatch;
  uint64_t size = 0;
  if (file->GetSize(size) != 0) return kInitFileSize;
  const uint64_t c = header.chunk_size;
  if (size % c != kPageSize || size < kMinChunkCount * c + kPageSize) return kInitBadFileSize;
  if (chunk_count != 0 && (size - kPageSize) / c != chunk_count) return kInitBadFileSize;
  area = size - kPageSize;
  return 0;
}

int File::CreateStore(const std::filesystem::path& path, uint64_t chunk_count, uint64_t chunk_size,
                      uint64_t identifier, uint64_t& area) {
  // No chunk size to lay out a new store with: refuse before anything is created.
  if (chunk_size == 0) return kInitInvalidChunkSize;
  const platform::FreeSpace free = file_system_->GetFreeSpace(path.parent_path());
  if (free.code != 0) return kInitFreeSpace;
  chunk_size_ = chunk_size;
  identifier_ = identifier;
  if (chunk_count == 0) {
    const uint64_t usable = free.bytes - std::min(free.bytes / 4, kFillSlack);
    area = usable < kPageSize ? 0 : (usable - kPageSize) / chunk_size * chunk_size;
    if (area / chunk_size < kMinChunkCount) return kInitTooFewChunks;
  } else {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (chunk_count > (kMax - kPageSize) / chunk_size) return kInitNoSpace;
    area = chunk_count * chunk_size;
    if (free.bytes < area) return kInitNoSpace;
  }
  // A store whose map could never be loaded is not made.
  if (utility::RoundUp(kMapEntrySize * (area / chunk_size), kPageSize) > kMaxMapBytes) return kInitMapAlloc;

  // Built under a temporary name in the same folder and renamed into place once whole: a
  // crash leaves no half-made store at the path, only a leftover that the next creation
  // (holding the store's lock, as now) clears.
  std::filesystem::path temporary = path;
  temporary += ".creating";
  file_system_->Remove(temporary);
  int error = 0;
  auto file = file_system_->CreateNew(temporary, error);
  if (!file) return kInitCreate;
  AlignedBuffer page;
  int code = 0;
  if (!page.Allocate(kPageSize)) {
    code = kInitHeaderWrite;
  } else {
    Header header;
    header.chunk_size = chunk_size;
    header.identifier = identifier;
    header.Serialize(page.data());
    if (file->Write(0, page.data(), kPageSize) != 0) {
      code = kInitHeaderWrite;
    } else {
      code = Reserve(*file, chunk_count == 0, area);
      if (code == 0 && file->Sync() != 0) code = kInitEndSet;
    }
  }
  file.reset();
  if (code == 0 && file_system_->Rename(temporary, path) != 0) code = kInitCreate;
  if (code != 0) file_system_->Remove(temporary);
  return code;
}

int File::Reserve(platform::PageFile& file, bool fill, uint64_t& area) {
  // Reserved, not sparse: a writer never meets a full disk inside the store.
  for (int attempt = 1;; ++attempt) {
    const int end = file.Allocate(kPageSize + area);
    if (end == 0) return 0;
    if (end == platform::kIoPosition) return kInitEndPosition;
    // Filling the free space: the file system wanted more blocks of its own than were left
    // over, or keeps some from this caller. Fewer chunks, once the blocks taken so far are
    // given back.
    const uint64_t chunks = area / chunk_size_;
    const uint64_t fewer = chunks - std::max<uint64_t>(1, chunks / 8);
    if (!fill || attempt == kFillAttempts) return kInitNoSpace;
    if (fewer < kMinChunkCount) return kInitTooFewChunks;
    if (file.SetSize(kPageSize) != 0) return kInitNoSpace;
    area = fewer * chunk_size_;
  }
}

int File::LoadMap(const std::filesystem::path& path, uint64_t area) {
  entry_count_ = area / chunk_size_;
  const uint64_t header_chunks = GetNumHeaderChunks();
  usable_count_ = entry_count_ - header_chunks;
  const uint64_t map_bytes = utility::RoundUp(kMapEntrySize * entry_count_, kPageSize);
  // Not zeroed before the read fills it (see IndexChunk::Load); zeros until then.
  if (map_bytes > kMaxMapBytes || !map_.AllocateUninitialized(map_bytes)) return kInitMapAlloc;
  int error = 0;
  data_ = file_system_->OpenExisting(path, error);
  int code = 0;
  if (!data_) {
    code = kInitDataOpen;
  } else if (data_->TryLock() != 0) {
    // The lock file goes by the name given: another name for the same store (a symbolic or
    // hard link) has a lock file of its own. The lock on the store file itself keeps that
    // opener out too, before anything is read or written through it.
    data_.reset();
    code = kInitLocked;
  } else if (Read(kPageSize, map_.data(), map_bytes) != 0) {
    code = kInitMapRead;
  }
  if (code != 0) map_.Zero();
  return code;
}

int File::Read(uint64_t offset, void* buffer, uint64_t size) {
  if (!data_) return kIoTransfer;
  const int code = data_->Read(offset, buffer, size);
  if (code == 0) bytes_read_ += size;
  return code;
}

int File::Write(uint64_t offset, const void* buffer, uint64_t size) {
  if (!data_) return kIoTransfer;
  if (!first_pages_.empty()) {
    std::erase_if(first_pages_, [&](const auto& kept) {
      const uint64_t at = ChunkOffset(kept.first);
      return at < offset + size && offset < at + kPageSize;
    });
  }
  const int code = data_->Write(offset, buffer, size);
  if (code == 0) bytes_written_ += size;
  return code;
}

uint64_t File::GetNumHeaderChunks() const {
  if (chunk_size_ == 0) return 0;
  return utility::RoundUp(kMapEntrySize * entry_count_, chunk_size_) / chunk_size_;
}

StoreStats File::GetStats() const {
  StoreStats stats;
  stats.header_chunks = GetNumHeaderChunks();
  stats.chunk_size = chunk_size_;
  stats.index_chunks = index_chunks_.size();
  stats.free_chunks = free_chunks_.size();
  stats.data_chunks = usable_count_ - stats.index_chunks - stats.free_chunks;
  stats.free_index_pages = free_index_pages_.size();
  return stats;
}

bool File::TakeFirstPage(uint64_t chunk, uint8_t* page) {
  const auto it = std::find_if(first_pages_.begin(), first_pages_.end(),
                               [chunk](const auto& kept) { return kept.first == chunk; });
  if (it == first_pages_.end()) return false;
  std::memcpy(page, it->second.data(), kPageSize);
  first_pages_.erase(it);
  return true;
}

std::vector<uint64_t> File::GetDataChunks(uint32_t track_id) const {
  const auto it = data_chunks_.find(track_id);
  std::vector<uint64_t> chunks = it == data_chunks_.end() ? std::vector<uint64_t>{} : it->second;
  for (const auto& [chunk, dispute] : disputes_) {
    if (!std::binary_search(dispute.tracks.begin(), dispute.tracks.end(), track_id)) continue;
    const auto at = std::lower_bound(chunks.begin(), chunks.end(), chunk);
    if (at == chunks.end() || *at != chunk) chunks.insert(at, chunk);
  }
  return chunks;
}

bool File::DisputedBetween(uint32_t track_id, uint64_t after, uint64_t before) const {
  return std::any_of(disputes_.begin(), disputes_.end(), [&](const auto& entry) {
    const Dispute& dispute = entry.second;
    return dispute.from <= before && after <= dispute.to &&
           std::binary_search(dispute.tracks.begin(), dispute.tracks.end(), track_id);
  });
}

void File::PutEntry(uint64_t chunk, uint32_t raw) {
  uint8_t* slot = map_.data() + kMapEntrySize * chunk;
  const MapEntry old{LoadU32(slot)};
  StoreU32(slot, raw);
  const MapEntry now{raw};
  if (old.Kind() == kKindData && !(now.Kind() == kKindData && now.TrackId() == old.TrackId())) {
    const auto it = data_chunks_.find(old.TrackId());
    if (it != data_chunks_.end()) {
      std::vector<uint64_t>& list = it->second;
      const auto at = std::lower_bound(list.begin(), list.end(), chunk);
      if (at != list.end() && *at == chunk) list.erase(at);
      if (list.empty()) data_chunks_.erase(it);
    }
  }
  if (now.Kind() == kKindData && !(old.Kind() == kKindData && old.TrackId() == now.TrackId())) {
    std::vector<uint64_t>& list = data_chunks_[now.TrackId()];
    list.insert(std::lower_bound(list.begin(), list.end(), chunk), chunk);
  }
}

bool File::IsFreeIndexPageListed(const IndexChunk* chunk, const uint8_t* page) const {
  if (chunk != nullptr) return chunk->IsFreeListed(page);
  return std::any_of(free_index_pages_.begin(), free_index_pages_.end(),
                     [page](const IndexPageRef& ref) { return ref.GetPage() == page; });
}

void File::ListFreeIndexPage(const IndexPageRef& page) {
  free_index_pages_.push_back(page);
  if (page.GetIndexChunk() != nullptr) page.GetIndexChunk()->SetFreeListed(page.GetPage(), true);
}

IndexPagesResult File::GetIndexPages(uint32_t track_id) {
  IndexPagesResult result;
  for (const auto& chunk : index_chunks_) {
    for (uint8_t* page : chunk->GetPages()) {
      if (LoadU32(page) != track_id) continue;
      if (IsFreeIndexPageListed(chunk.get(), page) || chunk->IsHeld(page)) continue;
      IndexPageRef ref;
      // A bad entry ends the run (in memory): the entries before it are the track's.
      if (ref.Parse(chunk.get(), page) != 0) ref.EndRunBefore(ref.GetLastSlot() + 1);
      result.pages.push_back(ref);
    }
  }
  return result;
}

FreeIndexPage File::PopFreeIndexPage() {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  if (free_index_pages_.empty()) return {};
  FreeIndexPage result{true, free_index_pages_.back()};
  free_index_pages_.pop_back();
  if (result.page.GetIndexChunk() != nullptr) result.page.GetIndexChunk()->SetFreeListed(result.page.GetPage(), false);
  ShrinkIfSparse(free_index_pages_);
  return result;
}

void File::PushFreeIndexPage(const IndexPageRef& page) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  if (!IsFreeIndexPageListed(page.GetIndexChunk(), page.GetPage())) ListFreeIndexPage(page);
}

uint64_t File::PopFreeChunk() {
  if (free_chunks_.empty()) return 0;
  const uint64_t chunk = free_chunks_.back();
  free_chunks_.pop_back();
  ShrinkIfSparse(free_chunks_);
  return chunk;
}

void File::PushFreeChunk(uint64_t chunk) {
  if (chunk >= GetNumHeaderChunks() && chunk < entry_count_) free_chunks_.push_back(static_cast<uint32_t>(chunk));
}

int File::SetChunkEntry(uint64_t chunk, MapEntry entry) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  if (map_.empty()) return kSetEntryNoMap;
  if (chunk < GetNumHeaderChunks() || chunk >= entry_count_) return kSetEntryOutOfRange;
  if (LoadU32(map_.data() + kMapEntrySize * chunk) == entry.raw) return 0;
  PutEntry(chunk, entry.raw);
  const uint64_t page = (kMapEntrySize * chunk) & ~(kPageSize - 1);
  return Write(kPageSize + page, map_.data() + page, kPageSize) == 0 ? 0 : kSetEntryWrite;
}

int File::WriteMap() { return Write(kPageSize, map_.data(), map_.size()); }

int File::FreeChunks(std::vector<uint64_t>& chunks) {
  if (chunks.empty()) return 0;
  const uint64_t header_chunks = GetNumHeaderChunks();
  for (const uint64_t k : chunks) {
    // Indices outside the usable chunks name nothing in the map.
    if (k >= header_chunks && k < entry_count_) PutEntry(k, 0);
  }
  chunks.clear();
  return WriteMap() == 0 ? 0 : kFreeChunksMapWrite;
}

int File::DeleteTracks(const std::set<uint32_t>& track_ids) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  bool changed = false;
  for (uint64_t k = GetNumHeaderChunks(); k < entry_count_; ++k) {
    const MapEntry entry = GetChunkEntry(k);
    if (entry.Kind() == kKindData && track_ids.count(entry.TrackId()) != 0 && !IsInDispute(k)) {
      PutEntry(k, 0);
      free_chunks_.push_back(static_cast<uint32_t>(k));
      changed = true;
    }
  }
  if (changed && WriteMap() != 0) return kDeleteTracksMapWrite;
  int code = 0;
  for (const auto& chunk : index_chunks_) {
    for (uint8_t* page : chunk->GetPages()) {
      if (track_ids.count(LoadU32(page)) == 0 || chunk->IsHeld(page)) continue;
      IndexPageRef ref = IndexPageRef::MakeFree(chunk.get(), page);
      ref.SetTrackId(0);
      PushFreeIndexPage(ref);
      code |= ref.WriteUnlocked();
    }
  }
  return code;
}

int File::ReleaseChunks(Track& track) {
  std::lock_guard<utility::RecursiveMutex> lock(mutex_);
  std::vector<uint64_t> chunks = track.TakeChunksIn(this);
  for (const uint64_t k : chunks) PushFreeChunk(k);
  int code = FreeChunks(chunks);
  for (IndexPageRef& page : track.TakePagesIn(this)) {
    page.SetTrackId(0);
    page.Clear();
    code |= page.WriteUnlocked();
    PushFreeIndexPage(page);
  }
  return code;
}

void File::AddTrack(Track* track) { tracks_.push_back(track); }

void File::RemoveTrack(Track* track) {
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

}  // namespace librecorder
