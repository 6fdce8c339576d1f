// The record decoders of a lane tile blob over one reader and one arena.
// Every operation answers a status (lnds_blob_constants.h) and ends at the
// first failing part; records come from the arena zero-filled.
#pragma once

#include <stdint.h>

#include "map_data/lnds_blob/lnds_bit_reader.h"
#include "map_data/lnds_blob/lnds_blob_arena.h"
#include "map_data/lnds_blob/lnds_blob_lists.h"
#include "map_data/lnds_blob/lnds_tile_blob_records.h"

// Ends the enclosing decoder with the status of `expr` when it is not 0.
#define LNDS_TRY(expr)                      \
  do {                                      \
    const int32_t lndsStatus = (expr);      \
    if (lndsStatus != 0) return lndsStatus; \
  } while (0)

namespace veld {
namespace lnds {

// The building blocks that every record shares: points, counts, ranges,
// polylines, references, small lists, line geometry and the dictionaries
// of the root.
class LndsRecordDecoder {
 public:
  LndsRecordDecoder(BitReader& reader, BlobArena* arena, LndsTileRecord* root)
      : r_(reader), arena_(arena), root_(root) {}

  void point3(uint32_t wXY, uint32_t wZ, LndsPoint3& out);
  void count(LndsCount& out);
  void extValue(LndsExtValue& out);
  void fractionRange(LndsFractionRange& out);
  void rangeSpec(LndsRangeSpec& out);
  int32_t polyline(LndsPolyline& out);
  LndsLocalRef localRef();
  void objectRef(LndsObjectRef& out);
  void flaggedRef(LndsFlaggedObjectRef& out);
  void keyedRef(LndsKeyedObjectRef& out);
  int32_t keyedRefs(uint64_t count, LndsKeyedObjectRef* into);
  int32_t keyedRefList(LndsKeyedObjectRefList& out);
  int32_t u32List(LndsU32List& out);
  int32_t u64List(LndsU64List& out);
  int32_t halfVec2List(LndsHalfVec2List& out);
  int32_t u16List(LndsU16List& out);
  int32_t numberedString(LndsNumberedString& out);
  int32_t numberedStrings(uint16_t n, LndsNumberedString** out);
  int32_t shapeLists(LndsShapeLists& out);
  void idSelector(LndsIdSelector& out);
  void triple16(LndsTriple16& out);
  int32_t string(char** out);
  int32_t lineGeometry(LndsLineGeometry& out);
  int32_t mesh(LndsMesh& out);
  int32_t meshPart(const uint8_t widths[4], LndsMeshPart& out);
  void pointPair(LndsPointPair& out);

  // Dictionaries; -1 for an index at or beyond the count.
  int32_t u32At(uint32_t index, uint32_t& out) const;
  int32_t u8At(uint32_t index, uint8_t& out) const;
  // Both look-ups are made; -1 when either fails.
  int32_t u32u8At(uint32_t i, uint32_t j, uint32_t& u32, uint8_t& u8) const;
  int32_t idAAt(uint32_t index, uint64_t& out) const;
  int32_t idBAt(uint32_t index, uint64_t& out) const;
  // Reads i and j (u16v each) and looks both up.
  int32_t dictPair(uint32_t& u32, uint8_t& u8);

  uint32_t b(uint32_t n) { return r_.readBits(n); }

  // A pointer to one new zero-filled T.
  template <typename T>
  int32_t record(T** out) {
    return AllocList(arena_, 1, out);
  }

  // count x T, then `each` over every element.
  template <typename T, typename F>
  int32_t list(uint64_t n, T** out, F each) {
    int32_t status = AllocList(arena_, n, out);
    if (status != 0) return status;
    for (uint64_t i = 0; i < n; ++i) {
      status = each((*out)[i]);
      if (status != 0) return status;
    }
    return 0;
  }

 protected:
  BitReader& r_;
  BlobArena* arena_;
  LndsTileRecord* root_;
};

// The container, the sections, the feature lists and the value payloads.
class LndsTileDecoder : public LndsRecordDecoder {
 public:
  using LndsRecordDecoder::LndsRecordDecoder;

  int32_t decodeRoot(uint32_t sectionMask);
  int32_t featureList(uint32_t listType, LndsFeatureList& out);

  // Value payloads.
  int32_t value(uint16_t code, LndsFeatureValue& out);
  int32_t laneSection(LndsLaneSection& out);
  int32_t sectionEnds(LndsSectionEnds& out);
  int32_t lane(LndsLane& out);
  int32_t laneBoundary(LndsLaneBoundary& out);
  int32_t boundaryPart(LndsBoundaryPart& out);
  int32_t boundaryMarking(LndsBoundaryMarking& out);
  int32_t rangeList(LndsRangeList& out);
  int32_t pointItem(LndsPointItem& out);
  int32_t groupFeature(LndsGroupFeature& out);
  int32_t featurePoint(LndsFeaturePoint& out);
  int32_t featureOutline(LndsFeatureOutline& out);
  int32_t featurePart(LndsFeaturePart& out);
  int32_t featureAnchor(LndsFeatureAnchor& out);
  int32_t stopExtra(LndsStopExtra& out);
  int32_t stop(LndsStop& out);
  int32_t simpleSection(LndsSimpleSection& out);

  // Section 3.
  int32_t section3List(uint32_t bit, LndsTileSection3& out);

 private:
  int32_t section1();
  int32_t section2();
  int32_t section3();
  int32_t featureGroup(const LndsFeatureEntry& entry, LndsFeatureGroup& out);
  int32_t featureKey(uint8_t keyKind, LndsFeatureKey& out);
  int32_t featureValues(const LndsFeatureEntry& entry, LndsFeatureValue** out);
  void seekOffset(uint32_t offset);
  uint32_t offset();
};

}  // namespace lnds
}  // namespace veld
