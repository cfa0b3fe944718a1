#include "librecorder/index_chunk.h"

#include <cstring>
#include <mutex>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "platform/memory_advice.h"

namespace librecorder {

namespace {

// FNV-1a over a page, 64 bits at a time: a page written back unchanged is told apart from a
// changed one without a second copy of the chunk. A page of zeros, what most pages of an
// index chunk are, is not hashed: it is marked 0, and a page marked 0 is on disk only while it
// is all zeros (a changed page whose hash happens to be 0 is merely written once more).
uint64_t PageHash(const uint8_t* page) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (uint64_t i = 0; i < kPageSize; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, page + i, 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
  }
  return hash;
}

bool IsZeroPage(const uint8_t* page) {
  uint64_t any = 0;
  for (uint64_t i = 0; i < kPageSize; i += 64) {
    for (uint64_t j = 0; j < 64; j += 8) {
      uint64_t word = 0;
      std::memcpy(&word, page + i + j, 8);
      any |= word;
    }
    if (any != 0) return false;
  }
  return true;
}

constexpr uint64_t kZeroPageMark = 0;

uint64_t PageMark(const uint8_t* page) { return IsZeroPage(page) ? kZeroPageMark : PageHash(page); }

}  // namespace

int IndexChunk::Load(ChunkRef where, bool format) {
  if (where.file == nullptr) return format ? kIndexChunkFormat : kIndexChunkRead;
  File& file = *where.file;
  std::lock_guard<utility::RecursiveMutex> lock(file.GetMutex());
  where_ = where;
  const uint64_t c = file.GetChunkSize();
  // A buffer that the read fills is not zeroed first: writing every page of fresh memory costs
  // a page fault each, more than the read itself. A failed read leaves zeros, as ever.
  if (!buffer_.AllocateUninitialized(c)) return kIndexChunkAlloc;
  // The read or the format fills every page: a large chunk then faults in per 2 MiB.
  platform::AdviseWholeUse(buffer_.data(), c);
  if (format) buffer_.Zero();
  const uint64_t offset = file.ChunkOffset(where.chunk);
  const int code = format ? (file.Write(offset, buffer_.data(), c) == 0 ? 0 : kIndexChunkFormat)
                         : (file.Read(offset, buffer_.data(), c) == 0 ? 0 : kIndexChunkRead);
  if (code == kIndexChunkRead) buffer_.Zero();
  on_disk_.resize(GetPageCount());
  for (uint64_t p = 0; p < GetPageCount(); ++p) on_disk_[p] = PageMark(GetPage(p));
  free_listed_.assign(GetPageCount(), false);
  held_.assign(GetPageCount(), false);
  return code;
}

bool IndexChunk::IsFreeListed(const uint8_t* page) const {
  if (page < buffer_.data() || page >= buffer_.data() + buffer_.size()) return false;
  const uint64_t p = PageNumber(page);
  return p < free_listed_.size() && free_listed_[p];
}

void IndexChunk::SetFreeListed(const uint8_t* page, bool listed) {
  if (page < buffer_.data() || page >= buffer_.data() + buffer_.size()) return;
  const uint64_t p = PageNumber(page);
  if (p < free_listed_.size()) free_listed_[p] = listed;
}

bool IndexChunk::IsHeld(const uint8_t* page) const {
  if (page < buffer_.data() || page >= buffer_.data() + buffer_.size()) return false;
  const uint64_t p = PageNumber(page);
  return p < held_.size() && held_[p];
}

void IndexChunk::SetHeld(const uint8_t* page) {
  if (page < buffer_.data() || page >= buffer_.data() + buffer_.size()) return;
  const uint64_t p = PageNumber(page);
  if (p < held_.size()) held_[p] = true;
}

bool IndexChunk::IsPageOnDisk(const uint8_t* page) const {
  if (page < buffer_.data() || page >= buffer_.data() + buffer_.size()) return false;
  const uint64_t p = PageNumber(page);
  if (p >= on_disk_.size()) return false;
  return on_disk_[p] == kZeroPageMark ? IsZeroPage(page) : on_disk_[p] == PageHash(page);
}

int IndexChunk::Clear() {
  if (where_.file == nullptr || buffer_.empty()) return kIndexChunkFormat;
  buffer_.Zero();
  if (where_.file->Write(where_.file->ChunkOffset(where_.chunk), buffer_.data(), buffer_.size()) != 0) {
    return kIndexChunkFormat;
  }
  for (uint64_t p = 0; p < on_disk_.size(); ++p) on_disk_[p] = kZeroPageMark;
  return 0;
}

std::vector<uint8_t*> IndexChunk::GetPages() {
  std::vector<uint8_t*> pages;
  pages.reserve(GetPageCount());
  for (uint64_t p = 0; p < GetPageCount(); ++p) pages.push_back(GetPage(p));
  return pages;
}

int IndexChunk::WritePage(const uint8_t* page, const uint8_t* source) {
  if (where_.file == nullptr) return kIndexPageWrite;
  std::lock_guard<utility::RecursiveMutex> lock(where_.file->GetMutex());
  return WritePageUnlocked(page, source);
}

int IndexChunk::WritePageUnlocked(const uint8_t* page, const uint8_t* source) {
  if (where_.file == nullptr || page < buffer_.data() || page >= buffer_.data() + buffer_.size()) {
    return kIndexPageWrite;
  }
  const auto within = static_cast<uint64_t>(page - buffer_.data());
  const uint64_t offset = where_.file->ChunkOffset(where_.chunk) + within;
  if (where_.file->Write(offset, source, kPageSize) != 0) return kIndexPageWrite;
  if (PageNumber(page) < on_disk_.size()) on_disk_[PageNumber(page)] = PageMark(source);
  return 0;
}

}  // namespace librecorder
