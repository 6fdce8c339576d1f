// LndsTile: the in-memory lane data of one lane tile, filled by the lane
// tile reader and read by the lane element creators. Every record is
// all-zero constructible, and all zero is a legal state of each (counts 0,
// null pointers, empty strings, ids 0). Nested variable-length arrays are a
// count and a pointer into the tile's arena; they live until the tile is
// read again or destroyed. Sections are owned vectors of fixed-size records.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_lane/data/lane_tile_arena.h"

namespace veld {
namespace lnds {

// The tile arena's block size.
constexpr uint32_t kLndsTileArenaBlockBytes = 81920;
// rangeStart and rangeEnd of a low-level road without points.
constexpr uint16_t kLndsNoPointRange = 0xFFFF;

struct LaneVec3d {
  double x;
  double y;
  double z;
};

// The 16-bit count limits a line to 65535 points. The reader drops a longer list whole, leaving
// count 0 and a null pointer, and does not cut it short.
struct LaneGeometry {
  uint16_t pointsCnt;
  LaneVec3d* points;
};

// Carries either a start and end fraction or one uv pair; the field that holds it decides which.
struct LaneFloat2 {
  float first;
  float second;
};

// Kinds 3 and 4: two floats (by their bits); kind 2: a point index span,
// start in the low and end in the high 16 bits of `first`.
struct LaneCodedValue {
  // Tells how to read the next two words. A float 0.5 is held as 0x3F000000 and must be copied
  // back bit for bit, not converted; a span of points 2 to 5 is 0x00050002 in `first` with 0 in
  // `second`.
  uint32_t code;
  uint32_t first;
  uint32_t second;
};

// Filled from a stored object reference: idA is its source key, idB its object id and value its
// tile id.
struct LaneIdPair {
  uint64_t idA;
  uint64_t idB;
  uint32_t value;
};

// ---------------------------------------------------------------------------
// Lane groups and their nested records

struct LaneBoundarySegment {
  uint64_t id;
  bool flagA;
  bool flagB;
  uint32_t typeCode;
  uint32_t valueA;
  uint16_t valueB;
  uint8_t codeA;
  uint32_t valueC;
  // With 8 bits, a stored list of 256 or more codes is left out, while the other fields of the
  // segment are still read.
  uint8_t markingCodeCount;
  uint8_t* markingCodes;
  LaneCodedValue coded;
  uint32_t valueD;
  uint32_t valueE;
  uint32_t valueF;
};

// Segments and points are read independently, so either can be empty while the other is not.
struct LaneBoundary {
  uint8_t segmentCount;
  LaneBoundarySegment* segments;
  LaneGeometry geometry;
};

struct LaneBoundaryGroup {
  uint32_t kind;
  uint8_t boundaryCount;
  LaneBoundary* boundaries;
};

// The three lists are not parallel: each has its own count, and an index into one means nothing in
// another.
struct LaneIdSet {
  uint8_t idCountA;
  uint8_t idCountB;
  uint64_t* idsA;
  uint64_t* idsB;
  uint8_t codeCount;
  uint32_t* codes;
};

struct LaneConnectorItem {
  uint64_t id;
  LaneCodedValue coded;
};

struct LaneConnector {
  int32_t code;
  LaneIdSet idSet;
  uint16_t itemCount;
  LaneConnectorItem* items;
  uint32_t valueA;
  uint64_t id;
};

// Holds the same stored reference as LaneIdPair, with the object id in `key`. A reference whose
// object id is 0 leaves an all-zero record that still counts, so key 0 marks an unused spot.
struct LaneSpot {
  uint64_t valueA;
  uint64_t key;
  uint32_t valueB;
};

struct LaneIdValue {
  uint64_t id;
  uint32_t value;
};

struct LaneAttrBytes {
  int16_t first;
  int16_t second;
  bool flag;
};

struct LaneAttrPair {
  uint32_t low;
  uint32_t high;
};

struct LaneAttrSpan {
  int16_t value;
  uint8_t codeA;
  uint8_t codeB;
  bool flag;
};

struct LaneAttrMixed {
  LaneAttrSpan a;
  LaneAttrSpan b;
  bool flag;
};

struct LaneAttrFlaggedByte {
  uint8_t value;
  bool flag;
};

struct LaneAttrFlaggedWord {
  uint32_t value;
  bool flag;
};

struct LaneAttrFlaggedShort {
  int16_t value;
  bool flag;
};

// Seven independent lists, any of which may be empty. Each count has 8 bits, so a stored list of
// more than 255 entries is left out by itself and the other six are unaffected.
struct LaneAttrBlock {
  uint8_t bytesCount;
  LaneAttrBytes* bytesList;
  uint8_t pairCount;
  LaneAttrPair* pairList;
  uint8_t mixedCount;
  LaneAttrMixed* mixedList;
  uint8_t flaggedByteCount;
  LaneAttrFlaggedByte* flaggedByteList;
  uint8_t flaggedWordCount;
  LaneAttrFlaggedWord* flaggedWordList;
  uint8_t shortByteCount;
  LaneAttrSpan* shortByteList;
  uint8_t flaggedShortCount;
  LaneAttrFlaggedShort* flaggedShortList;
};

// hasAttrs and hasRange are stored flags copied as they are, not derived from attrs or rangeValue;
// attrs is filled whatever hasAttrs says. limitSet and rangeSet tell a stored value of 0 from no
// value.
struct LaneInfo {
  uint16_t spanCount;
  LaneCodedValue* spans;
  int16_t flagBits;
  uint32_t typeCode;
  uint32_t limit;
  bool limitSet;
  bool hasAttrs;
  LaneAttrBlock attrs;
  bool hasRange;
  uint32_t rangeValue;
  bool rangeSet;
};

// The fields from hasAttrs to rangeSet must keep the names they have in LaneInfo, because one
// reader template fills both types.
struct LaneEdgeInfo {
  uint64_t id;
  uint8_t typeCode;
  uint32_t codeA;
  uint32_t codeB;
  int16_t flagBits;
  bool hasAttrs;
  LaneAttrBlock attrs;
  bool hasRange;
  uint32_t rangeValue;
  bool rangeSet;
};

struct LaneSpanSet {
  uint32_t typeCode;
  uint16_t spanCount;
  LaneCodedValue* spans;
  uint16_t flagBits;
  uint32_t subKind;
};

// A stored link with object id 0 is left all zero, its id sets unread, but it keeps its place in
// the set.
struct LaneLink {
  uint64_t id;
  uint16_t idSetCount;
  LaneIdSet* idSets;
};

struct LaneLinkSet {
  uint16_t linkCount;
  LaneLink* links;
};

struct LaneMark {
  uint64_t id;
  LaneFloat2 offset;
  uint8_t code;
};

struct LaneModelKeyEntry {
  int16_t valueA;
  uint8_t codeA;
  int16_t valueB;
  uint8_t codeB;
};

// The id with its code and the entries come from two separately optional stored parts, so entries
// may be present while keyId is 0.
struct LaneModelKey {
  uint64_t keyId;
  int16_t keyCode;
  LaneModelKeyEntry* entries;
  uint32_t entryCount;
};

// All fields except `key` come from an optional stored body. Without it they stay 0, and `key` may
// still be filled.
struct LaneGroupModel {
  uint64_t modelId;
  uint16_t modelVariant;
  uint16_t type;
  uint64_t ownerId;
  uint16_t urlIndex;
  LaneVec3d pos;
  uint16_t rotation;
  uint16_t scale;
  uint32_t valueA;
  uint8_t codeA;
  LaneModelKey key;
};

struct LaneGroupModelRef {
  LaneModelKey key;
  uint64_t refKey;
};

// Every nested list lies in the tile's arena, so a plain copy of a group shares its lists and
// lasts no longer than they do. The counts differ in width: boundary groups, connectors and both
// pair lists stop at 255, spots and marks at 65535, and the other lists of the group count in 32
// bits.
struct LaneGroup {
  uint64_t id;
  uint64_t linkId;
  uint64_t refId;
  uint8_t groupType;
  uint32_t groupAttr;
  uint32_t mainkey;
  uint8_t subkey;
  uint32_t idsACount;
  uint64_t* idsA;
  uint32_t idsBCount;
  uint64_t* idsB;
  uint8_t boundaryGroupCount;
  LaneBoundaryGroup* boundaryGroups;
  uint8_t connectorCount;
  LaneConnector* connectors;
  uint16_t spotCount;
  uint32_t groupFlag;
  LaneSpot* spots;
  uint8_t pairCountA;
  LaneIdValue* pairsA;
  uint8_t pairCountB;
  LaneIdValue* pairsB;
  uint32_t laneInfoCountA;
  uint32_t laneInfoCountB;
  uint32_t laneInfoCountC;
  uint32_t edgeInfoCountA;
  uint32_t edgeInfoCountB;
  LaneInfo* laneInfosA;
  LaneInfo* laneInfosB;
  LaneInfo* laneInfosC;
  LaneEdgeInfo* edgeInfosA;
  LaneEdgeInfo* edgeInfosB;
  uint32_t spanSetCount;
  LaneSpanSet* spanSets;
  uint32_t linkSetCount;
  LaneLinkSet* linkSets;
  uint16_t markCount;
  LaneMark* marks;
  LaneGroupModel* models;
  uint32_t modelCount;
  uint32_t modelRefCount;
  LaneGroupModelRef* modelRefs;
};

// ---------------------------------------------------------------------------
// Records of the other sections

struct LaneLowLevelRoad {
  uint64_t roadId = 0;
  uint32_t attrA = 0;
  uint32_t attrB = 0;
  uint32_t attrC = 0;
  uint32_t attrD = 0;
  uint32_t attrE = 0;
  uint8_t attrF = 0;
  uint32_t attrG = 0;
  LaneGeometry geometry{};
  bool flagA = false;
  bool flagB = false;
  // A string needs its destructor run, so a record with one has to live in a section vector. The
  // reader constructs arena records in raw memory and never destroys them one by one.
  std::string name;
  uint64_t refId = 0;
  uint32_t level = 0;
  uint8_t codeA = 0;
  // First and last drawn point, both included, as indexes into geometry.points. A road of 10
  // points trimmed by 2 in front and 3 at the back holds 2 and 6.
  uint16_t rangeStart = 0;
  uint16_t rangeEnd = 0;
  float width = 0;
};

struct LaneIdList {
  uint64_t id;
  uint8_t idCount;
  uint64_t* ids;
};

struct LaneIdGroup {
  uint64_t id;
  uint8_t kind;
  uint32_t listCount;
  LaneIdList* lists;
};

// Points, uvs and indexes have separate counts. The 16-bit indexes can reach every point, as a
// geometry holds at most 65535.
struct LaneMesh {
  uint8_t attr;
  LaneGeometry geometry;
  uint32_t uvCount;
  LaneFloat2* uvs;
  uint32_t indexCount;
  uint16_t* indexValues;
};

struct LaneMarkingGroupShape {
  uint8_t kind;
  LaneGeometry geometry;
  uint32_t indexCountA;
  uint16_t* indexValuesA;
  uint32_t indexCountB;
  uint16_t* indexValuesB;
  uint16_t valueA;
  uint8_t codeA;
};

struct LaneMarkingGroupPart {
  uint8_t kind;
  uint8_t codeA;
  LaneVec3d pos;
  uint16_t valueA;
  uint16_t valueB;
  LaneGeometry geometry;
  uint32_t indexCountA;
  uint16_t* indexValuesA;
  uint32_t indexCountB;
  uint16_t* indexValuesB;
  uint8_t codeB;
};

struct LaneMarkingGroupOutline {
  uint8_t kind;
  LaneGeometry geometry;
  uint16_t valueA;
  uint8_t codeA;
};

struct LaneAnchor {
  LaneVec3d pos;
  uint16_t valueA;
  uint8_t codeA;
};

// The reader fills this section when arrows, texts or marking objects are requested.
struct LaneMarkingGroup {
  uint64_t id;
  uint8_t partCount;
  uint8_t outlineCount;
  uint8_t anchorCountA;
  uint8_t anchorCountB;
  uint32_t valueA;
  uint16_t spotCount;
  LaneMarkingGroupPart* parts;
  LaneMarkingGroupOutline* outlines;
  LaneAnchor* anchorsA;
  LaneAnchor* anchorsB;
  LaneMarkingGroupShape shape;
  LaneIdPair* spots;
};

struct LaneMarkingArrow {
  uint64_t id;
  uint8_t kind;
  uint16_t valueA;
  LaneGeometry geometry;
  uint32_t mainkey;
  uint8_t subkey;
};

struct LaneMarkingText {
  uint64_t id = 0;
  std::string text;
  uint16_t valueA = 0;
  LaneGeometry geometry{};
  uint32_t mainkey = 0;
  uint8_t subkey = 0;
};

// valueA and valueB are the bits of two floats and not integers: 1.0 is held as 0x3F800000.
struct LaneFlagEntry {
  bool flagA;
  uint32_t valueA;
  uint32_t valueB;
  bool flagB;
  uint64_t valueC;
};

struct LanePolyline {
  uint64_t id;
  uint32_t valueA;
  uint8_t kind;
  LaneGeometry geometry;
};

struct LanePolylineGroup {
  uint64_t id;
  uint64_t refId;
  uint32_t valueA;
  uint8_t kind;
  uint8_t polylineCount;
  LanePolyline* polylines;
};

struct LaneLineFeature {
  uint64_t id;
  uint64_t refId;
  uint32_t valueA;
  uint32_t valueB;
  uint8_t kind;
  uint32_t valueC;
  uint32_t valueD;
  LaneGeometry geometry;
};

struct LaneRenderPointPart {
  uint64_t id;
  uint64_t refId;
  uint8_t kind;
  uint8_t codeA;
  LaneVec3d pos;
  uint16_t valueA;
  uint16_t valueB;
  uint32_t valueC;
  uint8_t codeB;
  uint8_t codeC;
};

struct LaneRenderPoint {
  uint64_t id;
  uint32_t typeCode;
  uint8_t codeA;
  uint16_t valueA;
  uint16_t valueB;
  // The detail fields and the parts come from one optional stored group and stay zero and null
  // without it.
  uint8_t detailKind;
  uint8_t partCount;
  uint16_t detailValue;
  LaneIdPair detailIds;
  LaneRenderPointPart* parts;
  uint32_t mainkey;
  uint8_t subkey;
  LaneVec3d pos;
  uint16_t valueC;
};

struct LaneRoadArea {
  uint64_t id;
  uint8_t kind;
  uint32_t mainkey;
  uint8_t subkey;
  LaneGeometry geometry;
  uint32_t uvCount;
  LaneFloat2* uvs;
  uint32_t indexCount;
  uint16_t* indexValues;
};

struct LaneExtraArea {
  uint64_t id;
  uint64_t refId;
  uint8_t kind;
  uint32_t mainkey;
  uint8_t subkey;
  LaneGeometry geometry;
  uint32_t uvCount;
  LaneFloat2* uvs;
  uint32_t indexCount;
  uint16_t* indexValues;
};

struct LaneCurbLine {
  uint64_t id;
  uint8_t kind;
  uint8_t valueCount;
  uint32_t* values;
  uint8_t codeCount;
  uint8_t* codes;
  LaneGeometry geometry;
  LaneFloat2 offset;
  uint32_t idCount;
  uint64_t* ids;
};

struct LaneMarkingObjectPart {
  uint8_t kind;
  uint8_t codeA;
  uint32_t valueA;
  // The stored bytes; their count is carried beside them (the stored
  // vector's length).
  uint8_t* data;
  uint32_t dataSize;
  uint16_t sizeA[3];
  uint16_t sizeB[3];
  LaneVec3d pos;
  uint32_t extent[3];
  uint16_t valueB;
};

struct LaneMarkingObject {
  uint64_t id;
  uint64_t refId;
  uint8_t partCount;
  LaneMarkingObjectPart* parts;
  uint32_t valueA;
};

struct LaneIdLists {
  uint32_t firstCount;
  uint32_t* first;
  uint32_t secondCount;
  uint32_t* second;
};

struct LaneTextRecord {
  uint32_t kind = 0;
  uint16_t idCount = 0;
  uint64_t* ids = nullptr;
  std::string name;
  uint32_t valueA = 0;
  uint8_t codeA = 0;
  uint16_t valueB = 0;
  std::string text;
  LaneIdLists lists{};
  // This and the two fields after it stay empty when the stored record has no style.
  std::string tailName;
  std::string tailText;
  LaneIdLists tailLists{};
};

struct LaneLookupItem {
  uint16_t valueA;
  uint16_t valueB;
  uint32_t valueC;
  uint8_t codeA;
  uint64_t refId;
};

struct LaneLookupEntry {
  uint64_t id;
  uint8_t itemCount;
  LaneLookupItem* items;
};

struct LanePointPair {
  uint32_t valueA;
  LaneVec3d posA;
  LaneVec3d posB;
};

class LaneIdListPair {
 public:
  virtual ~LaneIdListPair() = default;
  std::vector<uint64_t> primaryIds;
  std::vector<uint64_t> secondaryIds;
};

// Owns both the sections and the arena their nested pointers lead into. It cannot be copied, since
// the records of a copy would still point into the arena of the first tile.
class LndsTile {
 public:
  // An empty tile whose arena holds one zeroed block of
  // kLndsTileArenaBlockBytes (none when the system had no memory for it;
  // the first allocation then tries again).
  LndsTile() { arena.init(kLndsTileArenaBlockBytes); }
  virtual ~LndsTile() = default;
  LndsTile(const LndsTile&) = delete;
  LndsTile& operator=(const LndsTile&) = delete;

  uint32_t tileID = 0;
  uint32_t tileAttr = 0;
  std::vector<LaneGroup> laneGroups;
  std::vector<LaneLowLevelRoad> lowLevelRoads;
  std::vector<LaneIdGroup> idGroups;
  // Keyed by the stored kind as a signed byte. When a kind occurs twice, the later entry replaces
  // the earlier one.
  std::map<int8_t, LaneMesh> meshesByKind;
  std::vector<LaneMarkingGroup> markingGroups;
  std::vector<LaneMarkingArrow> markingArrows;
  std::vector<LaneMarkingText> markingTexts;
  std::vector<LaneFlagEntry> flagEntries;
  std::vector<LanePolylineGroup> polylineGroups;
  std::vector<LaneLineFeature> lineFeatures;
  std::vector<LaneRenderPoint> renderPoints;
  std::vector<LaneRoadArea> roadAreas;
  std::vector<LaneExtraArea> extraAreas;
  std::vector<LaneCurbLine> curbLines;
  std::vector<LaneMarkingObject> markingObjects;
  std::vector<LaneTextRecord> textRecords;
  std::vector<LaneLookupEntry> lookupEntries;
  // Each element is a 32-bit value widened with zeros, so its upper half is 0.
  std::vector<uint64_t> referencedIds;
  std::vector<LanePointPair> pointPairs;
  std::vector<LaneIdPair> idPairs;
  LaneIdListPair idListPair;
  std::vector<std::string> modelUrls;
  // Declared last and therefore destroyed first. This works because no record's destructor follows
  // its arena pointers; a record that did so would need the arena declared above the sections.
  lane::LaneTileArena arena;
};

}  // namespace lnds
}  // namespace veld
