#include "librecorder/index_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "librecorder/file.h"
#include "librecorder/result_codes.h"
#include "memory_store.h"
#include "platform/memory_file_system.h"

namespace {

constexpr uint64_t C = 262144;
using Op = platform::MemoryFileData::Op;

class IndexChunkTest : public testing::Test {
 protected:
  void SetUp() override {
    store_builder::StoreBuilder store(C, 4, 1);
    store.PutBytes(store.ChunkOffset(3) + 100, {1, 2, 3});
    data_ = librecorder_test::PutStore(fs_, "/s/store", store);
    ASSERT_EQ(file_.Init("/s/store", 0, C, 1).code, 0);
  }
  platform::MemoryFileSystem fs_;
  std::shared_ptr<platform::MemoryFileData> data_;
  librecorder::File file_{0, fs_};
};

TEST_F(IndexChunkTest, LoadReadsTheWholeChunk) {
  librecorder::IndexChunk chunk;
  ASSERT_EQ(chunk.Load({&file_, 3}, false), 0);
  EXPECT_EQ(chunk.GetPageCount(), C / 4096);
  EXPECT_EQ(chunk.GetPages().size(), C / 4096);
  EXPECT_EQ(chunk.GetPage(0)[101], 2);
  data_->fault = [](Op op, uint64_t, uint64_t) { return op == Op::kRead; };
  EXPECT_EQ(chunk.Load({&file_, 3}, false), librecorder::kIndexChunkRead);
}

TEST_F(IndexChunkTest, FormatAndClearZeroTheChunkOnDisk) {
  librecorder::IndexChunk chunk;
  ASSERT_EQ(chunk.Load({&file_, 3}, true), 0);
  EXPECT_TRUE(librecorder_test::ReadStore(*data_).IsZero(4096 + 3 * C, C));
  chunk.GetPage(5)[9] = 7;
  ASSERT_EQ(chunk.WritePage(chunk.GetPage(5), chunk.GetPage(5)), 0);
  EXPECT_EQ(librecorder_test::ReadStore(*data_).bytes()[4096 + 3 * C + 5 * 4096 + 9], 7);
  ASSERT_EQ(chunk.Clear(), 0);
  EXPECT_TRUE(librecorder_test::ReadStore(*data_).IsZero(4096 + 3 * C, C));
  data_->fault = [](Op op, uint64_t, uint64_t) { return op == Op::kWrite; };
  EXPECT_EQ(chunk.Clear(), librecorder::kIndexChunkFormat);
  EXPECT_EQ(chunk.Load({&file_, 3}, true), librecorder::kIndexChunkFormat);
  // A page pointer from elsewhere is refused rather than written at a wrong offset.
  alignas(4096) static uint8_t foreign[4096];
  data_->fault = nullptr;
  EXPECT_EQ(chunk.WritePage(foreign, foreign), librecorder::kIndexPageWrite);
}

// What is on disk, page by page, for pages of zeros and for pages in use, through every change
// in memory, every page write and a clear.
TEST_F(IndexChunkTest, PagesOnDiskFollowEveryChangeAndWrite) {
  librecorder::IndexChunk chunk;
  ASSERT_EQ(chunk.Load({&file_, 3}, false), 0);
  uint8_t* used = chunk.GetPage(0);  // holds 1, 2, 3 at 100
  uint8_t* zero = chunk.GetPage(1);
  EXPECT_TRUE(chunk.IsPageOnDisk(used));
  EXPECT_TRUE(chunk.IsPageOnDisk(zero));
  used[101] = 9;
  zero[4095] = 1;
  EXPECT_FALSE(chunk.IsPageOnDisk(used));
  EXPECT_FALSE(chunk.IsPageOnDisk(zero));
  used[101] = 2;
  zero[4095] = 0;
  EXPECT_TRUE(chunk.IsPageOnDisk(used)) << "the same bytes again";
  EXPECT_TRUE(chunk.IsPageOnDisk(zero));
  // Written: a used page becomes zeros, a zero page gets bytes.
  std::fill(used, used + 4096, 0);
  zero[0] = 5;
  ASSERT_EQ(chunk.WritePage(used, used), 0);
  ASSERT_EQ(chunk.WritePage(zero, zero), 0);
  EXPECT_TRUE(chunk.IsPageOnDisk(used));
  EXPECT_TRUE(chunk.IsPageOnDisk(zero));
  used[100] = 1;
  zero[0] = 0;
  EXPECT_FALSE(chunk.IsPageOnDisk(used));
  EXPECT_FALSE(chunk.IsPageOnDisk(zero));
  // An image written over a page: the page in memory is not what is on disk.
  alignas(4096) static uint8_t image[4096];
  image[7] = 3;
  ASSERT_EQ(chunk.WritePage(chunk.GetPage(2), image), 0);
  EXPECT_FALSE(chunk.IsPageOnDisk(chunk.GetPage(2)));
  ASSERT_EQ(chunk.Clear(), 0);
  for (uint64_t p = 0; p < chunk.GetPageCount(); ++p) EXPECT_TRUE(chunk.IsPageOnDisk(chunk.GetPage(p))) << p;
  EXPECT_FALSE(chunk.IsPageOnDisk(image));
}

}  // namespace
