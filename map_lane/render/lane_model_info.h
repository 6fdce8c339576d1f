// The 3-d models of a lane tile: the models its lane groups carry and the
// references to models that a lane group of another tile carries, keyed by
// model identity, with size, rotation, address, bounds and the links that
// name them.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>

#include "map_lane/data/lane_tile_model.h"
#include "render/math/math.h"

namespace lane {

struct LRModelId {
  uint64_t id = 0;
  uint16_t variant = 0;
  bool operator<(const LRModelId& other) const { return id != other.id ? id < other.id : variant < other.variant; }
};

struct ModelItemInfo {
  uint64_t modelId = 0;
  uint16_t variant = 0;
  double x = 0.0;
  double y = 0.0;
  double size = 0.0;
  float rotation = 0.0f;
  float scale = 1.0f;
  std::string url;
  std::set<uint64_t> linkIds;
  vitrel::AABBox3d bounds;
  uint16_t type = 0;
  uint32_t valueA = 0;
  uint8_t codeA = 0;
};

struct RefModelInfo {
  uint64_t modelId = 0;
  uint16_t variant = 0;
  // The upper 32 bits are the id of the tile that holds the model.
  uint64_t refKey = 0;
  std::set<uint64_t> linkIds;
  vitrel::AABBox3d bounds;
};

using LaneModelItems = std::map<LRModelId, ModelItemInfo>;
using LaneModelRefs = std::map<LRModelId, RefModelInfo>;

// Model types a tile may place.
bool IsLaneModelTypeAccepted(uint16_t type);
inline constexpr uint16_t kLaneModelTypeRaised = 2001;
// The missing-value marker of positions.
inline constexpr double kLaneMissingPosition = -9999999.0;

namespace LaneTool {

// Fills both maps from the tile's lane groups; entries already there stay
// and are extended. Nothing for a null tile.
void extractModelInfo(const veld::lnds::LndsTile* tile, LaneModelItems* items, LaneModelRefs* refs);
// Grows `box` by the ends of the first boundary line of the group's first
// and last sections (level-20 world x, y; centi-value heights).
void ExpandByLaneGroupEnds(const veld::lnds::LaneGroup& group, vitrel::AABBox3d& box);
// Level-20 world coordinates of a position; (0, 0) for the missing-value
// marker.
void LonLatToWorld(double longitude, double latitude, double& x, double& y);

}  // namespace LaneTool
}  // namespace lane
