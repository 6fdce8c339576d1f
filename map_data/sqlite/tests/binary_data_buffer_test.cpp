/*
 * Checks that a buffer hands back the caller's own address, and that the registry counts holders
 * per address, under its blob names too. Registry tests release what they retain, so the shared
 * count returns to where it began.
 */
#include "map_data/sqlite/binary_data_buffer.h"

#include <gtest/gtest.h>

#include "map_data/sqlite/blob_buffer_registry.h"

namespace {

TEST(BinaryDataBufferTest, SetDataRefusesNullOrNonPositiveLengthAndEmpties) {
  char bytes[4] = {1, 2, 3, 4};
  struct Case {
    char* data;
    int length;
    bool ok;
  } cases[] = {{nullptr, 10, false}, {bytes, 0, false}, {bytes, -1, false}, {bytes, 4, true}};
  for (const Case& c : cases) {
    BinaryDataBuffer buffer;
    char other[1] = {0};
    // Filled first, so a refused call must also drop earlier bytes: after {bytes, 0} the buffer
    // holds null and length 0, not `other` and 1.
    buffer.setData(other, 1);
    EXPECT_EQ(c.ok, buffer.setData(c.data, c.length)) << c.length;
    EXPECT_EQ(c.ok ? c.data : nullptr, buffer.getData());
    EXPECT_EQ(c.ok ? static_cast<uint32_t>(c.length) : 0u, buffer.getLength());
  }
}

TEST(BinaryDataBufferTest, CopySharesBytesAndSurvivesClearOfOriginal) {
  char bytes[3] = {7, 8, 9};
  BinaryDataBuffer a;
  ASSERT_TRUE(a.setData(bytes, 3));
  BinaryDataBuffer b = a;
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(bytes, b.getData());
  EXPECT_EQ(3u, b.getLength());
}

TEST(BlobBufferRegistryTest, CountsHoldersPerAddress) {
  int block = 0;
  const size_t before = registeredBufferCount();
  // The first retain answers 0, the second 2; releases answer the holders left, 1 then 0.
  EXPECT_EQ(0, retainBuffer(&block));
  EXPECT_EQ(2, retainBuffer(&block));
  EXPECT_EQ(before + 1, registeredBufferCount());
  EXPECT_EQ(1, releaseBuffer(&block));
  EXPECT_EQ(0, releaseBuffer(&block));
  EXPECT_EQ(before, registeredBufferCount());
  // Gone: a further release reports no holder.
  EXPECT_EQ(0, releaseBuffer(&block));
}

TEST(BlobBufferRegistryTest, SingleHolderReleaseFreesAndUnknownOrNullAnswerZero) {
  int block = 0;
  int never = 0;
  const size_t before = registeredBufferCount();
  EXPECT_EQ(0, retainBuffer(&block));
  EXPECT_EQ(0, releaseBuffer(&block));
  EXPECT_EQ(0, releaseBuffer(&never));
  // A first retain answers 0 as well, so only the unchanged count below shows that null was not
  // registered.
  EXPECT_EQ(0, retainBuffer(nullptr));
  EXPECT_EQ(0, releaseBuffer(nullptr));
  EXPECT_EQ(before, registeredBufferCount());
}

TEST(BlobBufferRegistryTest, BlobNamesShareTheRegistry) {
  int block = 0;
  EXPECT_EQ(0, retainBlobBuffer(&block));
  EXPECT_EQ(2, retainBuffer(&block));
  EXPECT_EQ(1, releaseBlobBuffer(&block));
  EXPECT_EQ(0, releaseBuffer(&block));
}

}  // namespace
