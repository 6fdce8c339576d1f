// Lane tile building from bit-writer blobs: the sections of one lane group
// become LaneGroup tables (detailed and simple, forward and backward), the
// attribute decodings (index spans, flag sets, widths), the root's vectors
// and defaults, determinism, and the slot and list rules that reject a
// whole tile.
#include "map_lane/data/lane_tile_builder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <vector>

#include "devkit/fixture/lnds_bit_writer.h"
#include "map_data/lnds_blob/lnds_tile_blob_codes.h"
#include "map_data/tile/tile_data.h"
#include "map_lane/data/lane_memory_pool.h"
#include "map_lane/data/lane_tile_views.h"
#include "qtk/tile_math.h"

namespace lane {
namespace {

using veld::lnds::fixture::BitWriter;
namespace codes = veld::lnds;

using ValueWriter = std::function<void(BitWriter&)>;

// One feature entry: its codes, key kind and the single items of its group
// (each writes its key, then its values).
struct EntrySpec {
  std::vector<uint16_t> codes;
  uint32_t keyKind;
  std::vector<ValueWriter> items;
};

struct TileSpec {
  std::vector<EntrySpec> entries;
  bool sharedLine = true;
};

void writePolyline(BitWriter& w, int deltas) {
  w.bits(4, 5).bits(4, 5).bits(2, 5);
  w.signedBits(10, 5).signedBits(12, 5).signedBits(1, 3);
  w.bits(static_cast<uint32_t>(deltas), 4);
  for (int i = 0; i < deltas; ++i) w.signedBits(1, 5).signedBits(-1, 5).signedBits(0, 3);
}

// A blob with section 1: the feature list (q0), a tile id table (q1) and,
// when asked, one shared line (q3); dictionaries u32 {71017}, u8 {2}; id
// dictionaries A {0xA0, 0xA1} and B {0xB0}.
std::vector<uint8_t> writeBlob(const TileSpec& spec) {
  BitWriter w;
  w.bit(1).bit(0).bit(0).bits(0, 29);
  const size_t s1 = w.offsetSlot();
  w.var(1).bits(71017, 32).var(1).bits(2, 8);
  w.patchOffset(s1, w.here());
  const uint32_t presence = 0x1u | 0x2u | (spec.sharedLine ? 0x8u : 0u);
  for (uint32_t bit = 0; bit < 8; ++bit) w.bit((presence >> bit) & 1u);
  w.bits(0, 24);
  const size_t q0 = w.offsetSlot();
  const size_t q1 = w.offsetSlot();
  const size_t q3 = spec.sharedLine ? w.offsetSlot() : 0;
  w.bits(100, 32).bits(0, 3);
  w.var(2).bits(0xA0, 64).bits(0xA1, 64);
  w.var(1).bits(0xB0, 64);
  w.patchOffset(q0, w.here());
  w.var(spec.entries.size());
  std::vector<size_t> groupSlots;
  for (const EntrySpec& e : spec.entries) {
    w.bits(e.codes.size(), 8);
    for (uint16_t c : e.codes) w.bits(c, 16);
    w.bits(e.keyKind, 4);
    groupSlots.push_back(w.rawSlot());
  }
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    w.patchOffset(groupSlots[i], w.here());
    w.bits(0, 2).var(spec.entries[i].items.size());
    for (const ValueWriter& item : spec.entries[i].items) item(w);
  }
  w.patchOffset(q1, w.here());
  w.var(1).bits(0x12345, 32);
  if (spec.sharedLine) {
    w.patchOffset(q3, w.here());
    w.var(1).bit(0);
    writePolyline(w, 2);
  }
  return w.blob();
}

// Key kind 1: flag 0 and local number 3.
void groupKey(BitWriter& w) { w.align().bit(0).var(3).align(); }

void detailedSection(BitWriter& w, uint32_t lanes) {
  w.var(500).bit(0).var(lanes);
  for (uint32_t l = 0; l < lanes; ++l) {
    w.bits(1, 3).bits(1, 8).bits(1, 8).var(10 + l).var(20 + l).bits(3, 3);
    w.bits(1, 8).var(0).bits(2, 3).bits(5, 4).bits(9, 4);  // one range: idA[0], span (5, 9)
    w.bit(0).var(7);
  }
  w.bit(1);
  for (uint32_t b = 0; b < 2 * lanes; ++b) {
    if (b == 0) {
      // Kind 1, one part: one marking, the shared line 0 forward.
      w.bits(1, 3).bits(1, 7).bits(1, 8);
      w.var(0).bit(1).bit(0).bit(0).bit(1).bits(3, 4).bit(0).bit(0).bits(0, 3);
      w.bits(11, 32).bits(12, 32).var(0).bits(1, 8).var(0).var(13);
      w.bit(1).bit(0).bit(1).var(0);
    } else {
      w.bits(4, 3).var(900 + b);
    }
  }
  w.var(0).var(0);
}

void simpleSection(BitWriter& w, uint32_t width) { w.var(501).bit(0).bit(1).var(3).var(4).bits(width, 8); }

void attributeWord(BitWriter& w) { w.bits(2, 4).bits(1, 5).bits(3, 2).bits(4, 3).bits(5, 3).bits(6, 3).var(77); }

void laneIds(BitWriter& w, uint32_t count) {
  w.var(count);
  for (uint32_t i = 0; i < count; ++i) w.var(40 + i);
}

class LaneTileBuilderTest : public ::testing::Test {
 protected:
  LaneTileBuilderTest() { LanePoolManager::create(); }
  ~LaneTileBuilderTest() override { LanePoolManager::destroy(); }

  static uint32_t tileId() { return mortonTileId(27000, 5000, 15); }

  // A record of the given blobs (blob numbers 1, 2, ...).
  LaneTileData build(const std::vector<std::vector<uint8_t>>& blobs, int32_t status = 0) {
    veld::TileDataSet array(static_cast<uint32_t>(blobs.size()));
    array.setTileId(static_cast<int32_t>(tileId()));
    for (uint32_t i = 0; i < blobs.size(); ++i) {
      void* copy = malloc(blobs[i].size());
      memcpy(copy, blobs[i].data(), blobs[i].size());
      array.getTileData(i)->setData(copy, static_cast<int32_t>(blobs[i].size()));
      array.getTileData(i)->setDataType(static_cast<int32_t>(i + 1));
    }
    veld::lnds::LndsTileBlobData record;
    record.tileId = tileId();
    record.status = status;
    record.tileData = &array;
    return BuildLaneTile(record);
  }

  // Detailed forward (2 lanes) and simple backward sections of one group,
  // its lane ids, attribute word and a signal.
  static TileSpec mainGroup(uint32_t laneIdCount = 2, uint32_t width = 35) {
    TileSpec spec;
    spec.entries.push_back({{codes::kCodeLaneSectionForward, codes::kCodeLaneIdList, codes::kCodeRoadAttributeWord,
                             codes::kCodeSignalStart32310, codes::kCodeRangeList, codes::kCodeValueSpan1},
                            1,
                            {[laneIdCount](BitWriter& w) {
                              groupKey(w);
                              detailedSection(w, 2);
                              laneIds(w, laneIdCount);
                              attributeWord(w);
                              w.bit(1).var(500).var(1).bits(3, 3).bits(4, 5).bits(3, 4).bits(15, 4);
                              w.bits(1000, 16).bits(3, 4).bits(17, 5).bit(1);
                            }}});
    spec.entries.push_back({{codes::kCodeSimpleSectionBackward}, 1, {[width](BitWriter& w) {
                              groupKey(w);
                              simpleSection(w, width);
                            }}});
    return spec;
  }
};

TEST_F(LaneTileBuilderTest, SectionsOfOneGroup) {
  LaneTileData tile = build({writeBlob(mainGroup())});
  ASSERT_FALSE(tile.empty());
  const fb::LaneTile* root = tile.root();
  EXPECT_EQ(root->tileId(), tileId());
  EXPECT_EQ(root->status(), 0);
  ASSERT_EQ(VectorLength(root->laneGroups()), 2u);
  const fb::LaneGroup* detailed = root->laneGroups()->Get(0);
  const fb::LaneGroup* simple = root->laneGroups()->Get(1);
  // One group id (directed: bit 31 set for flag 0, blob number 1, local 3).
  const int64_t groupId = static_cast<int64_t>((uint64_t{tileId()} << 32) | (1ull << 31) | (1ull << 21) | 3u);
  EXPECT_EQ(detailed->groupId(), groupId);
  EXPECT_EQ(simple->groupId(), groupId);
  EXPECT_FALSE(detailed->reverse());
  EXPECT_TRUE(simple->reverse());
  EXPECT_EQ(detailed->sectionId(), 500);
  EXPECT_EQ(simple->sectionId(), 501);
  EXPECT_EQ(detailed->simpleWidth(), 0);
  EXPECT_EQ(simple->simpleWidth(), 35);
  EXPECT_EQ(detailed->sectionValue32(), 71017);

  // Detailed lanes: ranges with the index span (5, 9), lane ids in order.
  ASSERT_EQ(VectorLength(detailed->lanes()), 2u);
  const fb::Lane* lane0 = detailed->lanes()->Get(0);
  EXPECT_EQ(lane0->kind(), 1);
  EXPECT_EQ(lane0->laneId(), 40);
  EXPECT_EQ(detailed->lanes()->Get(1)->laneId(), 41);
  ASSERT_EQ(VectorLength(lane0->ranges()), 1u);
  EXPECT_EQ(lane0->ranges()->Get(0)->key(), 0xA0);
  EXPECT_EQ(lane0->ranges()->Get(0)->spec()->kind(), 2u);
  EXPECT_EQ(lane0->ranges()->Get(0)->spec()->value(), 589829u);
  ASSERT_NE(lane0->shape(), nullptr);
  EXPECT_EQ(lane0->shape()->valuesB()->Get(0), 20u);
  // Four boundaries; the first one's part uses the shared line forward.
  ASSERT_EQ(VectorLength(detailed->boundaries()), 4u);
  const fb::BoundaryPart* part = detailed->boundaries()->Get(0)->parts()->Get(0);
  ASSERT_NE(part->geometry(), nullptr);
  EXPECT_EQ(VectorLength(part->geometry()->points()), 3u);
  const fb::BoundaryMarking* marking = part->markings()->Get(0);
  EXPECT_EQ(marking->objectId(), 0xB0);
  EXPECT_TRUE(marking->flagA());
  EXPECT_EQ(marking->code4(), 3);    // flag bit 3: bits 11-14 of the code word
  EXPECT_EQ(marking->code11(), 0u);  // flag bit 2 clear
  EXPECT_EQ(marking->code4b(), 0);   // flag bit 4 clear
  EXPECT_EQ(marking->value32(), 71017);
  EXPECT_EQ(marking->valueC(), 13u);
  EXPECT_EQ(detailed->boundaries()->Get(1)->kind(), 4);

  // The simple section: one default lane and two default boundaries.
  ASSERT_EQ(VectorLength(simple->lanes()), 1u);
  EXPECT_EQ(simple->lanes()->Get(0)->shape(), nullptr);
  EXPECT_EQ(VectorLength(simple->lanes()->Get(0)->ranges()), 1u);
  EXPECT_EQ(simple->lanes()->Get(0)->value32(), 77);
  ASSERT_EQ(VectorLength(simple->boundaries()), 2u);
  const fb::BoundaryMarking* defaultMarking = simple->boundaries()->Get(1)->parts()->Get(0)->markings()->Get(0);
  EXPECT_EQ(defaultMarking->code4(), 1);
  EXPECT_EQ(defaultMarking->value32(), 71017);
  EXPECT_EQ(defaultMarking->bytes()->Get(0), 2);

  // The signal: an entry of list A on the detailed section only, with no
  // flag bytes (0xFFFF) and its part 5.
  ASSERT_NE(detailed->signals(), nullptr);
  ASSERT_EQ(VectorLength(detailed->signals()->entriesA()), 1u);
  const fb::SignalEntry* entry = detailed->signals()->entriesA()->Get(0);
  EXPECT_EQ(static_cast<uint16_t>(entry->value16()), 0xFFFF);
  EXPECT_TRUE(entry->hasParts());
  ASSERT_EQ(VectorLength(entry->parts()->part5()), 1u);
  EXPECT_EQ(entry->parts()->part5()->Get(0)->span().value(), 1000);
  EXPECT_EQ(entry->parts()->part5()->Get(0)->span().bits4to8(), 17);
  EXPECT_FLOAT_EQ(entry->ranges()->specs()->Get(0)->startFraction(), 3.0f / 15.0f);
  EXPECT_EQ(detailed->signals()->entriesB(), nullptr);
  ASSERT_NE(detailed->signals()->itemsA(), nullptr);
  EXPECT_EQ(detailed->signals()->itemsA()->size(), 0u);
  EXPECT_EQ(VectorLength(simple->signals()->entriesA()), 0u);

  // The road of the group: width byte 35 of the simple section, the
  // attribute word unpacked.
  ASSERT_EQ(VectorLength(root->laneGroupRoads()), 1u);
  const fb::LaneGroupRoad* road = root->laneGroupRoads()->Get(0);
  EXPECT_FLOAT_EQ(road->laneWidth(), 3.5f);
  EXPECT_EQ(road->extent()->first(), 3);
  EXPECT_EQ(road->extent()->second(), 4);
  RoadAttributeBitsView bits(road->attributes());
  EXPECT_EQ(bits.bits0to3(), 2);
  EXPECT_EQ(bits.bits4to8(), 1);  // the default, not stored
  EXPECT_EQ(bits.value(), 77u);
  EXPECT_FALSE(road->hasName());
  ASSERT_NE(road->name(), nullptr);
  EXPECT_EQ(road->name()->size(), 0u);
  ASSERT_EQ(VectorLength(root->laneGroupLinks()), 1u);
  EXPECT_EQ(VectorLength(root->referencedTileIds()), 1u);
  EXPECT_EQ(root->referencedTileIds()->Get(0), 0x12345);
}

TEST_F(LaneTileBuilderTest, RootVectorsDefaultsAndWidths) {
  // Without a simple section the width is 3.0; a status of -1 is the default.
  TileSpec spec = mainGroup();
  spec.entries.pop_back();
  LaneTileData tile = build({writeBlob(spec)}, -1);
  ASSERT_FALSE(tile.empty());
  const fb::LaneTile* root = tile.root();
  EXPECT_EQ(root->status(), -1);
  EXPECT_EQ(root->tileFlag(), 0);
  EXPECT_FLOAT_EQ(root->laneGroupRoads()->Get(0)->laneWidth(), 3.0f);
  // Every vector is written, empty or not.
  EXPECT_NE(root->laneGroups(), nullptr);
  EXPECT_NE(root->sharedObjects(), nullptr);
  EXPECT_NE(root->laneGroupFeatures(), nullptr);
  EXPECT_NE(root->markingArrows(), nullptr);
  EXPECT_NE(root->markingTexts(), nullptr);
  EXPECT_NE(root->rangeValues(), nullptr);
  EXPECT_NE(root->laneSegmentSets(), nullptr);
  EXPECT_NE(root->linearObjects(), nullptr);
  EXPECT_NE(root->renderPoints(), nullptr);
  EXPECT_NE(root->roadAreas(), nullptr);
  EXPECT_NE(root->linkedAreas(), nullptr);
  EXPECT_NE(root->curbLines(), nullptr);
  EXPECT_NE(root->pointGroups(), nullptr);
  EXPECT_NE(root->objectRefsA(), nullptr);
  EXPECT_NE(root->objectIdSets(), nullptr);
  EXPECT_NE(root->namedObjects(), nullptr);
  EXPECT_NE(root->objectSequences(), nullptr);
  EXPECT_NE(root->segmentPairs(), nullptr);
  EXPECT_NE(root->stringTable(), nullptr);
  EXPECT_NE(root->objectRefsB(), nullptr);

  // A record without blobs: a valid tile of empty vectors.
  veld::lnds::LndsTileBlobData empty;
  empty.tileId = 99;
  empty.status = 4;
  LaneTileData none = BuildLaneTile(empty);
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none.tileId(), 99u);
  EXPECT_EQ(none.status(), 4);
  EXPECT_EQ(VectorLength(none.root()->laneGroups()), 0u);
  EXPECT_NE(none.root()->stringTable(), nullptr);
}

TEST_F(LaneTileBuilderTest, TheSameRecordGivesTheSameBytes) {
  const std::vector<uint8_t> blob = writeBlob(mainGroup());
  LaneTileData first = build({blob});
  LaneTileData second = build({blob});
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(memcmp(first.bytes(), second.bytes(), first.size()), 0);
}

TEST_F(LaneTileBuilderTest, RecordsThatRejectTheWholeTile) {
  struct Case {
    const char* name;
    TileSpec spec;
    bool builds;
  };
  std::vector<Case> cases;
  cases.push_back({"lane id list one short", mainGroup(1), false});
  TileSpec duplicate = mainGroup();
  duplicate.entries.push_back({{codes::kCodeRangeByte, codes::kCodeLaneSectionForward}, 1, {[](BitWriter& w) {
                                 groupKey(w);
                                 w.bit(1);
                                 detailedSection(w, 1);
                               }}});
  cases.push_back({"a late duplicate slot", duplicate, false});
  TileSpec firstUntaken = mainGroup();
  firstUntaken.entries.push_back({{codes::kCodeLaneSectionForward}, 1, {[](BitWriter& w) {
                                    groupKey(w);
                                    detailedSection(w, 1);
                                  }}});
  cases.push_back({"an untaken first value ends its item", firstUntaken, true});
  TileSpec noRanges;
  noRanges.entries.push_back({{codes::kCodeSimpleSectionForward, codes::kCodeSignalStart95}, 1, {[](BitWriter& w) {
                                groupKey(w);
                                simpleSection(w, 30);
                              }}});
  cases.push_back({"a signal entry without ranges", noRanges, false});
  TileSpec noLine = mainGroup();
  noLine.sharedLine = false;
  cases.push_back({"a boundary naming a missing shared line", noLine, false});
  for (const Case& c : cases) {
    LaneTileData tile = build({writeBlob(c.spec)});
    EXPECT_EQ(!tile.empty(), c.builds) << c.name;
  }
  // Without a pool nothing is built.
  LanePoolManager::destroy();
  veld::lnds::LndsTileBlobData empty;
  EXPECT_TRUE(BuildLaneTile(empty).empty());
  LanePoolManager::create();
}

TEST_F(LaneTileBuilderTest, StopsAndTheirIndex) {
  struct Case {
    bool indexed;
    int32_t indexValue;
  };
  for (const Case& c : {Case{false, -1}, Case{true, 9}}) {
    TileSpec spec = mainGroup();
    std::vector<uint16_t> entryCodes = {codes::kCodeStopList};
    if (c.indexed) entryCodes.push_back(codes::kCodeStopIndex);
    spec.entries.push_back({entryCodes, 1, {[c](BitWriter& w) {
                              groupKey(w);
                              w.var(1).bits(55, 64).var(1).bits(2, 16).bits(66, 64).var(0).var(0).var(0);
                              w.bits(3, 5).bits(2, 5).signedBits(1, 4).signedBits(2, 4).signedBits(0, 3);
                              w.bits(7, 16).bits(8, 16).bit(0);
                              if (c.indexed) w.bits(55, 64).var(1).bits(9, 32);
                            }}});
    LaneTileData tile = build({writeBlob(spec)});
    ASSERT_FALSE(tile.empty());
    const fb::LaneGroup* detailed = tile.root()->laneGroups()->Get(0);
    ASSERT_NE(detailed->stops(), nullptr);
    ASSERT_EQ(VectorLength(detailed->stops()->entries()), 1u);
    const fb::StopPoint* point = detailed->stops()->entries()->Get(0)->point();
    EXPECT_EQ(point->stamp()->key(), 55);
    EXPECT_EQ(point->value64(), 66);
    EXPECT_EQ(point->indexValue(), c.indexValue);
    EXPECT_EQ(point->position()->valueA(), 7);
    EXPECT_EQ(detailed->stops()->entries()->Get(0)->extra(), nullptr);
  }
}

TEST_F(LaneTileBuilderTest, StringsAndGroupsOfSeveralBlobs) {
  // Two blobs: the second blob's group ids carry its blob number; the
  // groups of both are written.
  LaneTileData tile = build({writeBlob(mainGroup()), writeBlob(mainGroup())});
  ASSERT_FALSE(tile.empty());
  ASSERT_EQ(VectorLength(tile.root()->laneGroups()), 4u);
  const int64_t first = tile.root()->laneGroups()->Get(0)->groupId();
  const int64_t third = tile.root()->laneGroups()->Get(2)->groupId();
  EXPECT_EQ((static_cast<uint64_t>(first) >> 21) & 0x3FF, 1u);
  EXPECT_EQ((static_cast<uint64_t>(third) >> 21) & 0x3FF, 2u);
  // The tile id table's value appears once.
  EXPECT_EQ(VectorLength(tile.root()->referencedTileIds()), 1u);
}

}  // namespace
}  // namespace lane
