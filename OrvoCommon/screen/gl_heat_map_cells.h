// The cells of the SDK overlay engine's heat maps: weighted points binned
// into square or hexagonal cells of a size in metres, each cell coloured by
// its total through a stepped gradient, and the meshes both heat-map kinds
// draw (at most 5000 cells a mesh, so 16-bit indexes reach every vertex).
// All cell geometry is relative to one fixed world origin.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The fixed origin of every heat-map vertex, in level-20 world units.
inline constexpr double kHeatMapOriginX = 215439757.0;
inline constexpr double kHeatMapOriginY = 106999853.0;
// Cells a mesh holds at most.
inline constexpr int32_t kHeatMapCellsPerMesh = 5000;
// Metres per world unit at the equator.
inline constexpr double kHeatMapMetresPerUnit = 0.14929107086948518;
inline constexpr double kHeatMapSin60 = 0.8660254037844386;
// The grid type of hexagons (any other value: squares).
inline constexpr int32_t kHeatMapHexagons = 2;
inline constexpr int32_t kHeatMapSquareCorners = 4;
inline constexpr int32_t kHeatMapHexagonCorners = 6;

using HeatMapRgba = std::array<float, 4>;

struct HeatMapCell {
  double x = 0.0;  // centre, relative to the fixed origin (absolute in query answers)
  double y = 0.0;
  double total = 0.0;
  std::vector<int32_t> positions;  // of the binned points, in binning order
};

struct HeatMapVertex {
  float x, y, z;
  float r, g, b, a;
};
static_assert(sizeof(HeatMapVertex) == 28, "the aggregate program reads 28-byte vertices");

struct HeatMapMesh {
  std::vector<HeatMapVertex> vertices;
  std::shared_ptr<std::vector<uint16_t>> indexes;
};

// The lattice of one heat map.
struct HeatMapShape {
  bool hexagons = true;
  double pitch = 0.0;   // squares: centre distance; hexagons: pitch circumradius
  double extent = 0.0;  // squares: drawn side; hexagons: drawn circumradius
  int64_t columnStep = 1;
  int64_t rowStep = 1;
  bool gap = false;
};

// The lattice for a cell `size` and `gap` in metres at `latitude` degrees.
HeatMapShape MakeHeatMapShape(double size, float gap, double latitude, int32_t gridType);

// The colour of `total` (t = total / maximum) by the stepped gradient; false
// when there are no colours (nothing to draw with).
bool HeatMapGradientColor(double total, double maximum, const std::vector<HeatMapRgba>& colors,
                          const std::vector<float>& startPoints, HeatMapRgba* color);

class HeatMapBinning {
 public:
  // Bins the (x, y, weight) triples; replaces the cells.
  void Aggregate(const double* xyw, int32_t count, const HeatMapShape& shape);
  // The meshes of the cells in key order, a new one every 5000 cells; none
  // without gradient colours.
  std::vector<HeatMapMesh> BuildMeshes(const std::vector<HeatMapRgba>& colors, const std::vector<float>& startPoints,
                                       uint32_t maxIntensity) const;
  // The cell under the world point, its centre absolute; null for none.
  std::shared_ptr<HeatMapCell> QueryCell(double x, double y) const;
  void Clear();

  const std::map<std::string, std::shared_ptr<HeatMapCell>>& Cells() const { return cells_; }
  double LargestTotal() const { return largest_; }

 private:
  // The lattice cell and centre (absolute) of a point, and its text key;
  // false when the point is skipped.
  bool LatticeOf(double x, double y, int64_t* kx, int64_t* ky, double* cx, double* cy) const;
  bool KeyOf(double x, double y, std::string* key, double* cx, double* cy) const;

  HeatMapShape shape_;
  std::map<std::string, std::shared_ptr<HeatMapCell>> cells_;
  double largest_ = 1.0;
};

// The app's grid cells: corners as (world y, world x) pairs and a colour.
struct HeatMapGridSource {
  const double* corners = nullptr;
  int32_t cornerCount = 0;
  HeatMapRgba color{};
};

// The meshes of grid cells with `corners` corners each (4 or 6): a new mesh
// every 5000 cells so 16-bit indexes stay in reach; cells short of their
// corners are left out.
std::vector<HeatMapMesh> BuildHeatMapGridMeshes(const std::vector<HeatMapGridSource>& cells, int32_t corners);
