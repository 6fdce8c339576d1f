// Lane tile buffers as read back from the lane tile cache's store: a
// handle adopts only bytes that verify, and every view over what it
// adopted reads inside the buffer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_lane/data/lane_tile_data.h"
#include "map_lane/data/lane_tile_views.h"

namespace {

// The bits of a coordinate (any value a buffer holds, NaN included: only
// its bytes are summed, never its value cast).
template <typename T>
uint64_t bitsOf(T value) {
  // Starts at zero so that a type narrower than 8 bytes leaves the rest clear: a 4-byte float
  // fills four bytes and the other four stay 0. The copy is capped at 8 bytes for wider types.
  uint64_t bits = 0;
  memcpy(&bits, &value, sizeof(value) < sizeof(bits) ? sizeof(value) : sizeof(bits));
  return bits;
}

// Sums the z bits of a line, which may be null. The bound is inclusive: a line of 3 points is
// asked for indices 0 to 3, and a null line for index 0, so PointAt also meets an index equal to
// the count.
uint64_t walkLine(const lane::fb::LanePolyline* line) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i <= lane::VectorLength(line != nullptr ? line->points() : nullptr); ++i) {
    sum += bitsOf(lane::PointAt(line, i).z);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lane::LaneTileData tile;
  // A refused buffer must leave the handle empty. Everything below relies on the adoption having
  // succeeded, since root is used without a null check.
  if (!tile.adoptBytes(const_cast<uint8_t*>(data), size, true)) {
    if (!tile.empty()) __builtin_trap();
    return 0;
  }
  const lane::fb::LaneTile* root = tile.root();
  uint64_t sum = tile.tileId() + static_cast<uint32_t>(tile.status());
  for (uint32_t i = 0; i < lane::VectorLength(root->laneGroups()); ++i) {
    const lane::fb::LaneGroup* group = lane::TableAt(root->laneGroups(), i);
    // A null element is skipped, here and in the nested loops, so one absent table does not end
    // the walk over its siblings.
    if (group == nullptr) continue;
    sum += static_cast<uint64_t>(group->groupId()) + group->reverse();
    for (uint32_t k = 0; k < lane::VectorLength(group->lanes()); ++k) {
      const lane::fb::Lane* l = lane::TableAt(group->lanes(), k);
      if (l == nullptr) continue;
      for (uint32_t r = 0; r < lane::VectorLength(l->ranges()); ++r) {
        const lane::fb::LaneRangeItem* item = lane::TableAt(l->ranges(), r);
        if (item != nullptr) sum += lane::RangeSpecOf(item->spec()).value;
      }
    }
    for (uint32_t k = 0; k < lane::VectorLength(group->boundaries()); ++k) {
      const lane::fb::LaneBoundary* b = lane::TableAt(group->boundaries(), k);
      if (b == nullptr) continue;
      for (uint32_t p = 0; p < lane::VectorLength(b->parts()); ++p) {
        const lane::fb::BoundaryPart* part = lane::TableAt(b->parts(), p);
        if (part != nullptr) sum += walkLine(part->geometry());
      }
    }
  }
  for (uint32_t i = 0; i < lane::VectorLength(root->laneGroupRoads()); ++i) {
    const lane::fb::LaneGroupRoad* road = lane::TableAt(root->laneGroupRoads(), i);
    if (road == nullptr) continue;
    // The packed attributes are read through the view's accessors, and their sum is cast to
    // unsigned before it joins the total.
    lane::RoadAttributeBitsView bits(road->attributes());
    sum += static_cast<uint32_t>(bits.bits0to3() + bits.bits4to8() + bits.bits11to13());
    sum += walkLine(road->referenceLine());
    if (road->name() != nullptr) sum += road->name()->size();
  }
  for (uint32_t i = 0; i < lane::VectorLength(root->stringTable()); ++i) {
    const flatbuffers::String* text = root->stringTable()->Get(i);
    // The size is tested before the first character is read, so an empty string adds nothing.
    if (text != nullptr && text->size() > 0) sum += static_cast<uint8_t>(text->c_str()[0]);
  }
  for (uint32_t i = 0; i < lane::VectorLength(root->rangeValues()); ++i) {
    sum += lane::StructAt(root->rangeValues(), i).value();
  }
  // The copy is made while the first handle still holds the buffer and is destroyed before it, so
  // copying and both releases run for each adopted input.
  lane::LaneTileData copy = tile;
  return sum == 1 && copy.empty() ? 0 : 0;
}
