// The context of one lane tile build (internal to the builder): the
// FlatBuffers builder on the lane pool, the lane group records assembled
// from the decoded blobs, the tile-wide lists and the offset list of every
// root vector. All its containers take their memory from the lane pool.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <vector>

#include "map_data/lnds_blob/lnds_messages.h"
#include "map_data/lnds_blob/lnds_tile_blob_records.h"
#include "map_lane/data/lane_allocators.h"
#include "map_lane/data/lane_tile_generated.h"

namespace lane {

template <typename T>
using PoolVector = std::vector<T, LaneAllocator<T>>;
template <typename T>
using Offsets = PoolVector<flatbuffers::Offset<T>>;

// Named numbers of the build.
constexpr size_t kLaneBuilderInitialBytes = 524288;
constexpr size_t kLaneBuilderEmptyBytes = 256;
constexpr uint8_t kLaneRangeByteStart = 255;
constexpr uint16_t kLaneNameNumber = 37;
constexpr float kLaneDefaultWidth = 3.0f;
constexpr double kLaneWidthPerDecimetre = 0.1;
constexpr uint16_t kLaneFlagSetNone = 0xFFFF;
constexpr uint32_t kLaneStyleMainKey = 71017;
constexpr const char* kLaneDefaultLanguage = "zh-Hans";
// The largest lane tile a build writes: lines that many parts share could
// otherwise multiply a small blob past what a buffer can hold.
constexpr size_t kLaneTileMaxBytes = size_t{128} << 20;

// One signal under assembly and its slots.
struct SignalRecord {
  uint16_t code = 0;
  const veld::lnds::LndsRangeList* ranges = nullptr;
  bool hasItemKey = false;
  uint64_t itemKey = 0;
  bool hasValue8 = false;
  uint8_t value8 = 0;
  uint8_t byteB = 0;
  uint8_t byteC = 0;
  const veld::lnds::LndsBits8* flagP = nullptr;
  const veld::lnds::LndsBits7* flagQ = nullptr;
  const veld::lnds::LndsBitArray8* flagR = nullptr;
  const veld::lnds::LndsBitArray8* flagS = nullptr;
  const veld::lnds::LndsValue3And1* codes = nullptr;
  const veld::lnds::LndsValue6And1* extent = nullptr;
  // The seven parts: codes 1, 12, 2, 3, 4, 5, 6.
  const void* parts[7] = {};
};

// The slots of one lane group, filled from its attribute records.
struct GroupRecord {
  int64_t id = 0;
  const veld::lnds::LndsLaneSection* detailedForward = nullptr;
  const veld::lnds::LndsLaneSection* detailedBackward = nullptr;
  const veld::lnds::LndsSimpleSection* simpleForward = nullptr;
  const veld::lnds::LndsSimpleSection* simpleBackward = nullptr;
  const veld::lnds::LndsPolyline* referenceLine = nullptr;
  const veld::lnds::LndsRoadAttributeWord* attributeWord = nullptr;
  const veld::lnds::LndsKeyedRefSet* keyedRefSet = nullptr;
  const veld::lnds::LndsPairLists* pairLists = nullptr;
  const veld::lnds::LndsNumberedStrings* names = nullptr;
  const veld::lnds::LndsU64List* laneIds = nullptr;
  const veld::lnds::LndsPointMarkList* pointMarks = nullptr;
  const veld::lnds::LndsKeyedLists* keyedLists = nullptr;
  const veld::lnds::LndsStopList* stops = nullptr;
  const veld::lnds::LndsGroupObjectList* objects = nullptr;
  const veld::lnds::LndsGroupDetail* detail = nullptr;
  PoolVector<const veld::lnds::LndsIdSelectorList*> linkLists;
  PoolVector<const veld::lnds::LndsConnectorList*> connectorSets;
  PoolVector<const veld::lnds::LndsRangeListWithBits*> markEntries;
  PoolVector<const veld::lnds::LndsGroupTag*> tags;
  PoolVector<const veld::lnds::LndsIdNumberValue*> stopIndex;
  PoolVector<veld::lnds::LndsIdPair> valueIndex;
  PoolVector<const veld::lnds::LndsMarkingArrow*> arrows;
  PoolVector<const veld::lnds::LndsMarkingText*> texts;
  PoolVector<const veld::lnds::LndsPointGroup*> pointGroups;
  PoolVector<const veld::lnds::LndsGroupFeature*> features;
  // entriesA-D, itemsA-C of the signals.
  PoolVector<SignalRecord> signals[7];
  uint8_t linkFlag = 0;
  uint8_t rangeByte = kLaneRangeByteStart;
  uint8_t attribute8A = 0;
  uint8_t attribute8B = 0;
  uint8_t attribute8C = 0;
  uint8_t attribute8D = 0;
  bool hasValue64 = false;
  int64_t value64 = 0;
};

using GroupIndex =
    std::map<int64_t, GroupRecord, std::less<int64_t>, LaneAllocator<std::pair<const int64_t, GroupRecord>>>;

struct BuildContext {
  explicit BuildContext(size_t initialBytes) : builder(initialBytes, &allocator) {}

  LaneFlatBufferAllocator allocator;
  flatbuffers::FlatBufferBuilder builder;
  GroupIndex groups;
  std::set<uint8_t, std::less<uint8_t>, LaneAllocator<uint8_t>> sharedKinds;
  veld::lnds::LndsTileExtension extension = veld::lnds::LndsTileExtensionZero();
  PoolVector<fb::LaneObjectRef> refsA;
  PoolVector<fb::LaneObjectRef> refsB;
  PoolVector<int32_t> referencedTileIds;
  PoolVector<fb::LaneRangeValue> rangeValues;
  PoolVector<uint64_t> idsKind1;
  PoolVector<uint64_t> idsKind2;
  flatbuffers::Offset<fb::ObjectIdSets> objectIdSets;
  Offsets<fb::LaneGroup> laneGroups;
  Offsets<fb::LaneGroupRoad> laneGroupRoads;
  Offsets<fb::LaneGroupLinkSet> laneGroupLinks;
  Offsets<fb::SharedObjectEntry> sharedObjects;
  Offsets<fb::LaneGroupFeature> laneGroupFeatures;
  Offsets<fb::MarkingArrow> markingArrows;
  Offsets<fb::MarkingText> markingTexts;
  Offsets<fb::LaneSegmentSet> laneSegmentSets;
  Offsets<fb::LinearObject> linearObjects;
  Offsets<fb::RenderPoint> renderPoints;
  Offsets<fb::RoadArea> roadAreas;
  Offsets<fb::LinkedArea> linkedAreas;
  Offsets<fb::CurbLine> curbLines;
  Offsets<fb::PointGroup> pointGroups;
  Offsets<fb::NamedObject> namedObjects;
  Offsets<fb::ObjectSequence> objectSequences;
  Offsets<fb::SegmentPair> segmentPairs;
  Offsets<flatbuffers::String> stringTable;

  // The blob being converted.
  const veld::lnds::LndsTileRecord* tile = nullptr;
  uint32_t tileId = 0;
  uint16_t blobNumber = 0;
  // Strings of the earlier blobs (the base of this blob's name indexes).
  uint32_t stringBase = 0;

  ~BuildContext() { veld::lnds::ReleaseLndsTileExtension(extension); }
};

// Object ids (lane_tile.fbs): directed from a local reference word,
// undirected from a local number; the tile of the object in bits 63-32.
uint64_t DirectedId(uint32_t tileId, uint16_t blobNumber, uint32_t localWord);
uint64_t UndirectedId(uint32_t tileId, uint16_t blobNumber, uint32_t localNumber);
// The tile an object reference names: this tile, or entry `number` of a
// tile-id table; false when the index is outside the table.
bool RefTile(const BuildContext& ctx, const veld::lnds::LndsU32List& table, const veld::lnds::LndsObjectRef& ref,
             uint32_t& tileId);
// The directed id of an object reference through a tile-id table; 0 when it
// cannot be resolved.
uint64_t RefId(const BuildContext& ctx, const veld::lnds::LndsU32List& table, const veld::lnds::LndsObjectRef& ref);

// Geometry: tile-relative lines (false for a line without deltas), absolute
// micro-degree lines and single positions.
bool TileRelativeLine(BuildContext& ctx, const veld::lnds::LndsPolyline& line, int64_t heightBase, bool reverse,
                      flatbuffers::Offset<fb::LanePolyline>& out);
fb::LaneVec3d TileRelativePoint(const BuildContext& ctx, const veld::lnds::LndsPoint3& point, int64_t heightBase);
fb::LaneVec3d TileRelativePointOf(uint32_t tileId, const veld::lnds::LndsPoint3& point, int64_t heightBase);
flatbuffers::Offset<fb::LanePolyline> AbsoluteLine(BuildContext& ctx, const veld::lnds::LndsPoint3* points,
                                                   uint32_t count);
// a / (2^n - 1) in single precision (0 for n = 0).
float Fraction(uint32_t value, uint8_t bits);
fb::LaneFraction2 FractionPair(const veld::lnds::LndsFractionRange& range);
// The coded value of a range spec: kind 2 an index span (end << 16 | start),
// kinds 3 and 4 two fractions, others only the kind.
fb::LaneRangeSpec RangeSpec(const veld::lnds::LndsRangeSpec& spec);
flatbuffers::Offset<fb::LaneRangeList> RangeList(BuildContext& ctx, const veld::lnds::LndsRangeList& list);
flatbuffers::Offset<fb::LaneShape> Shape(BuildContext& ctx, const veld::lnds::LndsShapeLists& shape);
// The flag set of a signal's four optional bytes (0xFFFF without any).
uint16_t FlagSet(const SignalRecord& signal);

// The lane group tables of one group record's sections (false fails the
// build).
bool BuildLaneGroups(BuildContext& ctx, GroupRecord& group, const GroupRecord* twin);

}  // namespace lane
