// Lane tile handles and read views over small builder-written tiles:
// adoption (copied, taken, refused), shared copies, the status and tile id
// defaults, the mask widening, and reads of absent tables, fields and
// elements.
#include "map_lane/data/lane_tile_data.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "map_lane/data/lane_tile_views.h"

namespace lane {
namespace {

// A tile with one road (an empty attribute table when `emptyAttributes`,
// none otherwise) and a three-point reference line.
std::vector<uint8_t> smallTile(bool withStatus, bool emptyAttributes) {
  // A FlatBuffer is written children first: the line, the attributes, the road and the vectors
  // must be finished before the table that refers to them is started, because a table under
  // construction cannot hold another one being built.
  flatbuffers::FlatBufferBuilder builder;
  const fb::LaneVec3d points[] = {fb::LaneVec3d(116.1, 39.9, 10), fb::LaneVec3d(116.2, 39.8, 11),
                                  fb::LaneVec3d(116.3, 39.7, 12)};
  auto line = fb::CreateLanePolyline(builder, builder.CreateVectorOfStructs(points, 3));
  flatbuffers::Offset<fb::RoadAttributeBits> attributes;
  // A finished table with no fields is still present, so attributes() returns a pointer to it.
  // Without this call the field is absent and attributes() returns null, and the view test tells
  // the two apart.
  if (emptyAttributes) attributes = fb::RoadAttributeBitsBuilder(builder).Finish();
  fb::LaneGroupRoadBuilder road(builder);
  road.add_groupId(0x1234);
  road.add_referenceLine(line);
  if (emptyAttributes) road.add_attributes(attributes);
  road.add_laneWidth(3.5f);
  std::vector<flatbuffers::Offset<fb::LaneGroupRoad>> roads = {road.Finish()};
  auto roadVector = builder.CreateVector(roads);
  const std::vector<int32_t> referenced = {7, 9};
  auto referencedVector = builder.CreateVector(referenced);
  fb::LaneTileBuilder tile(builder);
  if (withStatus) tile.add_status(4);
  // The id has its top bit set, so a read through a signed type would not give it back.
  tile.add_tileId(0x80000123u);
  tile.add_laneGroupRoads(roadVector);
  tile.add_referencedTileIds(referencedVector);
  builder.Finish(tile.Finish());
  // The bytes are copied out because the builder frees its buffer when the function returns.
  return std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
}

// Gives a test a heap block to hand over with the copy flag off; the tests do not free it
// afterwards.
uint8_t* mallocCopy(const std::vector<uint8_t>& bytes) {
  auto* block = static_cast<uint8_t*>(malloc(bytes.size()));
  memcpy(block, bytes.data(), bytes.size());
  return block;
}

TEST(LaneTileData, AdoptsVerifiedBytesCopiedOrTaken) {
  std::vector<uint8_t> bytes = smallTile(true, false);
  LaneTileData copied;
  ASSERT_TRUE(copied.adoptBytes(bytes.data(), bytes.size(), true));
  EXPECT_NE(copied.bytes(), bytes.data());
  EXPECT_EQ(copied.tileId(), 0x80000123u);
  EXPECT_EQ(copied.status(), 4);
  EXPECT_EQ(copied.root()->tileFlag(), 0);

  LaneTileData taken;
  const std::vector<uint8_t> noStatus = smallTile(false, false);
  uint8_t* block = mallocCopy(noStatus);
  ASSERT_TRUE(taken.adoptBytes(block, noStatus.size(), false));
  // The same address shows that the block itself was taken over and not copied.
  EXPECT_EQ(taken.bytes(), block);
  // No status stored: the default.
  EXPECT_EQ(taken.status(), -1);

  // Refused: the handle keeps what it had.
  LaneTileData kept = copied;
  EXPECT_FALSE(kept.adoptBytes(nullptr, 10, true));
  EXPECT_FALSE(kept.adoptBytes(bytes.data(), 0, true));
  std::vector<uint8_t> damaged = bytes;
  damaged[0] = 0xF0;  // the root offset points outside
  EXPECT_FALSE(kept.adoptBytes(damaged.data(), damaged.size(), true));
  // The builder fills its buffer from the back, so the first half keeps the root offset but loses
  // what was written first, such as the points.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  EXPECT_FALSE(kept.adoptBytes(cut.data(), cut.size(), true));
  // Equal root pointers show that four refusals neither cleared the handle nor gave it another
  // block.
  EXPECT_EQ(kept.root(), copied.root());

  LaneTileData none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.status(), kLaneTileNoRootStatus);
  EXPECT_EQ(none.tileId(), 0u);
}

TEST(LaneTileData, CopiesShareAndOutliveTheOriginal) {
  std::vector<uint8_t> bytes = smallTile(true, false);
  LaneTileData copy;
  {
    LaneTileData original;
    ASSERT_TRUE(original.adoptBytes(mallocCopy(bytes), bytes.size(), false));
    copy = original;
    EXPECT_EQ(copy.useCount(), 2);
  }
  EXPECT_EQ(copy.useCount(), 1);
  ASSERT_NE(copy.root(), nullptr);
  // The original handle is gone here, so this read depends on the copy alone keeping the block
  // alive.
  EXPECT_EQ(copy.root()->referencedTileIds()->Get(1), 9);
  LaneTileData moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.tileId(), 0x80000123u);
}

// Some bits widen to their whole group: bits 0 to 2 give 7, and bits 4, 5 and 12 give 0x1030. For
// example 0x21 has bits 0 and 5 set and becomes 7 | 0x1030 = 0x1037, while bits 3 and 20 stay as
// they are.
TEST(LaneTileData, MaskWidening) {
  struct Case {
    uint32_t mask, widened;
  };
  const Case cases[] = {{2, 7}, {16, 0x1030}, {8, 8}, {0, 0}, {1u << 12, 0x1030}, {0x21, 0x1037}, {1u << 20, 1u << 20}};
  for (const Case& c : cases) EXPECT_EQ(LaneTileData::widenMask(c.mask), c.widened) << c.mask;
}

TEST(LaneTileViews, AbsentTablesFieldsAndElements) {
  struct Case {
    bool emptyAttributes;
    int32_t bits0to3, bits4to8, bits11to13;
  };
  // With no table the view answers 11, 23 and -1. With an empty table it decodes a stored value of
  // 0, which gives 0, 1 and 0.
  const Case cases[] = {{false, 11, 23, -1}, {true, 0, 1, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = smallTile(true, c.emptyAttributes);
    LaneTileData tile;
    ASSERT_TRUE(tile.adoptBytes(bytes.data(), bytes.size(), true));
    const fb::LaneGroupRoad* road = TableAt(tile.root()->laneGroupRoads(), 0);
    ASSERT_NE(road, nullptr);
    RoadAttributeBitsView bits(road->attributes());
    EXPECT_EQ(bits.bits0to3(), c.bits0to3);
    EXPECT_EQ(bits.bits4to8(), c.bits4to8);
    EXPECT_EQ(bits.bits11to13(), c.bits11to13);
    // The raw value is 0 in both cases, so it cannot tell an absent table from an empty one; the
    // decoded fields can.
    EXPECT_EQ(bits.value(), 0u);

    // Element i = length reads as absent.
    EXPECT_EQ(TableAt(tile.root()->laneGroupRoads(), 1), nullptr);
    const LaneVec3 last = PointAt(road->referenceLine(), 2);
    EXPECT_DOUBLE_EQ(last.x, 116.3);
    const LaneVec3 beyond = PointAt(road->referenceLine(), 3);
    EXPECT_EQ(beyond.x, 0.0);
    EXPECT_EQ(beyond.z, 0.0);
    EXPECT_EQ(ScalarAt(tile.root()->referencedTileIds(), 2), 0);
    // The largest 32-bit index is tried because a bounds check that adds one to it would wrap to 0
    // and let it through.
    EXPECT_EQ(ScalarAt(tile.root()->referencedTileIds(), 0xFFFFFFFFu), 0);
    // Vectors that were not written have length 0 and no elements.
    EXPECT_EQ(VectorLength(tile.root()->laneGroups()), 0u);
    EXPECT_EQ(TableAt(tile.root()->laneGroups(), 0), nullptr);
    EXPECT_EQ(StructAt(tile.root()->rangeValues(), 0).value(), 0u);
    // A view over no table reads its fallbacks.
    LaneTableView<fb::LaneGroupRoad> noRoad(nullptr);
    EXPECT_EQ(noRoad.read(&fb::LaneGroupRoad::groupId, int64_t{0}), 0);
    LaneTableView<fb::LaneGroupRoad> view(road);
    // The same accessor over a real road returns the written value, so the 0 read above came from
    // the fallback.
    EXPECT_EQ(view.read(&fb::LaneGroupRoad::groupId, int64_t{0}), 0x1234);
    EXPECT_FLOAT_EQ(view.read(&fb::LaneGroupRoad::laneWidth, 0.0f), 3.5f);
    EXPECT_EQ(RangeSpecOf(nullptr).value, 0u);
  }
}

}  // namespace
}  // namespace lane
