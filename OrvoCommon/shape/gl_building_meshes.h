// The geometry of the building overlay: a footprint ring extruded into
// walls and a roof, the app's style item that covers a building (the last
// one whose area holds it), and batches of buildings of one style that
// share a draw call.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// Heights the building overlay draws; -1 keeps the item's own height.
inline constexpr int32_t kBuildingMinHeight = 1;
inline constexpr int32_t kBuildingMaxHeight = 1000;
inline constexpr int32_t kBuildingKeepHeight = -1;

struct BuildingItem {
  std::vector<std::pair<double, double>> points;  // footprint, level-20 world units
  int32_t height = 0;
  int32_t heightScale = 0;
  std::array<float, 4> topColor = {0.0f, 0.0f, 0.0f, 0.0f};   // red, green, blue, alpha
  std::array<float, 4> sideColor = {0.0f, 0.0f, 0.0f, 0.0f};  // red, green, blue, alpha
  bool visible = true;
};

// World units per metre of building height.
inline constexpr float kBuildingUnitsPerMetre = 6.698324f;
// Texture repeat of the walls, in world units of height.
inline constexpr float kBuildingTextureScale = 10.0f;
// A batch is drawn once it holds this many vertices.
inline constexpr size_t kBuildingBatchVertices = 2001;

struct BuildingVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(BuildingVertex) == 20, "the building program reads 20-byte vertices");

struct BuildingMesh {
  std::vector<BuildingVertex> vertices;  // x, y relative to the tile origin
  std::vector<uint16_t> indexes;
};

// Extrudes a footprint of `count` (x, y) floats, relative to the tile
// origin, to `heightMetres`: a ring rounded up to an even count (the first
// point repeats when the count is odd), walls when the height is not 0 and
// a roof on the top ring. Empty for fewer than 3 points or rings past 16-bit
// reach.
BuildingMesh ExtrudeBuilding(const float* xy, int32_t count, float heightMetres);

// The index of the last style item whose area holds the world point (x, y)
// (crossing count); -1 for none.
int32_t BuildingStyleAt(const std::vector<std::shared_ptr<BuildingItem>>& styles, double x, double y);

// A run of buildings of one style.
struct BuildingBatch {
  std::vector<BuildingVertex> vertices;
  std::vector<uint16_t> indexes;
  int32_t style = -1;
};

// Batches of meshes whose first vertex (plus the tile origin) picks their
// style; meshes outside every area are left out; a batch ends at a style
// change or once it holds kBuildingBatchVertices vertices.
std::vector<BuildingBatch> BatchBuildings(const std::vector<BuildingMesh>& meshes, double originX, double originY,
                                          const std::vector<std::shared_ptr<BuildingItem>>& styles);
