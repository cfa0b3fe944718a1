#include "librecorder/index_chunk.h"

#include <mutex>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"

namespace librecorder {

int IndexChunk::Load(ChunkRef where, bool format) {
  if (where.file == nullptr) return format ? kIndexChunkFormat : kIndexChunkRead;
  File& file = *where.file;
  std::lock_guard<utility::RecursiveMutex> lock(file.GetMutex());
  where_ = where;
  const uint64_t c = file.GetChunkSize();
  if (!buffer_.Allocate(c)) return kIndexChunkAlloc;
  const uint64_t offset = file.ChunkOffset(where.chunk);
  if (format) return file.Write(offset, buffer_.data(), c) == 0 ? 0 : kIndexChunkFormat;
  return file.Read(offset, buffer_.data(), c) == 0 ? 0 : kIndexChunkRead;
}

int IndexChunk::Clear() {
  if (where_.file == nullptr || buffer_.empty()) return kIndexChunkFormat;
  buffer_.Zero();
  return where_.file->Write(where_.file->ChunkOffset(where_.chunk), buffer_.data(), buffer_.size()) == 0
             ? 0
             : kIndexChunkFormat;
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
  return where_.file->Write(offset, source, kPageSize) == 0 ? 0 : kIndexPageWrite;
}

}  // namespace librecorder
