#pragma once
// Puts a builder's store into a memory file system, sparse as it was built.

#include <memory>

#include "platform/memory_file_system.h"
#include "support/store_builder/store_builder.h"
#include "support/store_builder/store_reader.h"

namespace librecorder_test {

inline std::shared_ptr<platform::MemoryFileData> PutStore(platform::MemoryFileSystem& fs,
                                                          const std::filesystem::path& path,
                                                          const store_builder::StoreBuilder& store) {
  auto data = fs.File(path);
  data->pages.clear();
  for (const auto& [page, bytes] : store.pages()) {
    if (page * store_builder::kPage < store.size()) data->WriteBytes(page * store_builder::kPage, bytes.data(), bytes.size());
  }
  data->size = store.size();
  data->writes.clear();
  return data;
}

inline store_builder::StoreReader ReadStore(const platform::MemoryFileData& data) {
  return store_builder::StoreReader(data.ToBytes());
}

}  // namespace librecorder_test
