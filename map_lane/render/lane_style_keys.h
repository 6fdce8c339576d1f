// The fixed knowledge about lane style keys (main key, sub key): the
// process-wide style group table that gives elements their texture layer by
// element type, the key aliases, the raise height of each key, and the key
// normalisation of road areas and curb lines before geometry is built.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_lane/data/lane_tile_model.h"

namespace lane {

// Main keys of the tables (the folded aliases are in lane_tool_values.h).
constexpr uint32_t kLaneMainKeyMarking = 71016;
constexpr uint32_t kLaneMainKeyObject = 71017;
constexpr uint32_t kLaneMainKeyRail = 20033;
// The style groups of element types.
constexpr int32_t kLaneStyleGroupNone = -1;

class LRStyleGroupTable {
 public:
  // The table of the process, built on first use and never changed.
  static const LRStyleGroupTable& Instance();

  // 71015 becomes 71014 (written back in any case); then an aliased key is
  // replaced whole.
  void ResolveAlias(uint32_t& mainkey, uint32_t& subkey) const;
  bool HasGroup(uint32_t elementType) const;
  // The key's member index in the element type's group, or -1.
  int32_t GroupIndex(uint32_t mainkey, uint32_t subkey, uint32_t elementType) const;
  // Every group with its members: key (main key << 32 | sub key) -> member
  // index.
  const std::unordered_map<int32_t, std::unordered_map<uint64_t, int32_t>>& GroupMembers() const { return members_; }

 private:
  LRStyleGroupTable();
  static uint64_t keyOf(uint32_t mainkey, uint32_t subkey) { return (static_cast<uint64_t>(mainkey) << 32) | subkey; }

  std::unordered_map<uint32_t, int32_t> groupOfType_;
  std::unordered_map<int32_t, std::unordered_map<uint64_t, int32_t>> members_;
  std::unordered_map<uint64_t, uint64_t> aliases_;
};

// Metres by which an element of the key is raised above its base line; the
// keys that the builder's first switch lowers to 0 are (71012/13, 32) and
// (71017, 16 and 26).
float LaneRaiseHeight(uint32_t mainkey, uint32_t subkey, bool firstSwitch);
// Rewrites the sub key of a road area by its kind and texture pairs.
void NormalizeAreaKey(veld::lnds::LaneRoadArea& area);
// Rewrites the first value (the main key) and the first code of a curb line.
void NormalizeCurbLine(veld::lnds::LaneCurbLine& curb);

}  // namespace lane
