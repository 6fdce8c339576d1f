// Decoded records of a lane tile blob. Every record lives in the decode's
// arena and starts zero-filled; decoders write only what the stream
// carries. A counted list is its count (of the width of its count field)
// and a pointer to its elements (null when the count is 0). Groups of
// single bits are held with the first bit read in bit 0. Dictionary
// references hold the looked-up value, never the index.
//
// The stream notation of the decoders: bN an N-bit field, sN a signed one,
// u16v/u32v/u64v variable-length integers, id64 a 64-bit field, f16 a half
// float, str a string, off an aligned 32-bit byte offset counted from the
// start of the stream (blob byte 8).
#pragma once

#include <stdint.h>

namespace veld {
namespace lnds {

struct BlobArena;

// ---------------------------------------------------------------------------
// Building blocks

struct LndsPoint3 {
  int32_t x, y, z;
};

struct LndsCount {
  uint8_t c4;
  uint16_t count;
  uint8_t c8;
  uint16_t c16;
  uint16_t extension;
};

struct LndsExtValue {
  uint8_t v4;
  uint8_t c8;
  uint16_t c16;
  uint16_t extension;
  uint16_t value;
};

struct LndsValuePair {
  LndsExtValue first, second;
};

// Fixed-point fractions of w bits (divided by 2^w - 1 by their consumers).
struct LndsFractionRange {
  uint8_t w;
  uint32_t a, b;
};

// Kinds 3 and 4 carry a fraction range, kind 2 a value pair.
struct LndsRangeSpec {
  uint8_t kind;
  LndsFractionRange range;
  LndsValuePair pair;
};

// widths: w0 bits 0-4 (first point x/y), w1 bits 5-9 (further points x/y),
// w2 bits 10-14 (z of every point). Further points are deltas.
struct LndsPolyline {
  uint16_t widths;
  LndsPoint3 first;
  LndsCount count;
  LndsPoint3* points;
};

// A local reference word: bit 0 the direction flag, bits 1-31 the id.
using LndsLocalRef = uint32_t;

// sel 0: an object of this tile; sel 1: of the tile at `number` in the
// tile id table of section 1.
struct LndsObjectRef {
  uint8_t sel;
  uint16_t number;
  LndsLocalRef local;
};

struct LndsFlaggedObjectRef {
  uint8_t flag;
  LndsObjectRef ref;
};

struct LndsKeyedObjectRef {
  uint64_t key;
  LndsObjectRef ref;
};

// 32-bit count: the combined list of section 1 may exceed 16 bits.
struct LndsKeyedObjectRefList {
  uint32_t count;
  LndsKeyedObjectRef* items;
};

struct LndsU32List {
  uint16_t count;
  uint32_t* values;
};

struct LndsU64List {
  uint16_t count;
  uint64_t* values;
};

struct LndsHalfVec2 {
  float x, y;
};

struct LndsHalfVec2List {
  uint32_t count;
  LndsHalfVec2* values;
};

struct LndsU16List {
  uint32_t count;
  uint16_t* values;
};

struct LndsNumberedString {
  uint16_t number;
  char* text;
};

struct LndsShapeLists {
  uint8_t n1, n2;
  uint64_t* first;
  uint64_t* second;
  uint8_t* secondKinds;
};

struct LndsIdSelector {
  uint8_t sel;
  uint16_t number;
  uint32_t id;
};

struct LndsTriple16 {
  uint16_t v[3];
};

// ---------------------------------------------------------------------------
// Section 1 records

struct LndsMeshPair {
  uint32_t id;
  uint8_t kind;
};

struct LndsMeshPart {
  uint16_t n1;
  LndsMeshPair* pairs;
  uint16_t n2;
  LndsPoint3* points;
  uint16_t n3;
  uint32_t* values3;  // present only when n3 + 2 == n2
  uint16_t n4;
  uint32_t* values4;  // present only when n4 != 0 and n4 + 4 == n2
};

struct LndsMesh {
  // w0-w3 in the low 5 bits; hasOrigin in bit 5 of widths[3].
  uint8_t widths[4];
  LndsPoint3 origin;
  uint16_t n;
  LndsMeshPart* parts;
};

struct LndsLineGeometry {
  uint8_t isMesh;
  LndsPolyline polyline;
  LndsMesh mesh;
};

struct LndsPointPair {
  uint16_t number;
  LndsPoint3 a, b;
};

// ---------------------------------------------------------------------------
// Value payloads

struct LndsValueBytes4 {
  uint8_t bytes[4];
  uint8_t last;
};

// word: b4 bits 0-3, b5 bits 4-8, b1 bit 9.
struct LndsValueSpan1 {
  uint16_t a;
  uint16_t word;
};

struct LndsValueSpan2 {
  uint16_t a;
  uint16_t wordA;
  uint16_t c;
  uint16_t wordC;
  uint8_t last;
};

struct LndsBits8 {
  uint8_t bits;
};
struct LndsBits7 {
  uint8_t bits;
};
struct LndsBits13 {
  uint16_t bits;
};
struct LndsBits32 {
  uint32_t bits;
};
struct LndsBitArray8 {
  uint8_t bits[8];
};
struct LndsValue14x2 {
  uint32_t word;
};
struct LndsValue3And1 {
  uint8_t value;
};
struct LndsValue6And1 {
  uint8_t value;
};

// word: fields in bits 0-3, 4-8, 9-10, 11-13, 14-16, 17-19.
struct LndsRoadAttributeWord {
  uint32_t word;
  uint32_t value;
};

struct LndsSectionEnds {
  uint16_t n1, n2;
  LndsFlaggedObjectRef* first;
  LndsFlaggedObjectRef* second;
};

struct LndsLaneRange {
  uint64_t key;
  LndsRangeSpec spec;
};

// flags: kind bits 0-2, hasExtra bit 3, isShape bit 4.
struct LndsLane {
  uint8_t flags;
  uint8_t m;
  uint32_t extraId;
  uint32_t value;
  LndsShapeLists shape;
  LndsLaneRange* ranges;
  LndsLineGeometry* line;  // null unless hasExtra and isShape
};

// flags: f0-f5 in bits 0-5; word: v11 bits 0-10, v4a bits 11-14.
struct LndsBoundaryMarking {
  uint64_t id;
  uint8_t flags;
  uint16_t word;
  uint8_t v4b;
  uint16_t n16;
  LndsRangeSpec spec;
  uint32_t a, b;
  uint32_t u32Value;
  uint8_t m;
  uint8_t* u8Values;
  uint32_t tail;
};

// flags: bit 0 has a line, bit 1 own line, bit 2 shared line forward.
struct LndsBoundaryPart {
  uint8_t n;
  uint8_t flags;
  uint32_t index;
  LndsBoundaryMarking* markings;
  LndsLineGeometry* line;  // null unless it carries its own line
};

struct LndsLaneBoundary {
  uint8_t kind;
  uint8_t m;
  LndsBoundaryPart* parts;
  uint32_t id;
};

// flags: bit 0 hasEnds, bit 1 hasBoundaries (2 x n boundaries, two a lane).
struct LndsLaneSection {
  uint64_t id;
  uint16_t n;
  uint8_t flags;
  uint32_t u32Value;
  uint8_t u8Value;
  LndsSectionEnds ends;
  LndsLane* lanes;
  LndsLaneBoundary* boundaries;
};

struct LndsMarkingArrow {
  uint64_t id;
  uint8_t kind;
  uint16_t subKind;
  LndsPolyline line;
  uint32_t u32Value;
  uint8_t u8Value;
};

struct LndsMarkingText {
  uint64_t id;
  char* text;
  uint16_t kind;
  LndsPolyline line;
  uint32_t u32Value;
  uint8_t u8Value;
};

struct LndsKeyedRefSet {
  uint64_t id;
  uint8_t kind;
  uint16_t n;
  LndsKeyedObjectRef* refs;
};

struct LndsPairLists {
  uint64_t id;
  uint8_t n1, n2;
  uint64_t* first;
  uint64_t* second;
};

struct LndsNumberedStrings {
  uint16_t number;
  uint16_t n;
  LndsNumberedString* strings;
};

struct LndsRangeList {
  uint8_t hasId;
  uint64_t id;
  uint16_t n;
  LndsRangeSpec* specs;
};

struct LndsIdSelectorList {
  uint64_t id;
  uint8_t n;
  LndsIdSelector* items;
};

struct LndsPointItem {
  uint8_t kind;
  uint8_t subKind;
  uint32_t value;
  uint16_t n;
  LndsNumberedString* labels;
  LndsTriple16 t1, t2;
  uint8_t wA, wB;
  LndsPoint3 p1;
  uint8_t wC, wD;
  LndsPoint3 p2;
  uint16_t tail;
};

struct LndsPointGroup {
  uint64_t id1, id2;
  uint8_t n;
  LndsPointItem* items;
  uint32_t u32Value;
};

struct LndsFeaturePoint {
  uint8_t kind, subKind;
  uint8_t wA, wB;
  LndsPoint3 position;
  uint16_t a, b;
  uint32_t n;
  LndsPoint3* outline;
  uint32_t m;
  uint16_t* mValues;
  uint32_t k;
  uint16_t* kValues;
  uint8_t u8Value;
};

struct LndsFeatureOutline {
  uint8_t kind;
  LndsPolyline line;
  uint32_t n;
  uint16_t* nValues;
  uint32_t m;
  uint16_t* mValues;
  uint16_t number;
  uint8_t u8Value;
};

struct LndsFeaturePart {
  uint8_t kind;
  LndsPolyline line;
  uint16_t value;
  uint8_t u8Value;
};

struct LndsFeatureAnchor {
  uint8_t wA, wB;
  LndsPoint3 point;
  uint16_t number;
  uint8_t u8Value;
};

struct LndsGroupFeature {
  uint64_t id;
  uint8_t n1, n2, n3, n4;
  uint32_t u32Value;
  LndsFeaturePoint* points;
  LndsFeaturePart* parts;
  LndsFeatureAnchor* firstAnchors;
  LndsFeatureAnchor* secondAnchors;
  LndsFeatureOutline outline;
  uint8_t hasRef;
  LndsKeyedObjectRef ref;
};

struct LndsByteAndId {
  uint8_t value;
  uint64_t id;
};

struct LndsConnector {
  LndsFlaggedObjectRef ref;
  uint16_t n;
  LndsShapeLists* shapes;
};

struct LndsConnectorList {
  uint16_t count;
  LndsConnector* items;
};

struct LndsRefRange {
  LndsFlaggedObjectRef ref;
  LndsFractionRange range;
};

struct LndsRefRangeList {
  uint16_t count;
  LndsRefRange* items;
};

struct LndsPointMark {
  LndsFlaggedObjectRef ref;
  LndsFractionRange range;
  uint8_t value;
};

struct LndsPointMarkList {
  uint16_t count;
  LndsPointMark* items;
};

// flags: v4 bits 0-3, has8 bit 4, has7 bit 5, hasA bit 6, hasB bit 7.
struct LndsRangeListWithBits {
  uint8_t flags;
  LndsRangeList* ranges;
  LndsBits8* bits8;
  LndsBits7* bits7;
  LndsBitArray8* arrayA;
  LndsBitArray8* arrayB;
  uint8_t tail;
};

struct LndsKeyedValue {
  uint64_t id;
  uint32_t value;
};

struct LndsKeyedLists {
  uint64_t id;
  uint32_t value;
  uint8_t n1, n2;
  LndsKeyedValue* first;
  LndsKeyedValue* second;
};

struct LndsGroupTag {
  uint32_t value;
  uint8_t byte;
  LndsRangeList ranges;
};

struct LndsStopPoint {
  uint64_t key;
  uint16_t subKey;
  uint16_t v1;
  uint64_t id2;
  uint32_t u32Value;
  uint8_t u8Value;
  uint16_t nameIndex;
  LndsPoint3 point;
  uint16_t v2, v3;
};

struct LndsStopExtraEntry {
  uint16_t a;
  uint8_t has;
  uint16_t b;
  uint32_t c;
};

struct LndsStopExtra {
  uint64_t key;
  uint16_t subKey;
  uint16_t n;
  LndsStopExtraEntry* entries;
  uint8_t hasRange;
  LndsFractionRange* range;
};

struct LndsStop {
  LndsStopPoint point;
  uint8_t hasExtra;
  LndsStopExtra* extra;
};

struct LndsStopList {
  uint16_t count;
  LndsStop* items;
};

struct LndsGroupObject {
  LndsStopExtra extra;
  LndsObjectRef ref;
};

struct LndsGroupObjectList {
  uint16_t count;
  LndsGroupObject* items;
};

struct LndsExtent {
  uint16_t a, b;
};

// flags: bit 0 hasEnds, bit 1 hasExtent; width in decimetres.
struct LndsSimpleSection {
  uint64_t id;
  uint8_t flags;
  LndsSectionEnds* ends;
  LndsExtent* extent;
  uint8_t width;
};

struct LndsIdNumberValue {
  uint64_t key;
  uint16_t subKey;
  uint32_t value;
};

struct LndsGroupDetail {
  uint64_t key;
  uint16_t subKey;
  uint16_t v1;
  uint64_t id2;
  char* name;
  uint32_t a, b, c;
};

struct LndsIdPair {
  uint64_t key;
  uint32_t value;
};

// ---------------------------------------------------------------------------
// Section 3 records

struct LndsRoadArea {
  uint64_t id;
  uint8_t kind;
  uint32_t u32Value;
  uint8_t u8Value;
  LndsPolyline line;
  LndsHalfVec2List vectors;
  LndsU16List values;
};

struct LndsCurbLine {
  uint64_t id;
  uint8_t kind;
  uint8_t n1, n2;
  uint32_t* u32Values;
  uint8_t* u8Values;
  LndsPolyline line;
  LndsFractionRange range;
  uint8_t hasRefs;
  LndsKeyedObjectRefList refs;
};

// word: wA bits 0-4, wB bits 5-9.
struct LndsRenderPointItem {
  uint64_t id1, id2;
  uint8_t b1, b2;
  uint16_t word;
  LndsPoint3 point;
  uint16_t a, b;
  uint32_t u32Value;
  uint8_t u8Value;
  uint8_t c;
};

struct LndsRenderPointGroup {
  uint8_t kind;
  uint8_t n;
  uint16_t number;
  LndsKeyedObjectRef ref;
  LndsRenderPointItem* items;
};

// kind 0: byteValue, a, b; kind 1: byteValue; kind 2: group.
struct LndsRenderPointVariant {
  uint8_t kind;
  uint8_t byteValue;
  uint16_t a, b;
  LndsRenderPointGroup group;
};

struct LndsRenderPoint {
  uint64_t id;
  LndsRenderPointVariant variant;
  uint32_t u32Value;
  uint8_t u8Value;
  uint8_t wA, wB;
  LndsPoint3 point;
  uint16_t number;
};

struct LndsSharedObject {
  uint8_t kind;
  uint32_t n;
  LndsPoint3* points;
  LndsHalfVec2List vectors;
  LndsU16List values;
};

// flags: bit 0 f, bit 1 hasRef.
struct LndsRangeValue {
  uint64_t id;
  uint8_t flags;
  LndsFractionRange range;
  LndsKeyedObjectRef ref;
};

struct LndsSetSegment {
  uint64_t id;
  uint32_t u32Value;
  uint8_t u8Value;
  LndsPolyline line;
};

struct LndsSegmentSet {
  uint64_t id1, id2;
  uint32_t u32Value;
  uint8_t u8Value;
  uint8_t n;
  LndsSetSegment* parts;
};

struct LndsLinearObject {
  uint64_t id1, id2;
  uint32_t v1;
  uint32_t u32Value;
  uint8_t u8Value;
  uint32_t v2, v3;
  LndsPolyline line;
};

struct LndsObjectIdEntry {
  uint8_t kind;
  uint16_t n;
  uint64_t* ids;
};

// kind 1: `ids`; kind 0: `localRefs`; both counted by idCount.
struct LndsNamedObject {
  uint8_t kind;
  uint16_t idCount;
  uint64_t* ids;
  LndsLocalRef* localRefs;
  uint16_t n;
  LndsNumberedString* strings;
  uint32_t u32Value;
  uint8_t u8Value;
  uint16_t number;
};

struct LndsSequenceItem {
  uint16_t a, b;
  uint32_t u32Value;
  uint8_t u8Value;
  LndsObjectRef ref;
};

struct LndsObjectSequence {
  uint64_t id;
  uint8_t m;
  LndsSequenceItem* items;
};

struct LndsNameLanguage {
  char* text;
  uint16_t index;
  uint32_t n1;
  uint32_t* first;
  uint32_t n2;
  uint32_t* second;
};

struct LndsNameLanguageTable {
  char* language;
  uint16_t n;
  LndsNameLanguage* names;
};

struct LndsNameStyleIndex {
  uint16_t index;
  uint32_t value;
};

struct LndsLinkedArea {
  uint64_t id1, id2;
  uint8_t kind;
  uint32_t u32Value;
  uint8_t u8Value;
  LndsPolyline line;
  LndsHalfVec2List vectors;
  LndsU16List values;
};

// ---------------------------------------------------------------------------
// Feature lists

// keyKind 0, 2, 4, 11: word = id; 1, 3: word = flag | id << 1; 5, 12: a, b;
// 13: word as for 1, then c; 14: word = id, then c; others: no body.
struct LndsFeatureKey {
  uint8_t keyKind;
  uint32_t word;
  uint16_t a, b;
  uint16_t c;
};

// An inline value (u8, u64, u64 + u32) or a payload record by code.
struct LndsFeatureValue {
  uint16_t code;
  uint8_t u8;
  uint64_t u64;
  uint32_t u32;
  void* record;
};

struct LndsSingleItem {
  LndsFeatureKey key;
  LndsFeatureValue* values;  // one per code of the entry
};

struct LndsMultiItem {
  uint16_t keyCount;
  LndsFeatureKey* keys;
  LndsFeatureValue* values;
};

struct LndsOptionalSubItem {
  uint8_t flag;
  uint16_t number;
  LndsFeatureValue* values;
};

// flags: bit 0 present, bit 1 several.
struct LndsOptionalItem {
  uint8_t flags;
  uint8_t count;
  LndsOptionalSubItem* subItems;
};

// kind 0: singles, 1: multis, 2: optionals (kind 0 and count 0 when empty).
struct LndsFeatureGroup {
  uint8_t kind;
  uint16_t count;
  LndsSingleItem* singles;
  LndsMultiItem* multis;
  LndsOptionalItem* optionals;
};

struct LndsFeatureEntry {
  uint8_t keyKind;
  uint8_t codeCount;
  uint16_t* codes;
  uint32_t groupOffset;
};

struct LndsFeatureList {
  uint16_t count;
  LndsFeatureEntry* entries;
  LndsFeatureGroup* groups;  // one per entry
};

// ---------------------------------------------------------------------------
// Sections and root

struct LndsTileSection1Base {
  uint32_t valueA;
  uint8_t valueB;
  uint16_t idACount;
  uint64_t* idA;
  uint16_t idBCount;
  uint64_t* idB;
};

struct LndsLineGeometryList {
  uint32_t count;
  LndsLineGeometry* items;
};

struct LndsPointPairList {
  uint16_t count;
  LndsPointPair* items;
};

struct LndsStringList {
  uint16_t count;
  char** items;
};

struct LndsTileSection1 {
  uint32_t presence;
  LndsTileSection1Base base;
  LndsFeatureList features;
  LndsKeyedObjectRefList refsA;
  LndsU32List tileIds;
  LndsLineGeometryList lines;
  LndsPointPairList pointPairs;
  LndsStringList strings;
  LndsKeyedObjectRefList refsB;
};

struct LndsTileSection2 {
  uint32_t baseHeight;
  uint32_t hasU32List;
  LndsFeatureList features;
  LndsU32List u32List;
};

template <typename T, typename C>
struct LndsRecordList {
  C count;
  T* items;
};

struct LndsTileSection3 {
  uint32_t presence;
  uint32_t baseHeight;
  LndsRecordList<LndsRoadArea, uint16_t> roadAreas;            // bit 0
  LndsRecordList<LndsCurbLine, uint16_t> curbLines;            // bit 1
  LndsRecordList<LndsRenderPoint, uint16_t> renderPoints;      // bit 2
  LndsRecordList<LndsSharedObject, uint8_t> sharedObjects;     // bit 3
  LndsRecordList<LndsRangeValue, uint16_t> rangeValues;        // bit 4
  LndsU32List u32List;                                         // bit 5
  LndsRecordList<LndsSegmentSet, uint16_t> segmentSets;        // bit 6
  LndsRecordList<LndsLinearObject, uint16_t> linearObjects;    // bit 7
  LndsRecordList<LndsObjectIdEntry, uint8_t> objectIdEntries;  // bit 8
  LndsRecordList<LndsNamedObject, uint16_t> namedObjects;      // bit 9
  LndsRecordList<LndsObjectSequence, uint16_t> sequences;      // bit 10
  LndsNameLanguageTable languages;                             // bit 11
  LndsRecordList<LndsNameStyleIndex, uint16_t> nameStyles;     // bit 12
  LndsRecordList<LndsLinkedArea, uint16_t> linkedAreas;        // bit 13
};

// The root of a decoded lane tile; the arena's first allocation.
struct LndsTileRecord {
  // Filled by the loader after decoding (0 from the decoder).
  uint16_t dataLevel;
  int32_t tileId;
  // Used bytes of the first block, set last on success.
  int32_t arenaUsed;
  uint32_t sectionMask;
  uint16_t u32DictCount;
  uint32_t* u32Dict;
  uint16_t u8DictCount;
  uint8_t* u8Dict;
  LndsTileSection1 section1;
  LndsTileSection2 section2;
  LndsTileSection3 section3;
  // The first block; ReleaseLndsTile takes it.
  BlobArena* arena;
};

}  // namespace lnds
}  // namespace veld
