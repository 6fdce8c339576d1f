/*
 * Exercises how tile data objects share, replace and free one raw buffer, and how tile sets and
 * the read-info record act at their edges. Setting data on a tile registers it as a holder in the
 * blob registry, so the tests read ownership from the counts that retainBlobBuffer and
 * releaseBlobBuffer return. A buffer goes when its last holder does, either through free() or
 * through the tile's release callback.
 */
#include "map_data/tile/tile_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "map_data/sqlite/blob_buffer_registry.h"
#include "map_data/tile/tile_data_ext_info.h"

namespace veld {
namespace {

// The callback is a plain function pointer and carries no state, so the count lives in a global
// that the test sets to zero first.
int g_released = 0;
void countRelease(void*, int32_t) { ++g_released; }

// Two TileData given the same buffer: the first one destroyed leaves it
// alive, the second frees it (AddressSanitizer reports a double free or a
// leak otherwise).
TEST(TileDataTest, SharedBufferIsFreedByTheLastHolder) {
  auto* bytes = static_cast<uint8_t*>(malloc(32));
  bytes[31] = 7;
  auto first = std::make_unique<TileData>();
  auto second = std::make_unique<TileData>();
  ASSERT_TRUE(first->setData(bytes, 32));
  ASSERT_TRUE(second->setData(bytes, 32));
  first.reset();
  EXPECT_EQ(7, static_cast<uint8_t*>(second->getData())[31]);  // still readable
  second.reset();
  EXPECT_EQ(0, releaseBlobBuffer(bytes));  // no longer registered
}

TEST(TileDataTest, NegativeSizeKeepsTheBufferAndSameBufferIsNotRegisteredTwice) {
  TileData t;
  EXPECT_EQ(1, t.dataType());
  EXPECT_FALSE(t.isValid());
  void* a = malloc(8);
  ASSERT_TRUE(t.setData(a, 8));
  int32_t dummy = 0;
  // The negative size is refused before the pointer is taken over. Were it accepted, a stack
  // address would later reach free().
  EXPECT_FALSE(t.setData(&dummy, -1));
  EXPECT_EQ(a, t.getData());
  EXPECT_EQ(8, t.getSize());
  // Same buffer: only the size changes; one holder stays registered.
  ASSERT_TRUE(t.setData(a, 0));
  EXPECT_EQ(0, t.getSize());
  EXPECT_FALSE(t.isValid());
  EXPECT_EQ(2, retainBlobBuffer(a));  // was 1: registered once
  // Gives back the test's own hold, 2 to 1, which leaves the tile as sole holder; otherwise the
  // replacement below would not free the buffer.
  EXPECT_EQ(1, releaseBlobBuffer(a));
  // Replacing the buffer frees the old one (its only holder).
  void* b = malloc(4);
  ASSERT_TRUE(t.setData(b, 4));
  EXPECT_EQ(0, releaseBlobBuffer(a));
}

TEST(TileDataTest, ReleaseCallbackDecidesHowTheBufferGoes) {
  static uint8_t callerOwned[16] = {1, 2, 3};
  g_released = 0;
  {
    TileData t;
    // The array is static, so free() on it would be undefined behaviour; this callback just
    // counts, once, when the tile leaves scope.
    t.setReleaseCallback(&countRelease);
    ASSERT_TRUE(t.setData(callerOwned, sizeof(callerOwned)));
  }
  EXPECT_EQ(1, g_released);
  EXPECT_EQ(3, callerOwned[2]);
}

TEST(TileDataTest, TileDataSetEntries) {
  TileDataSet set(3);
  EXPECT_EQ(3, set.getCount());
  EXPECT_NE(nullptr, set.getTileData(2));
  EXPECT_EQ(nullptr, set.getTileData(3));
  ASSERT_TRUE(set.getTileData(0)->setData(malloc(10), 10));  // freed by resize
  set.resize(0);
  EXPECT_EQ(0, set.getCount());
  EXPECT_EQ(nullptr, set.getTileData(0));
  set.resize(2);
  EXPECT_EQ(2, set.getCount());
  EXPECT_FALSE(set.getTileData(1)->isValid());
  TileDataSet empty(0);
  EXPECT_EQ(nullptr, empty.getTileData(0));
  EXPECT_EQ(kTileDataFlagNothing, empty.readState());
}

TEST(TileDataExtInfoTest, KindsAndValues) {
  EXPECT_EQ(nullptr, TileDataExtInfo::create(0));
  EXPECT_EQ(nullptr, TileDataExtInfo::create(2));
  TileDataExtInfo::release(nullptr);
  TileDataExtInfo* info = TileDataExtInfo::create(1);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(0, TileDataExtInfo::getReadCost(info));
  EXPECT_EQ(0, TileDataExtInfo::getErrorCode(info));
  EXPECT_EQ(0, TileDataExtInfo::getState(info));
  EXPECT_TRUE(TileDataExtInfo::setState(info, kTileDataStateFromMemCache));
  EXPECT_TRUE(TileDataExtInfo::setReadCost(info, 12));
  EXPECT_TRUE(TileDataExtInfo::setErrorCode(info, 19));
  // The state began at 0, so reading 8 back does not tell whether setState replaces the old bits
  // or adds to them.
  EXPECT_EQ(8, TileDataExtInfo::getState(info));
  EXPECT_EQ(12, TileDataExtInfo::getReadCost(info));
  EXPECT_EQ(19, TileDataExtInfo::getErrorCode(info));
  EXPECT_FALSE(TileDataExtInfo::setState(nullptr, 1));
  EXPECT_EQ(0, TileDataExtInfo::getState(nullptr));
  TileDataExtInfo::release(info);
}

}  // namespace
}  // namespace veld
