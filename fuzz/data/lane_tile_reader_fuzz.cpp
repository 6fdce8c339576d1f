// Lane tile buffers read into lane tiles: a 4-byte section mask, then the
// buffer. Only bytes that verify are read; every count of the filled tile
// bounds an array that can be walked in full, and a second read of the
// same tile under another mask leaves nothing pointing into reused memory.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_input.h"
#include "map_lane/data/lane_tile_data.h"
#include "map_lane/data/lane_tile_model.h"

namespace {

using namespace veld::lnds;

// Traps unless the point count is zero exactly when the pointer is null, then reads z of each
// point. The walk overloads are ordinary functions that call one another, so an overload has to be
// declared above its callers.
uint64_t walk(const LaneGeometry& g) {
  if ((g.pointsCnt == 0) != (g.points == nullptr)) __builtin_trap();
  uint64_t sum = 0;
  for (uint16_t i = 0; i < g.pointsCnt; ++i) sum += static_cast<uint64_t>(g.points[i].z != 0);
  return sum;
}

// Reads an array as raw bytes and counts the nonzero ones, after checking that the count is zero
// exactly when the pointer is null. Pointers inside T are read as bytes but not followed, so an
// element that owns arrays needs a walk of its own.
template <typename T, typename C>
uint64_t bytesOf(const T* array, C count) {
  if ((count == 0) != (array == nullptr)) __builtin_trap();
  uint64_t sum = 0;
  // Reading through volatile keeps the compiler from dropping the loads, which are the point of
  // the walk.
  const auto* bytes = reinterpret_cast<const volatile uint8_t*>(array);
  // The count is widened before the multiplication, so the byte length is computed in 64 bits: 3
  // elements of 8 bytes give 24 reads.
  for (uint64_t i = 0; i < static_cast<uint64_t>(count) * sizeof(T); ++i) sum += bytes[i] != 0;
  return sum;
}

// The three lists are independent: each may be empty while the others are not, and each is checked
// against its own count.
uint64_t walk(const LaneIdSet& s) {
  return bytesOf(s.idsA, s.idCountA) + bytesOf(s.idsB, s.idCountB) + bytesOf(s.codes, s.codeCount);
}

uint64_t walk(const LaneAttrBlock& a) {
  return bytesOf(a.bytesList, a.bytesCount) + bytesOf(a.pairList, a.pairCount) + bytesOf(a.mixedList, a.mixedCount) +
         bytesOf(a.flaggedByteList, a.flaggedByteCount) + bytesOf(a.flaggedWordList, a.flaggedWordCount) +
         bytesOf(a.shortByteList, a.shortByteCount) + bytesOf(a.flaggedShortList, a.flaggedShortCount);
}

uint64_t walk(const LaneModelKey& k) { return bytesOf(k.entries, k.entryCount); }

// Walks the nested arrays of a group level by level. Arrays whose elements hold no further arrays
// to follow go straight to bytesOf; the others are looped over so that the inner pointers are
// followed too.
uint64_t walk(const LaneGroup& g) {
  uint64_t sum = bytesOf(g.idsA, g.idsACount) + bytesOf(g.idsB, g.idsBCount);
  for (uint8_t i = 0; i < g.boundaryGroupCount; ++i) {
    const LaneBoundaryGroup& bg = g.boundaryGroups[i];
    for (uint8_t k = 0; k < bg.boundaryCount; ++k) {
      const LaneBoundary& b = bg.boundaries[k];
      sum += walk(b.geometry);
      for (uint8_t m = 0; m < b.segmentCount; ++m)
        sum += bytesOf(b.segments[m].markingCodes, b.segments[m].markingCodeCount);
    }
    // The boundaries are visited one by one and never pass through bytesOf, so the agreement of
    // count and pointer is tested here.
    if ((bg.boundaryCount == 0) != (bg.boundaries == nullptr)) __builtin_trap();
  }
  for (uint8_t i = 0; i < g.connectorCount; ++i) {
    sum += walk(g.connectors[i].idSet) + bytesOf(g.connectors[i].items, g.connectors[i].itemCount);
  }
  sum += bytesOf(g.spots, g.spotCount) + bytesOf(g.pairsA, g.pairCountA) + bytesOf(g.pairsB, g.pairCountB);
  // The three lists share one element type and one loop. Arrays and counts are paired by index, so
  // both initializers must keep the same order, and a further list needs an entry in each and a
  // higher loop bound.
  const LaneInfo* infos[] = {g.laneInfosA, g.laneInfosB, g.laneInfosC};
  const uint32_t infoCounts[] = {g.laneInfoCountA, g.laneInfoCountB, g.laneInfoCountC};
  for (int l = 0; l < 3; ++l) {
    for (uint32_t i = 0; i < infoCounts[l]; ++i)
      sum += bytesOf(infos[l][i].spans, infos[l][i].spanCount) + walk(infos[l][i].attrs);
  }
  // Same pairing by index as for the lane infos, with two lists; only the attributes of an edge
  // info hold arrays that are followed.
  const LaneEdgeInfo* edges[] = {g.edgeInfosA, g.edgeInfosB};
  const uint32_t edgeCounts[] = {g.edgeInfoCountA, g.edgeInfoCountB};
  for (int l = 0; l < 2; ++l) {
    for (uint32_t i = 0; i < edgeCounts[l]; ++i) sum += walk(edges[l][i].attrs);
  }
  for (uint32_t i = 0; i < g.spanSetCount; ++i) sum += bytesOf(g.spanSets[i].spans, g.spanSets[i].spanCount);
  // Three levels deep: link set, link, id set. The id sets end in plain arrays, which walk checks.
  for (uint32_t i = 0; i < g.linkSetCount; ++i) {
    for (uint16_t k = 0; k < g.linkSets[i].linkCount; ++k) {
      const LaneLink& link = g.linkSets[i].links[k];
      for (uint16_t m = 0; m < link.idSetCount; ++m) sum += walk(link.idSets[m]);
    }
  }
  sum += bytesOf(g.marks, g.markCount);
  for (uint32_t i = 0; i < g.modelCount; ++i) sum += walk(g.models[i].key);
  for (uint32_t i = 0; i < g.modelRefCount; ++i) sum += walk(g.modelRefs[i].key);
  return sum;
}

// Visits the containers of a filled tile and follows the arrays their records point to. A new
// array in a record is covered only once it is added here or in the overload for its type. Strings
// add just their size.
uint64_t walk(const LndsTile& t) {
  uint64_t sum = t.tileID;
  for (const LaneGroup& g : t.laneGroups) sum += walk(g);
  for (const LaneLowLevelRoad& r : t.lowLevelRoads) {
    sum += walk(r.geometry) + r.name.size();
    // The range is inclusive at both ends and indexes the road's own points: with 5 points, 1 to 4
    // passes while an end of 5 traps. A road without points has nothing to index, so its range is
    // not looked at.
    if (r.geometry.pointsCnt != 0 && (r.rangeStart > r.rangeEnd || r.rangeEnd >= r.geometry.pointsCnt))
      __builtin_trap();
  }
  for (const LaneIdGroup& g : t.idGroups) {
    for (uint32_t i = 0; i < g.listCount; ++i) sum += bytesOf(g.lists[i].ids, g.lists[i].idCount);
  }
  // The entries are key and value pairs; the mesh is the value, and the key is not used.
  for (const auto& entry : t.meshesByKind) {
    sum += walk(entry.second.geometry) + bytesOf(entry.second.uvs, entry.second.uvCount) +
           bytesOf(entry.second.indexValues, entry.second.indexCount);
  }
  for (const LaneMarkingGroup& g : t.markingGroups) {
    for (uint8_t i = 0; i < g.partCount; ++i) {
      sum += walk(g.parts[i].geometry) + bytesOf(g.parts[i].indexValuesA, g.parts[i].indexCountA) +
             bytesOf(g.parts[i].indexValuesB, g.parts[i].indexCountB);
    }
    for (uint8_t i = 0; i < g.outlineCount; ++i) sum += walk(g.outlines[i].geometry);
    sum += bytesOf(g.anchorsA, g.anchorCountA) + bytesOf(g.anchorsB, g.anchorCountB) + bytesOf(g.spots, g.spotCount);
    sum += walk(g.shape.geometry) + bytesOf(g.shape.indexValuesA, g.shape.indexCountA);
  }
  for (const LaneMarkingArrow& a : t.markingArrows) sum += walk(a.geometry);
  for (const LaneMarkingText& m : t.markingTexts) sum += walk(m.geometry) + m.text.size();
  for (const LanePolylineGroup& g : t.polylineGroups) {
    for (uint8_t i = 0; i < g.polylineCount; ++i) sum += walk(g.polylines[i].geometry);
  }
  for (const LaneLineFeature& f : t.lineFeatures) sum += walk(f.geometry);
  for (const LaneRenderPoint& p : t.renderPoints) sum += bytesOf(p.parts, p.partCount);
  for (const LaneRoadArea& a : t.roadAreas)
    sum += walk(a.geometry) + bytesOf(a.uvs, a.uvCount) + bytesOf(a.indexValues, a.indexCount);
  for (const LaneExtraArea& a : t.extraAreas) sum += walk(a.geometry) + bytesOf(a.uvs, a.uvCount);
  for (const LaneCurbLine& c : t.curbLines) {
    sum +=
        walk(c.geometry) + bytesOf(c.values, c.valueCount) + bytesOf(c.codes, c.codeCount) + bytesOf(c.ids, c.idCount);
  }
  for (const LaneMarkingObject& o : t.markingObjects) {
    for (uint8_t i = 0; i < o.partCount; ++i) sum += bytesOf(o.parts[i].data, o.parts[i].dataSize);
  }
  for (const LaneTextRecord& r : t.textRecords) {
    sum += bytesOf(r.ids, r.idCount) + bytesOf(r.lists.first, r.lists.firstCount) +
           bytesOf(r.tailLists.second, r.tailLists.secondCount) + r.tailName.size();
  }
  for (const LaneLookupEntry& e : t.lookupEntries) sum += bytesOf(e.items, e.itemCount);
  // Of these three members only the size is read, not the elements.
  return sum + t.modelUrls.size() + t.referencedIds.size() + t.idListPair.primaryIds.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader input(data, size);
  const uint32_t mask = input.Take<uint32_t>();
  // The buffer starts where the reader stopped. An input of 100 bytes gives 4 to the mask, leaves
  // 96, and so puts the offset at 4.
  const size_t offset = size - input.Left();
  lane::LaneTileData tile;
  LndsTile lanes;
  if (!tile.adoptBytes(const_cast<uint8_t*>(data + offset), size - offset, true)) {
    // After a refusal the handle must be empty and a fill must report failure. The fill is tried
    // only if the handle is empty, as the first condition already traps otherwise.
    if (!tile.empty() || tile.fillLndsTile(lanes, mask)) __builtin_trap();
    return 0;
  }
  uint64_t sum = 0;
  // A fill may fail even on an adopted buffer, and then nothing is walked. The walk has to finish
  // before the next fill, which reuses the same tile object.
  if (tile.fillLndsTile(lanes, mask)) sum += walk(lanes);
  // Again under the inverted mask: the first read's records are gone.
  if (tile.fillLndsTile(lanes, ~mask)) sum += walk(lanes);
  return sum == 1 ? 0 : 0;
}
