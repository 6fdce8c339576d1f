// LaneTileReader: reads one verified lane tile buffer (lane_tile.fbs) into a
// veld::lnds::LndsTile, section by section under a mask, field by field into
// fixed-size records; every nested array goes into the tile's arena. The
// stored bytes are never written. A nested list whose length does not fit
// its count field is skipped (count 0, null) with a log line rather than
// cut; an arena failure stops the read and reports false.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "map_lane/data/lane_tile_generated.h"
#include "map_lane/data/lane_tile_model.h"

namespace lane {

// Section mask bits (bit numbers).
enum LaneSectionBit : uint32_t {
  kLaneSectionLaneGroups = 0,
  kLaneSectionLowLevelRoads = 1,
  kLaneSectionIdGroups = 2,
  kLaneSectionMeshes = 3,
  kLaneSectionMarkingArrows = 4,
  kLaneSectionMarkingTexts = 5,
  kLaneSectionFlagEntries = 6,
  kLaneSectionPolylineGroups = 7,
  kLaneSectionLineFeatures = 8,
  kLaneSectionRenderPoints = 9,
  kLaneSectionRoadAreas = 10,
  kLaneSectionCurbLines = 11,
  kLaneSectionMarkingObjects = 12,
  kLaneSectionTextRecords = 13,
  kLaneSectionReferencedIds = 14,
  kLaneSectionIdPairs = 15,
  kLaneSectionIdListPair = 16,
  kLaneSectionLookupEntries = 17,
  kLaneSectionPointPairs = 18,
  kLaneSectionModelUrls = 19,
  kLaneSectionExtraAreas = 20,
};

constexpr uint32_t LaneSectionMask(LaneSectionBit bit) { return 1u << bit; }
// The mask the render parser asks with; after widening it names every
// section.
constexpr uint32_t kLaneParserSectionMask = 46133243u;
// Coded value kind whose span sits in the stored value component.
constexpr uint32_t kLaneCodedKindSpan = 2;

class LaneTileReader {
 public:
  // Reads the sections of `mask` (already widened) from `root` into `tile`.
  // Resets the tile's arena first and empties every section, so no record
  // keeps a pointer into reused arena memory. False when the arena had no
  // memory; the tile is then emptied again.
  static bool readLndsTile(const fb::LaneTile& root, veld::lnds::LndsTile& tile, uint32_t mask);

  explicit LaneTileReader(LaneTileArena* arena) : arena_(arena) {}
  bool ok() const { return ok_; }

  // Nested readers: each fills caller-provided memory, zero for an absent
  // table.
  void readLaneGroup(const fb::LaneGroup* table, veld::lnds::LaneGroup& group);
  void readGeometry(const fb::LanePolyline* line, veld::lnds::LaneGeometry& out);
  void readIdSet(const fb::LaneShape* table, veld::lnds::LaneIdSet& out);
  void readLaneInfo(const fb::SignalEntry* table, veld::lnds::LaneInfo& out);
  void readEdgeInfo(const fb::SignalItem* table, veld::lnds::LaneEdgeInfo& out);
  void readSpans(const fb::LaneRangeList* table, uint16_t& count, veld::lnds::LaneCodedValue*& out);
  void readAttrBlock(const fb::SignalParts* table, veld::lnds::LaneAttrBlock& out);
  void readModelKey(const fb::StopExtra* table, veld::lnds::LaneModelKey& out);
  void readAnchor(const fb::FeatureAnchor* table, veld::lnds::LaneAnchor& out);
  void readIdLists(const fb::NameRanges* table, veld::lnds::LaneIdLists& out);

  // `size` bytes from the arena; the general heap is never used for nested
  // arrays. Null (and the read failed) when the arena has no memory.
  void* allocate(size_t size);
  void* allocate(size_t size, size_t align);

  template <typename T>
  T* allocateArray(uint32_t count);

  // True when the elements of `vector` (null or empty: none) sit at an address their
  // type may be read from. The flatbuffers verifier checks a vector only
  // to the 4-byte alignment of its length, so a vector of 8-byte values or
  // structs may pass it with its elements 4 bytes off; such a vector fails
  // the read (with a log line) instead of being read misaligned.
  template <typename T>
  bool elementsAligned(const flatbuffers::Vector<T>* vector, const char* what);

 private:
  LaneTileArena* arena_;
  bool ok_ = true;
};

namespace detail {

// The alignment a vector element needs: a struct vector holds the structs
// themselves, any other vector its scalars or offsets.
template <typename T>
struct LaneVectorElementAlign {
  static constexpr size_t value = alignof(T);
};
template <typename S>
struct LaneVectorElementAlign<const S*> {
  static constexpr size_t value = alignof(S);
};

bool LaneReportMisaligned(const char* what);

}  // namespace detail

template <typename T>
bool LaneTileReader::elementsAligned(const flatbuffers::Vector<T>* vector, const char* what) {
  constexpr size_t align = detail::LaneVectorElementAlign<T>::value;
  // An empty vector has nothing to read (and writers do not align it).
  if (vector == nullptr || vector->size() == 0 || align <= sizeof(flatbuffers::uoffset_t)) return true;
  if (reinterpret_cast<uintptr_t>(vector->Data()) % align == 0) return true;
  ok_ = false;
  return detail::LaneReportMisaligned(what);
}

}  // namespace lane
