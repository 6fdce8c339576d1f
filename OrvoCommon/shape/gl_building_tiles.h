// The tiles the building overlay draws: the decoded buildings of one
// level-15 tile (meshes relative to the tile origin, in groups), and the
// source that hands them out. Decoding the map's building chapters belongs
// to a source above the overlay engine (the engine installs the
// process-wide one); the overlay only asks it per visible tile.
//
// Threads: Query runs on the render thread of an overlay layer; a source
// shared by several maps guards its own state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "OrvoCommon/shape/gl_building_meshes.h"

class GLOverlayMapContext;

// The kind of visible tile keys the overlay asks its engine for, the only
// level of visible key it draws (each key stands for its four level-15
// children), and how many tiles of batches an overlay keeps.
inline constexpr int32_t kBuildingTileKeyKind = 1;
inline constexpr uint32_t kBuildingVisibleLevel = 14;
inline constexpr uint32_t kBuildingDataLevel = 15;
inline constexpr size_t kBuildingTileCacheLimit = 100;
inline constexpr size_t kBuildingBatchCacheLimit = 400;

struct TileBuildingGroup {
  uint8_t flag = 0;
  std::vector<BuildingMesh> meshes;
};

struct TileBuildings {
  // World position of the tile's corner (level-20 units) and its level.
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t level = 0;
  std::vector<TileBuildingGroup> groups;
};

class BuildingTileSource {
 public:
  virtual ~BuildingTileSource() = default;
  // The buildings of the tile `key` for the map of `context`, or null while
  // there are none (a source may start decoding them for a later frame).
  virtual std::shared_ptr<const TileBuildings> Query(GLOverlayMapContext* context, uint64_t key) = 0;
};

// The process-wide source new building overlays take; none until one is
// installed.
void InstallBuildingTileSource(std::shared_ptr<BuildingTileSource> source);
std::shared_ptr<BuildingTileSource> InstalledBuildingTileSource();
