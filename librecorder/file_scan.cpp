// The opening's scan of the chunk map: what each chunk holds is read and checked against the
// header's geometry first, and only then is anything repaired. A chunk size that one changed
// byte made wrong must not let the repairs rewrite pages and map entries of chunks it misplaces.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "librecorder/data_chunk.h"
#include "librecorder/file.h"
#include "librecorder/frame_record.h"
#include "librecorder/result_codes.h"
#include "utility/memory.h"

namespace librecorder {

namespace {

// How many data chunks' first records the opening reads to weigh the chunk size. They are the
// chunks whose records the tracks' openings read first (each track's oldest and newest), so
// those openings take the pages read here instead of reading them again. One page each: a
// larger read into fresh memory, copied on, costs an opening more than the page it saves.
constexpr uint64_t kGeometrySamples = 32;
// Fewer samples than this from the index: chunks spread over the map are added.
constexpr uint64_t kSpreadSamples = 8;
// Data chunks read at each other chunk size when nothing in the file confirms the header's.
constexpr uint64_t kOtherSizeSamples = 4;
// Map bytes read at a time where another chunk size's map reaches past the one loaded.
constexpr uint64_t kMapStep = 65536;

enum class PageLook {
  kFree,     // track id 0
  kIndex,    // a track id and a first entry naming a usable chunk, or a track id and no entry
  kForeign,  // anything else: frame records, frame bytes, damage
};

// The chunk that slot `s` of a raw index page names (0: an empty slot).
uint64_t SlotChunk(const uint8_t* page, uint64_t s) { return LoadU64(page + kFirstSlotOffset + kIndexEntrySize * s); }

PageLook LookAt(const uint8_t* page, uint64_t first_usable, uint64_t chunk_count) {
  const uint32_t track = LoadU32(page);
  if (track == 0) return PageLook::kFree;
  for (uint64_t s = 0; s < kSlotsPerPage; ++s) {
    const uint64_t chunk = SlotChunk(page, s);
    if (chunk != 0) return chunk >= first_usable && chunk < chunk_count ? PageLook::kIndex : PageLook::kForeign;
  }
  return track <= kMaxTrackId ? PageLook::kIndex : PageLook::kForeign;
}

// Whether every entry of the page's run names a usable chunk.
bool RunInRange(const uint8_t* page, uint64_t first_usable, uint64_t chunk_count) {
  uint64_t s = 0;
  while (s < kSlotsPerPage && SlotChunk(page, s) == 0) ++s;
  for (; s < kSlotsPerPage; ++s) {
    const uint64_t chunk = SlotChunk(page, s);
    if (chunk == 0) break;
    if (chunk < first_usable || chunk >= chunk_count) return false;
  }
  return true;
}

bool HasRun(const uint8_t* page) {
  for (uint64_t s = 0; s < kSlotsPerPage; ++s) {
    if (SlotChunk(page, s) != 0) return true;
  }
  return false;
}

bool ReservedIsZero(const uint8_t* page) {
  const uint64_t end = kFirstSlotOffset + kIndexEntrySize * kSlotsPerPage;
  return std::all_of(page + end, page + kPageSize, [](uint8_t b) { return b == 0; });
}

// The first chunk that the page, in the shape of an index page, names and that the map gives to
// the page's own track: its entry holds the track's id, whatever its kind byte says (a data chunk
// whose kind byte was changed keeps it). 0 when none. `entry_at(k)` is map entry k.
template <typename EntryAt>
uint64_t FirstOwnChunk(uint8_t* page, uint64_t first_usable, uint64_t chunk_count, EntryAt entry_at) {
  const uint32_t track = LoadU32(page);
  if (track == 0 || track > kMaxTrackId || !ReservedIsZero(page) || !RunInRange(page, first_usable, chunk_count)) {
    return 0;
  }
  IndexPageRef ref;
  (void)ref.Parse(nullptr, page);  // on failure, the run up to the bad entry
  if (ref.IsEmpty()) return 0;
  for (uint32_t s = ref.GetFirstSlot(); s <= ref.GetLastSlot(); ++s) {
    const uint64_t k = ref.GetEntry(s).chunk;
    if (entry_at(k).TrackId() == track) return k;
  }
  return 0;
}

// Where the block of a chunk's first frame ends, as its first record says; 0 without a record.
// A writer puts that block at the very end of the chunk, so this is the chunk size the data
// was written with.
uint64_t FirstBlockEnd(const uint8_t* page) {
  const FrameRecord r = FrameRecord::Parse(page);
  if (r.offset < 2 * kFrameRecordSize) return 0;
  return uint64_t{r.offset} + r.BlockLength();
}

// A track's oldest and newest chunk as its opening orders its pages: by the start of their first
// entry, the first of equal pages taken as the oldest and the last as the newest.
struct TrackEdges {
  uint64_t first_start = 0;
  uint64_t oldest = 0;
  uint64_t last_start = 0;
  uint64_t newest = 0;
};

struct PageCounts {
  uint64_t index = 0;
  uint64_t foreign = 0;
  const uint8_t* odd = nullptr;  // the last foreign page
};

PageCounts CountPages(IndexChunk& chunk, uint64_t first_usable, uint64_t chunk_count) {
  PageCounts counts;
  for (uint64_t p = 0; p < chunk.GetPageCount(); ++p) {
    const PageLook look = LookAt(chunk.GetPage(p), first_usable, chunk_count);
    if (look == PageLook::kIndex) ++counts.index;
    if (look == PageLook::kForeign) {
      ++counts.foreign;
      counts.odd = chunk.GetPage(p);
    }
  }
  return counts;
}

// The map's word on a chunk's owner: its entry's track id, but for an index chunk's entry (whose
// track id bytes mean nothing); 0 for none.
uint32_t MapOwner(MapEntry entry) { return entry.Kind() == kKindIndex ? 0 : entry.TrackId(); }

// A page of a track with a run, as the search for owners reads it.
struct PageClaim {
  IndexChunk* chunk = nullptr;
  uint8_t* page = nullptr;
  uint32_t track = 0;
  uint64_t start = UINT64_MAX;  // the earliest start and the latest end of its run
  uint64_t end = 0;
  std::vector<uint64_t> chunks;  // the data chunks its run names, in run order
  bool Names(uint64_t k) const { return std::find(chunks.begin(), chunks.end(), k) != chunks.end(); }
};

// How many pages each track id heads in the chunks.
template <typename Chunks>
std::map<uint32_t, uint64_t> CountTrackPages(const Chunks& chunks) {
  std::map<uint32_t, uint64_t> pages;
  for (const auto& chunk : chunks) {
    for (uint64_t p = 0; p < chunk->GetPageCount(); ++p) {
      const uint32_t track = LoadU32(chunk->GetPage(p));
      if (track != 0 && track <= kMaxTrackId) ++pages[track];
    }
  }
  return pages;
}

}  // namespace

struct File::MapScan {
  std::vector<uint64_t> data;       // kind-2 chunks, in map order
  std::vector<uint64_t> misnamed;   // kind-1 chunks that hold frame records
  std::vector<uint64_t> unknown;    // other kinds: free unless what they hold says otherwise
  std::vector<uint64_t> marked;     // neither data nor index, with a track id: data under a changed kind byte?
  std::vector<uint64_t> held;       // neither free nor index: frame records under a kind that is not 2
  std::vector<uint64_t> index;      // the index chunks, loaded or recognised, ascending
  std::vector<std::unique_ptr<IndexChunk>> recognised;  // index chunks the map does not call so
  std::vector<std::pair<uint64_t, MapEntry>> mends;
};

int File::ScanMap(std::set<uint32_t>& tracks, bool created) {
  MapScan scan;
  if (const int code = LoadChunkKinds(scan); code != 0) return code;
  // A store made just now has the chunk size it was made with.
  const Geometry geometry = created ? Geometry::kConfirmed : WeighChunkSize(scan);
  if (geometry == Geometry::kRefuted) return kInitGeometry;
  chunk_size_confirmed_ = geometry == Geometry::kConfirmed;
  if (const int code = RecogniseIndexChunks(scan); code != 0) return code;
  FindOwners(scan, tracks);
  if (!chunk_size_confirmed_) chunk_size_confirmed_ = MendsConfirmChunkSize(scan);
  // A size nothing confirms is taken only where the store shows no recorded data: at a wrong
  // size, the chunks it hands to a recorder could hold another size's frames and index.
  if (!chunk_size_confirmed_ && ShowsData(scan)) return kInitGeometry;
  // From here on the geometry is shown sane: the store may be written, once a size is confirmed.
  for (const auto& [chunk, entry] : scan.mends) {
    if (!chunk_size_confirmed_) {
      PutEntry(chunk, entry.raw);
    } else if (const int code = SetChunkEntry(chunk, entry); code != 0) {
      return code;
    }
  }
  for (auto& chunk : scan.recognised) index_chunks_.push_back(std::move(chunk));
  std::sort(index_chunks_.begin(), index_chunks_.end(),
            [](const auto& a, const auto& b) { return a->GetWhere().chunk < b->GetWhere().chunk; });
  ListFreeChunks(scan);
  return ScanIndexPages(tracks);
}

int File::LoadChunkKinds(MapScan& scan) {
  const uint64_t first = GetNumHeaderChunks();
  // A track's chunks tend to follow one another: its list is looked up once per run.
  std::vector<uint64_t>* list = nullptr;
  uint32_t list_track = 0;
  for (uint64_t k = first; k < entry_count_; ++k) {
    const MapEntry entry = GetChunkEntry(k);
    if (entry.Kind() == kKindData) {
      if (list == nullptr || list_track != entry.TrackId()) {
        list_track = entry.TrackId();
        list = &data_chunks_[list_track];
      }
      list->push_back(k);
      scan.data.push_back(k);
      continue;
    }
    if (entry.Kind() != kKindIndex) {
      if (entry.Kind() != kKindFree) scan.unknown.push_back(k);
      if (entry.TrackId() != 0) scan.marked.push_back(k);
      continue;
    }
    if ((index_chunks_.size() + 1) * chunk_size_ > kMaxIndexChunkBytes) return kIndexChunkAlloc;
    auto chunk = std::make_unique<IndexChunk>();
    if (const int code = chunk->Load({this, k}, false); code != 0) return code;
    const uint8_t* head = chunk->GetPage(0);
    const bool head_indexes = LookAt(head, first, entry_count_) == PageLook::kIndex && HasRun(head);
    if (!head_indexes && FirstBlockEnd(head) == chunk_size_) {
      // A data chunk whose kind byte reads 1: its first page holds a first record that ends at
      // the chunk end, not index entries. Its pages stay as they are, the record pages further
      // on too, whichever of them read as stale index pages.
      scan.misnamed.push_back(k);
      scan.held.push_back(k);
      continue;
    }
    const PageCounts counts = CountPages(*chunk, first, entry_count_);
    // Pages of an index chunk, free ones, or one damaged page among free ones; anything else
    // is not an index chunk at this chunk size.
    if (counts.index == 0 && counts.foreign > 1) return kInitGeometry;
    if (counts.index == 0 && counts.foreign == 1 && !ReservedIsZero(counts.odd)) return kInitGeometry;
    scan.index.push_back(k);
    index_chunks_.push_back(std::move(chunk));
  }
  return 0;
}

File::Geometry File::WeighChunkSize(const MapScan& scan) {
  // Index pages: a run naming chunks beyond the map speaks for another chunk count. One such
  // page is damage; several, outnumbering the pages that agree, are not. A page that fits leads
  // to chunks of its own track, whose first records tell: a page read at a wrong chunk size can
  // name chunks the map gives its track as well as at the right one.
  const uint64_t first = GetNumHeaderChunks();
  const auto entry_at = [this](uint64_t k) { return GetChunkEntry(k); };
  uint64_t pages_agree = 0;
  uint64_t pages_disagree = 0;
  std::vector<uint64_t> named;  // chunks that pages name of their own track
  std::map<uint32_t, TrackEdges> edges;
  for (const auto& chunk : index_chunks_) {
    for (uint64_t p = 0; p < chunk->GetPageCount(); ++p) {
      uint8_t* page = chunk->GetPage(p);
      const PageLook look = LookAt(page, first, entry_count_);
      const uint32_t track = LoadU32(page);
      if (look == PageLook::kForeign) {
        if (track <= kMaxTrackId && ReservedIsZero(page)) ++pages_disagree;  // an index page's shape, its run past the map
        continue;
      }
      if (look != PageLook::kIndex) continue;
      if (!RunInRange(page, first, entry_count_)) {
        ++pages_disagree;
        continue;
      }
      ++pages_agree;
      if (named.size() < kOtherSizeSamples) {
        if (const uint64_t own = FirstOwnChunk(page, first, entry_count_, entry_at); own != 0) named.push_back(own);
      }
      IndexPageRef ref;
      if (track > kMaxTrackId || !ReservedIsZero(page) || ref.Parse(chunk.get(), page) != 0 || ref.IsEmpty()) continue;
      const IndexEntry head = ref.GetEntry(ref.GetFirstSlot());
      const uint64_t tail = ref.GetEntry(ref.GetLastSlot()).chunk;
      const auto [it, added] = edges.try_emplace(track, TrackEdges{head.start, head.chunk, head.start, tail});
      if (added) continue;
      if (head.start < it->second.first_start) it->second = {head.start, head.chunk, it->second.last_start, it->second.newest};
      if (head.start >= it->second.last_start) {
        it->second.last_start = head.start;
        it->second.newest = tail;
      }
    }
  }
  if (pages_disagree >= 2 && pages_disagree > pages_agree) return Geometry::kRefuted;

  // Data chunks: the first frame's block ends at the chunk end. A first record that ends its
  // block at another valid chunk size speaks for that size; any other mismatch is damage.
  std::vector<uint64_t> samples;  // the edges first
  for (const auto& [track, e] : edges) {
    for (const uint64_t k : {e.oldest, e.newest}) {
      const bool listed = std::find(samples.begin(), samples.end(), k) != samples.end();
      if (!listed && k >= first && GetChunkEntry(k) == MapEntry::Make(track, kKindData)) samples.push_back(k);
    }
  }
  if (samples.size() > kGeometrySamples) {
    std::vector<uint64_t> spread;
    for (uint64_t i = 0; i < kGeometrySamples; ++i) spread.push_back(samples[i * samples.size() / kGeometrySamples]);
    samples = std::move(spread);
  }
  const uint64_t spread = std::min<uint64_t>(scan.data.size(), kSpreadSamples);
  for (uint64_t i = 0; i < spread && samples.size() < kSpreadSamples; ++i) {
    const uint64_t k = scan.data[i * scan.data.size() / spread];
    if (std::find(samples.begin(), samples.end(), k) == samples.end()) samples.push_back(k);
  }
  // Chunks of a track that its pages name, whatever their kind byte says, and some of those whose
  // entry keeps a track id under a kind that is not "data" (a kind byte changed).
  const uint64_t marked = std::min<uint64_t>(scan.marked.size(), kOtherSizeSamples);
  for (uint64_t i = 0; i < marked; ++i) named.push_back(scan.marked[i * scan.marked.size() / marked]);
  for (const uint64_t k : named) {
    if (std::find(samples.begin(), samples.end(), k) == samples.end()) samples.push_back(k);
  }
  uint64_t agree = 0;
  uint64_t disagree = 0;
  for (const uint64_t k : samples) {
    AlignedBuffer page;
    if (!page.AllocateUninitialized(kPageSize)) break;
    if (Read(ChunkOffset(k), page.data(), kPageSize) != 0) continue;
    const uint64_t end = FirstBlockEnd(page.data());
    if (end == chunk_size_) {
      ++agree;
    } else if (end != 0 && IsValidChunkSize(end)) {
      ++disagree;
    }
    first_pages_.emplace_back(k, std::move(page));
  }
  if (disagree > agree) return Geometry::kRefuted;
  if (agree > 0) return Geometry::kConfirmed;
  // Nothing at this size confirms it (a store whose chunks in use all lie past the map a larger
  // size gives, or whose kind bytes that point to them were changed): it is refuted where
  // another size the file's length allows is confirmed, and stands unconfirmed where none is.
  return AnotherChunkSizeConfirmed() ? Geometry::kRefuted : Geometry::kUnconfirmed;
}

bool File::AnotherChunkSizeConfirmed() {
  // Each other size the file's length allows (at least three chunks, a map an opening could
  // load), weighed as the header's is: the first records, read at its chunk starts, of data
  // chunks its map shows (or of chunks whose entry keeps a track id under another kind), and of
  // chunks that the pages of its index chunks name of their own track.
  struct OtherSize {
    uint64_t chunk_size;
    uint64_t count;
    uint64_t first;  // its first usable chunk
    uint64_t records_tried = 0;
    uint64_t index_tried = 0;
    bool Wanted() const { return records_tried < kOtherSizeSamples || index_tried < kOtherSizeSamples; }
  };
  const uint64_t area = entry_count_ * chunk_size_;
  std::vector<OtherSize> sizes;
  uint64_t map_end = 0;  // the bytes of the largest of their maps
  for (uint64_t c = kChunkSizeUnit; c < kChunkSizeLimit && area / c >= kMinChunkCount; c += kChunkSizeUnit) {
    if (c == chunk_size_ || area % c != 0) continue;
    const uint64_t n = area / c;
    if (utility::RoundUp(kMapEntrySize * n, kPageSize) > kMaxMapBytes) continue;
    sizes.push_back({c, n, utility::RoundUp(kMapEntrySize * n, c) / c});
    map_end = std::max(map_end, kMapEntrySize * n);
  }
  AlignedBuffer page;
  AlignedBuffer entries;  // the map page of an entry past the loaded map
  if (sizes.empty() || !page.AllocateUninitialized(kPageSize) || !entries.AllocateUninitialized(kPageSize)) {
    return false;
  }
  uint64_t entries_at = 0;  // the map offset of `entries`; 0: none read (it is inside the loaded map)
  const auto entry_at = [&](uint64_t k) -> MapEntry {
    const uint64_t at = kMapEntrySize * k;
    if (at + kMapEntrySize <= map_.size()) return {LoadU32(map_.data() + at)};
    const uint64_t map_page = at & ~(kPageSize - 1);
    if (entries_at != map_page) {
      if (Read(kPageSize + map_page, entries.data(), kPageSize) != 0) return {};
      entries_at = map_page;
    }
    return {LoadU32(entries.data() + (at - map_page))};
  };
  const auto record_fits = [&](const OtherSize& size, uint64_t k) {
    return Read(kPageSize + k * size.chunk_size, page.data(), kPageSize) == 0 &&
           FirstBlockEnd(page.data()) == size.chunk_size;
  };
  const auto page_fits = [&](const OtherSize& size, uint64_t k, uint64_t at) {
    if (Read(kPageSize + k * size.chunk_size + at, page.data(), kPageSize) != 0) return false;
    const uint64_t own = FirstOwnChunk(page.data(), size.first, size.count, entry_at);
    return own != 0 && record_fits(size, own);
  };
  // Entries [from, to) of the map at `bytes`: whether one of the sizes is confirmed by what they
  // point to.
  const auto confirmed = [&](const uint8_t* bytes, uint64_t from, uint64_t to) {
    for (OtherSize& size : sizes) {
      for (uint64_t k = std::max(from, size.first); k < std::min(to, size.count) && size.Wanted(); ++k) {
        const uint8_t* entry = bytes + kMapEntrySize * (k - from);
        const uint8_t kind = entry[kMapEntrySize - 1];
        if (kind == kKindIndex) {
          if (size.index_tried == kOtherSizeSamples) continue;
          ++size.index_tried;
          // Pages are given out from the end of an index chunk: its last page is the first used.
          if (page_fits(size, k, size.chunk_size - kPageSize) || page_fits(size, k, 0)) return true;
          continue;
        }
        const bool marked = (entry[0] | entry[1] | entry[2]) != 0;
        if ((kind != kKindData && !marked) || size.records_tried == kOtherSizeSamples) continue;
        ++size.records_tried;
        if (record_fits(size, k)) return true;
      }
    }
    return false;
  };
  if (confirmed(map_.data(), 0, map_.size() / kMapEntrySize)) return true;
  // The map of a smaller size reaches past the one loaded: read on, a step at a time, while a
  // size still lacks its samples.
  AlignedBuffer step;
  for (uint64_t offset = map_.size(); offset < map_end; offset += kMapStep) {
    const bool wanted = std::any_of(sizes.begin(), sizes.end(), [&](const OtherSize& size) {
      return size.Wanted() && kMapEntrySize * size.count > offset;
    });
    if (!wanted) break;
    const uint64_t size = std::min(kMapStep, utility::RoundUp(map_end, kPageSize) - offset);
    if ((step.empty() && !step.AllocateUninitialized(kMapStep)) || Read(kPageSize + offset, step.data(), size) != 0) {
      return false;
    }
    if (confirmed(step.data(), offset / kMapEntrySize, (offset + size) / kMapEntrySize)) return true;
  }
  return false;
}

int File::RecogniseIndexChunks(MapScan& scan) {
  // A chunk the map calls free (or gives a kind it does not know) may be an index chunk whose
  // kind byte was changed: handing it out would destroy the index. The free chunks are looked
  // at only when what such a loss leaves is seen: data chunks that no index page names and that
  // cannot all be indexed again from their records (a track with two of them, where a crash
  // leaves at most its newest one so; or no free index page to take them; or a track without a
  // page), or a map without any chunk in use (a map page lost whole; in a new store, whose
  // chunks are unwritten, the reads cost little).
  const uint64_t first = GetNumHeaderChunks();
  std::vector<bool> named(entry_count_, false);  // by chunk index: a slot of an index page names it
  std::set<uint32_t> paged;
  bool free_page = false;
  for (const auto& chunk : index_chunks_) {
    for (uint64_t p = 0; p < chunk->GetPageCount(); ++p) {
      const uint8_t* page = chunk->GetPage(p);
      const PageLook look = LookAt(page, first, entry_count_);
      free_page = free_page || look == PageLook::kFree;
      if (look != PageLook::kIndex) continue;
      paged.insert(LoadU32(page));
      for (uint64_t s = 0; s < kSlotsPerPage; ++s) {
        const uint64_t d = SlotChunk(page, s);
        if (d < entry_count_) named[d] = true;
      }
    }
  }
  bool lost = scan.data.empty() && scan.index.empty() && scan.misnamed.empty();
  for (const auto& [track, chunks] : data_chunks_) {
    const auto unnamed = std::count_if(chunks.begin(), chunks.end(), [&](uint64_t k) { return !named[k]; });
    lost = lost || unnamed >= 2 || (unnamed == 1 && (!free_page || paged.count(track) == 0));
  }
  std::vector<uint64_t> candidates = scan.unknown;
  if (lost) {
    for (uint64_t k = first; k < entry_count_; ++k) {
      const uint8_t kind = GetChunkEntry(k).Kind();
      // A "data" chunk that no page names may be the index chunk itself under a changed kind
      // byte: read as data, it holds no frame and would be given back.
      if (kind == kKindFree || (kind == kKindData && !named[k])) {
        candidates.push_back(k);
      }
    }
    std::sort(candidates.begin(), candidates.end());
  }
  AlignedBuffer page;
  if (candidates.empty() || !page.Allocate(kPageSize)) return 0;
  const uint64_t last_page = chunk_size_ - kPageSize;
  for (const uint64_t k : candidates) {
    const bool unknown = std::binary_search(scan.unknown.begin(), scan.unknown.end(), k);
    const bool data = GetChunkEntry(k).Kind() == kKindData;
    // Pages are given out from the end of an index chunk, so its last page is the first used.
    bool looks_index = false;
    bool records = false;
    for (const uint64_t at : {uint64_t{0}, last_page}) {
      if (Read(ChunkOffset(k) + at, page.data(), kPageSize) != 0) continue;
      if (LookAt(page.data(), first, entry_count_) == PageLook::kIndex && LoadU32(page.data()) <= kMaxTrackId &&
          HasRun(page.data())) {
        looks_index = true;
      }
      if (at == 0) records = FirstBlockEnd(page.data()) == chunk_size_;
      // A data chunk whose first record proves its frames stays what the map says.
      if (data && records) break;
    }
    if (looks_index && !(data && records)) {
      const uint64_t loaded = index_chunks_.size() + scan.recognised.size();
      if ((loaded + 1) * chunk_size_ > kMaxIndexChunkBytes) return kIndexChunkAlloc;
      auto chunk = std::make_unique<IndexChunk>();
      if (chunk->Load({this, k}, false) == 0) {
        const PageCounts counts = CountPages(*chunk, first, entry_count_);
        if (counts.index > 0 && counts.foreign == 0) {
          scan.mends.emplace_back(k, MapEntry::Make(GetChunkEntry(k).TrackId(), kKindIndex));
          scan.index.push_back(k);
          scan.recognised.push_back(std::move(chunk));
          continue;
        }
      }
    }
    // A kind no writer uses over frame records: kept out of the free list, not given away.
    if (unknown && records) scan.held.push_back(k);
  }
  std::sort(scan.index.begin(), scan.index.end());
  std::sort(scan.held.begin(), scan.held.end());
  return 0;
}

void File::FindOwners(MapScan& scan, std::set<uint32_t>& tracks) {
  // A chunk that a valid index entry of track T names, and whose frames begin and end at that
  // entry's times, is claimed by T's page. Where the map gives it to T too, or to nobody else,
  // there is nothing to weigh; where the map and the pages name several tracks, the store's
  // other evidence rules tracks out, and the one left gets the chunk. With none or several left
  // the chunk is in dispute: the map stays as it is and no track's index takes it.
  const uint64_t first = GetNumHeaderChunks();
  std::vector<IndexChunk*> chunks;
  for (const auto& c : index_chunks_) chunks.push_back(c.get());
  for (const auto& c : scan.recognised) chunks.push_back(c.get());
  const auto in_use = [&](uint64_t k) {
    return k >= first && k < entry_count_ && !std::binary_search(scan.index.begin(), scan.index.end(), k);
  };
  // Every page of a track with a run: fn(its index chunk, the page, its track id, its run).
  const auto for_each_run = [&](const auto& fn) {
    for (IndexChunk* chunk : chunks) {
      for (uint64_t p = 0; p < chunk->GetPageCount(); ++p) {
        uint8_t* page = chunk->GetPage(p);
        const uint32_t track = LoadU32(page);
        if (track == 0 || track > kMaxTrackId) continue;
        IndexPageRef ref;
        (void)ref.Parse(chunk, page);  // on failure, the run up to the bad entry
        if (!ref.IsEmpty()) fn(chunk, page, track, ref);
      }
    }
  };
  // The chunks that a page names for a track the map does not give them to.
  std::vector<uint64_t> contested;
  for_each_run([&](IndexChunk*, uint8_t*, uint32_t track, const IndexPageRef& ref) {
    for (uint32_t s = ref.GetFirstSlot(); s <= ref.GetLastSlot(); ++s) {
      const uint64_t k = ref.GetEntry(s).chunk;
      if (in_use(k) && !(GetChunkEntry(k) == MapEntry::Make(track, kKindData))) contested.push_back(k);
    }
  });
  std::sort(contested.begin(), contested.end());
  contested.erase(std::unique(contested.begin(), contested.end()), contested.end());
  if (contested.empty()) return;

  // Every page's claim, and the earliest entry of each (chunk, track) for the contested chunks.
  std::vector<PageClaim> claims;
  std::map<std::pair<uint64_t, uint32_t>, IndexEntry> earliest;
  for_each_run([&](IndexChunk* chunk, uint8_t* page, uint32_t track, const IndexPageRef& ref) {
    PageClaim claim{chunk, page, track, UINT64_MAX, 0, {}};
    for (uint32_t s = ref.GetFirstSlot(); s <= ref.GetLastSlot(); ++s) {
      const IndexEntry e = ref.GetEntry(s);
      claim.start = std::min(claim.start, e.start);
      claim.end = std::max(claim.end, e.end);
      if (!in_use(e.chunk)) continue;
      if (claim.chunks.empty() || claim.chunks.back() != e.chunk) claim.chunks.push_back(e.chunk);
      if (!std::binary_search(contested.begin(), contested.end(), e.chunk)) continue;
      auto [it, added] = earliest.emplace(std::make_pair(e.chunk, track), e);
      if (!added && e.start < it->second.start) it->second = e;
    }
    claims.push_back(std::move(claim));
  });
  const auto among = [](const std::vector<uint32_t>& list, uint32_t track) {
    return std::find(list.begin(), list.end(), track) != list.end();
  };
  // Each contested chunk with frames that a page's entry matches: the tracks that may own it.
  struct Contest {
    uint64_t chunk;
    uint64_t from;  // its first and last frame's time
    uint64_t to;
    uint32_t mapped;                  // the map's word on it
    std::vector<uint32_t> matching;   // the tracks whose page's entry its frames match, ascending
    std::vector<uint32_t> candidates; // those and the map's track, ascending
  };
  std::vector<Contest> contests;
  for (const uint64_t d : contested) {
    DataChunk chunk({this, d});
    const TimesResult times = chunk.GetFrameTimes();
    if (times.code != 0 || times.times.empty()) continue;
    const auto has = [&](uint64_t t) { return std::binary_search(times.times.begin(), times.times.end(), t); };
    Contest contest{d, times.times.front(), times.times.back(), MapOwner(GetChunkEntry(d)), {}, {}};
    for (auto it = earliest.lower_bound({d, 0}); it != earliest.end() && it->first.first == d; ++it) {
      if (has(it->second.start) && has(it->second.end)) contest.matching.push_back(it->first.second);
    }
    if (contest.matching.empty()) continue;
    contest.candidates = contest.matching;
    if (contest.mapped != 0 && !among(contest.candidates, contest.mapped)) {
      contest.candidates.insert(std::lower_bound(contest.candidates.begin(), contest.candidates.end(), contest.mapped),
                                contest.mapped);
    }
    contests.push_back(std::move(contest));
  }
  // Who owns each contested chunk (absent: nobody yet), and who owns any chunk, the owners
  // found so far counted: the next opening reads them in the map.
  std::map<uint64_t, uint32_t> owners;
  const auto owner_of = [&](uint64_t k) {
    const auto it = owners.find(k);
    return it != owners.end() ? it->second : MapOwner(GetChunkEntry(k));
  };
  const auto decide = [&](const Contest& c) -> uint32_t {
    // The map and the track's own page agree, or nothing else names an owner.
    if (c.candidates.size() == 1 || (c.mapped != 0 && among(c.matching, c.mapped))) {
      return c.mapped != 0 ? c.mapped : c.matching.front();
    }
    std::set<uint32_t> ruled_out;
    for (const PageClaim& claim : claims) {
      if (!among(c.candidates, claim.track)) continue;
      if (!claim.Names(c.chunk)) {
        // A page's run covers its track's time alone: a chunk whose frames fall inside it
        // belongs to another track.
        if (c.from < claim.end && claim.start < c.to) ruled_out.insert(claim.track);
        continue;
      }
      if (!among(c.matching, claim.track)) continue;
      // The other chunks a claiming page names say whose page it is: its own track for them
      // confirms the page's track id (the map's word on this chunk is then the damage),
      // another track contradicts it.
      for (const uint64_t k : claim.chunks) {
        const uint32_t other = k == c.chunk ? 0 : owner_of(k);
        if (other == 0) continue;
        if (other != claim.track) {
          ruled_out.insert(claim.track);
        } else if (c.mapped != 0 && c.mapped != claim.track) {
          ruled_out.insert(c.mapped);
        }
      }
    }
    std::vector<uint32_t> left;
    for (const uint32_t track : c.candidates) {
      if (ruled_out.count(track) == 0) left.push_back(track);
    }
    return left.size() == 1 ? left.front() : 0;
  };
  // One owner found can settle another chunk named on the same page: decided again until
  // nothing changes, so that the next opening, which finds these owners in the map, decides
  // the same.
  for (size_t round = 0; round <= contests.size(); ++round) {
    bool changed = false;
    for (const Contest& c : contests) {
      const uint32_t owner = decide(c);
      const auto it = owners.find(c.chunk);
      if (owner == (it != owners.end() ? it->second : 0)) continue;
      if (owner == 0) {
        owners.erase(it);
      } else {
        owners[c.chunk] = owner;
      }
      changed = true;
    }
    if (!changed) break;
  }
  for (const Contest& c : contests) {
    const uint32_t owner = owners.count(c.chunk) != 0 ? owners[c.chunk] : 0;
    // The pages that claim the chunk for another track are held back as they are: no track
    // takes them or writes them.
    for (const PageClaim& claim : claims) {
      if (claim.track != owner && among(c.matching, claim.track) && claim.Names(c.chunk)) {
        claim.chunk->SetHeld(claim.page);
      }
    }
    if (owner == 0) {
      disputes_[c.chunk] = {c.candidates, c.from, c.to};
      tracks.insert(c.candidates.begin(), c.candidates.end());
      scan.held.push_back(c.chunk);
      continue;
    }
    if (!(GetChunkEntry(c.chunk) == MapEntry::Make(owner, kKindData))) {
      scan.mends.emplace_back(c.chunk, MapEntry::Make(owner, kKindData));
      scan.held.erase(std::remove(scan.held.begin(), scan.held.end(), c.chunk), scan.held.end());
    }
  }
  std::sort(scan.held.begin(), scan.held.end());
  scan.held.erase(std::unique(scan.held.begin(), scan.held.end()), scan.held.end());
}

bool File::MendsConfirmChunkSize(const MapScan& scan) {
  // A chunk that an index page's entries give back to its track, whose first record ends its
  // block at the chunk end, confirms the size as a data chunk of the map would have.
  AlignedBuffer page;
  uint64_t tried = 0;
  for (const auto& [chunk, entry] : scan.mends) {
    if (entry.Kind() != kKindData || tried == kOtherSizeSamples) continue;
    ++tried;
    if (page.empty() && !page.AllocateUninitialized(kPageSize)) return false;
    if (Read(ChunkOffset(chunk), page.data(), kPageSize) == 0 && FirstBlockEnd(page.data()) == chunk_size_) {
      return true;
    }
  }
  return false;
}

bool File::ShowsData(const MapScan& scan) {
  if (!scan.data.empty() || !scan.marked.empty() || !scan.misnamed.empty()) return true;
  const uint64_t first = GetNumHeaderChunks();
  const auto any_page = [&](const auto& index) {
    for (const auto& chunk : index) {
      for (uint64_t p = 0; p < chunk->GetPageCount(); ++p) {
        const uint8_t* page = chunk->GetPage(p);
        if (LookAt(page, first, entry_count_) == PageLook::kIndex && LoadU32(page) <= kMaxTrackId && HasRun(page)) {
          return true;
        }
      }
    }
    return false;
  };
  if (any_page(index_chunks_) || any_page(scan.recognised)) return true;
  // Where this size has no entries (the map's own chunks, and past its last entry to the end of
  // those chunks) a store of this size holds zeros; another size's map shows through them.
  const auto shows = [](const uint8_t* bytes) {
    const MapEntry entry{LoadU32(bytes)};
    return entry.Kind() == kKindData || MapOwner(entry) != 0;
  };
  for (uint64_t k = 0; k < first; ++k) {
    if (shows(map_.data() + kMapEntrySize * k)) return true;
  }
  for (uint64_t at = kMapEntrySize * entry_count_; at + kMapEntrySize <= map_.size(); at += kMapEntrySize) {
    if (shows(map_.data() + at)) return true;
  }
  // As far as the map of the smallest chunk size reaches.
  const uint64_t smallest_map = utility::RoundUp(kMapEntrySize * (entry_count_ * chunk_size_ / kChunkSizeUnit), kPageSize);
  const uint64_t reach = std::min({first * chunk_size_, smallest_map, kMaxMapBytes});
  AlignedBuffer step;
  for (uint64_t offset = map_.size(); offset < reach; offset += kMapStep) {
    const uint64_t size = std::min(kMapStep, reach - offset);
    // Bytes that cannot be read show nothing to rely on.
    if ((step.empty() && !step.AllocateUninitialized(kMapStep)) || Read(kPageSize + offset, step.data(), size) != 0) {
      return true;
    }
    for (uint64_t at = 0; at < size; at += kMapEntrySize) {
      if (shows(step.data() + at)) return true;
    }
  }
  return false;
}

void File::ListFreeChunks(const MapScan& scan) {
  // The free list is sized once: grown step by step it would be copied, and fresh memory
  // touched, several times over.
  const uint8_t* kinds = map_.data() + kMapEntrySize - 1;  // byte 3 of each entry
  const bool any_held = !scan.held.empty();
  const auto is_free = [&](uint64_t k) {
    const uint8_t kind = kinds[kMapEntrySize * k];
    return kind != kKindData && kind != kKindIndex &&
           !(any_held && std::binary_search(scan.held.begin(), scan.held.end(), k));
  };
  uint64_t free_count = 0;
  for (uint64_t k = GetNumHeaderChunks(); k < entry_count_; ++k) free_count += is_free(k) ? 1 : 0;
  free_chunks_.reserve(free_count);
  for (uint64_t k = GetNumHeaderChunks(); k < entry_count_; ++k) {
    // Free, or a kind this store does not know: free, with its bytes left as they are.
    if (is_free(k)) free_chunks_.push_back(static_cast<uint32_t>(k));
  }
}

int File::ScanIndexPages(std::set<uint32_t>& tracks) {
  // The only page of a track that owns no data chunk, every entry of its run naming a data chunk
  // the map gives to another track that has pages: the page of such a track whose id was
  // changed, which has taken nothing (FindOwners). Not a track; left as it is.
  std::map<uint32_t, uint64_t> pages_of;  // counted when first needed
  const auto stray = [&](const IndexPageRef& ref) {
    const uint32_t track = ref.GetTrackId();
    if (ref.IsEmpty() || data_chunks_.count(track) != 0) return false;
    if (pages_of.empty()) pages_of = CountTrackPages(index_chunks_);
    if (pages_of[track] != 1) return false;
    for (uint32_t s = ref.GetFirstSlot(); s <= ref.GetLastSlot(); ++s) {
      const uint64_t k = ref.GetEntry(s).chunk;
      const MapEntry entry = k >= GetNumHeaderChunks() ? GetChunkEntry(k) : MapEntry{};
      if (entry.Kind() != kKindData || entry.TrackId() == track || pages_of[entry.TrackId()] == 0) return false;
    }
    return true;
  };
  for (const auto& chunk : index_chunks_) {
    for (uint8_t* page : chunk->GetPages()) {
      IndexPageRef ref;
      const int parsed = ref.Parse(chunk.get(), page);
      if (ref.GetTrackId() == 0) {
        // Free, whatever its slots hold: it is cleared when it is given out.
        ListFreeIndexPage(ref);
      } else if (ref.GetTrackId() > kMaxTrackId) {
        // No track can own it: free from now on. Its track id is cleared in memory too, so
        // that no track claims it while it sits on the free list.
        IndexPageRef free = IndexPageRef::MakeFree(chunk.get(), page);
        free.SetTrackId(0);
        ListFreeIndexPage(free);
      } else if (chunk->IsHeld(page) || stray(ref)) {
        continue;
      } else if (parsed != 0) {
        // A bad entry ends the run; the entries before it still index their chunks. The
        // page is written back trimmed, so that the disk agrees with what is kept.
        ref.EndRunBefore(ref.GetLastSlot() + 1);
        if (chunk_size_confirmed_ && ref.Write() != 0) return kInitStalePageWrite;
        tracks.insert(ref.GetTrackId());
      } else if (ref.IsEmpty()) {
        // Stale: a track id without entries. Zeroed on disk; free from the next opening on.
        ref.SetTrackId(0);
        ref.Clear();
        if (chunk_size_confirmed_ && ref.Write() != 0) return kInitStalePageWrite;
      } else {
        tracks.insert(ref.GetTrackId());
      }
    }
  }
  // Track id 0 marks free pages: no track has it.
  for (const auto& [track, chunks] : data_chunks_) {
    if (track != 0) tracks.insert(track);
  }
  return 0;
}

}  // namespace librecorder
