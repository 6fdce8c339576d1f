/*
 * Groups weighted points into a lattice of squares or hexagons and turns the cells into triangle
 * meshes coloured by their totals. MakeHeatMapShape fixes the lattice steps and drawn size;
 * Aggregate keeps that shape and fills the cell map and the largest total, which BuildMeshes and
 * QueryCell then read, so they reflect the latest Aggregate. Cell centres are held relative to the
 * heat map origin, and QueryCell adds it back. BuildHeatMapGridMeshes needs none of this state:
 * its cells arrive with corners and colours, and it shares only the mesh filling.
 */
#include "OrvoCommon/screen/gl_heat_map_cells.h"

#include <math.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace {

constexpr double kHeatMapDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double kMaxLatitude = 90.0;
constexpr double kMinCellSize = 1.0;

// Appends one cell's corners (relative to the origin) and its fan indexes.
void AppendCell(HeatMapMesh* mesh, const double (*corners)[2], int32_t count, const HeatMapRgba& color) {
  // Index of the cell's first vertex, taken before the corners are appended. Indexes are 16 bits
  // wide, so callers must start a new mesh before the vertices outgrow that.
  const uint16_t d = static_cast<uint16_t>(mesh->vertices.size());
  for (int32_t i = 0; i < count; ++i) {
    mesh->vertices.push_back({static_cast<float>(corners[i][0]), static_cast<float>(corners[i][1]), 0.0f, color[0],
                              color[1], color[2], color[3]});
  }
  // A fan around the first corner: four corners give (d, d+1, d+2) and (d, d+2, d+3), six give
  // four triangles. The corners must therefore go round the outline in order.
  for (int32_t i = 1; i + 1 < count; ++i) {
    mesh->indexes->push_back(d);
    mesh->indexes->push_back(static_cast<uint16_t>(d + i));
    mesh->indexes->push_back(static_cast<uint16_t>(d + i + 1));
  }
}

// The index list is behind a shared pointer that AppendCell dereferences, so it has to exist
// before the first cell.
HeatMapMesh NewMesh() {
  HeatMapMesh mesh;
  mesh.indexes = std::make_shared<std::vector<uint16_t>>();
  return mesh;
}

}  // namespace

// Converts a size in metres to map units at the given latitude. The factor grows as the cosine
// shrinks: at 60 degrees a cell spans twice the units it does at the equator. A latitude outside
// -90 to 90 leaves the factor at 1.
HeatMapShape MakeHeatMapShape(double size, float gap, double latitude, int32_t gridType) {
  HeatMapShape shape;
  size = std::max(size, kMinCellSize);
  double k = 1.0;
  if (latitude >= -kMaxLatitude && latitude <= kMaxLatitude) {
    const double c = cos(latitude * kHeatMapDegreesToRadians) * kHeatMapMetresPerUnit;
    if (c > 0.0) k = 1.0 / c;
  }
  const double s = k * size;
  const double p = k * (size + gap);
  shape.gap = gap != 0.0f;
  shape.hexagons = gridType == kHeatMapHexagons;
  if (shape.hexagons) {
    // Half the pitch is the distance from centre to side; dividing by the sine of 60 degrees gives
    // the distance from centre to corner.
    const double rp = (p / 2.0) / kHeatMapSin60;
    shape.pitch = rp;
    shape.extent = (s / 2.0) / kHeatMapSin60;
    shape.columnStep = static_cast<int64_t>(2.0 * rp * kHeatMapSin60);
    shape.rowStep = static_cast<int64_t>(1.5 * rp);
    // Steps are rounded up to even numbers, so the midpoint between two columns in LatticeOf is a
    // whole number. A pitch of 101.5 gives steps of 101 and 87, which become 102 and 88.
    if (shape.columnStep % 2 != 0) ++shape.columnStep;
    if (shape.rowStep % 2 != 0) ++shape.rowStep;
  } else {
    shape.pitch = p;
    shape.extent = s;
  }
  return shape;
}

// Picks a colour without blending: the last start point not above total / maximum, with start
// points in ascending order. For starts 0, 0.5, 0.8 and a ratio of 0.6 it is the second colour. A
// ratio below the first start takes the first colour, and surplus start points share the last one.
bool HeatMapGradientColor(double total, double maximum, const std::vector<HeatMapRgba>& colors,
                          const std::vector<float>& startPoints, HeatMapRgba* color) {
  if (colors.empty()) return false;
  const float t = static_cast<float>(total / maximum);
  size_t j = 0;
  for (size_t i = 0; i < startPoints.size(); ++i) {
    if (startPoints[i] > t) break;
    j = i;
  }
  *color = colors[std::min(j, colors.size() - 1)];
  return true;
}

void HeatMapBinning::Clear() {
  cells_.clear();
  // Starting at 1 keeps the divisor in BuildMeshes above zero, even when no total is positive.
  largest_ = 1.0;
}

bool HeatMapBinning::LatticeOf(double x, double y, int64_t* kx, int64_t* ky, double* cx, double* cy) const {
  if (!shape_.hexagons) {
    // Written as a negation so that a NaN pitch is refused too.
    if (!(shape_.pitch > 0.0)) return false;
    const int64_t ix = static_cast<int64_t>(floor(x / shape_.pitch));
    const int64_t iy = static_cast<int64_t>(floor(y / shape_.pitch));
    *kx = ix;
    *ky = iy;
    *cx = ix * shape_.pitch + shape_.pitch / 2.0;
    *cy = iy * shape_.pitch + shape_.pitch / 2.0;
    return true;
  }
  const int64_t w = shape_.columnStep;
  const int64_t h = shape_.rowStep;
  if (w == 0 || h == 0) return false;
  const int64_t px = static_cast<int64_t>(x);
  const int64_t py = static_cast<int64_t>(y);
  // Hexagon centres a and b lie on an even row, and c on the odd row, half a column across. The
  // nearest of the three wins. With steps 102 and 88, point (60, 70) has candidates (0, 0), (102,
  // 0) and (51, 88) at squared distances 8500, 6664 and 405, so its centre is (51, 88).
  const int64_t a = (px / w) * w;
  const int64_t b = a + w;
  const int64_t c = (a + b) / 2;
  const int64_t q = py / h;
  const int64_t r0 = q * h;
  const int64_t r1 = r0 + h;
  const int64_t yab = q % 2 == 0 ? r0 : r1;
  const int64_t yc = q % 2 == 0 ? r1 : r0;
  const int64_t da = (px - a) * (px - a);
  const int64_t db = (px - b) * (px - b);
  const int64_t distA = da + (py - yab) * (py - yab);
  const int64_t distB = db + (py - yab) * (py - yab);
  const int64_t distC = (px - c) * (px - c) + (py - yc) * (py - yc);
  int64_t hx = c, hy = yc;
  if (da <= db && distA <= distC) {
    hx = a;
    hy = yab;
  } else if (db <= da && distB <= distC) {
    hx = b;
    hy = yab;
  }
  *kx = hx;
  *ky = hy;
  *cx = static_cast<double>(hx);
  *cy = static_cast<double>(hy);
  return true;
}

// The text must match the keys Aggregate makes, or QueryCell would find nothing.
bool HeatMapBinning::KeyOf(double x, double y, std::string* key, double* cx, double* cy) const {
  int64_t kx = 0, ky = 0;
  if (!LatticeOf(x, y, &kx, &ky, cx, cy)) return false;
  *key = std::to_string(kx) + "-" + std::to_string(ky);
  return true;
}

void HeatMapBinning::Aggregate(const double* xyw, int32_t count, const HeatMapShape& shape) {
  Clear();
  shape_ = shape;
  if (xyw == nullptr || count <= 0) return;
  // Points are binned by their lattice cell first; each cell's text key
  // (the draw order) is made once, not once per point.
  struct PairHash {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const {
      return std::hash<int64_t>()(p.first * 1000003 ^ p.second);
    }
  };
  std::unordered_map<std::pair<int64_t, int64_t>, std::shared_ptr<HeatMapCell>, PairHash> bins;
  bins.reserve(static_cast<size_t>(count));
  std::vector<std::pair<std::string, std::shared_ptr<HeatMapCell>>> made;
  std::string key;
  for (int32_t i = 0; i < count; ++i) {
    const double* p = xyw + 3 * static_cast<size_t>(i);
    int64_t ix = 0, iy = 0;
    double cx = 0.0, cy = 0.0;
    if (!LatticeOf(p[0], p[1], &ix, &iy, &cx, &cy)) continue;
    // A reference into the map, so filling an empty slot below also stores the new cell for later
    // points.
    std::shared_ptr<HeatMapCell>& cell = bins[{ix, iy}];
    if (!cell) {
      cell = std::make_shared<HeatMapCell>();
      cell->x = cx - kHeatMapOriginX;
      cell->y = cy - kHeatMapOriginY;
      made.emplace_back(std::to_string(ix) + "-" + std::to_string(iy), cell);
    }
    cell->total += p[2];
    // The point's index in the input, not its offset in the array of triples.
    cell->positions.push_back(i);
    largest_ = std::max(largest_, cell->total);
  }
  // In key order, each cell goes in at the end of the map.
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keys sort as text, so "10-0" is drawn before "9-0".
  for (auto& entry : made) cells_.emplace_hint(cells_.end(), std::move(entry.first), std::move(entry.second));
}

std::vector<HeatMapMesh> HeatMapBinning::BuildMeshes(const std::vector<HeatMapRgba>& colors,
                                                     const std::vector<float>& startPoints,
                                                     uint32_t maxIntensity) const {
  std::vector<HeatMapMesh> meshes;
  if (colors.empty()) return meshes;
  const double maximum = maxIntensity != 0 ? static_cast<double>(maxIntensity) : largest_;
  // Starting at the full count makes the first cell open a mesh; with no cells, no mesh is made.
  int32_t inMesh = kHeatMapCellsPerMesh;
  for (const auto& entry : cells_) {
    if (inMesh == kHeatMapCellsPerMesh) {
      meshes.push_back(NewMesh());
      inMesh = 0;
    }
    const HeatMapCell& cell = *entry.second;
    HeatMapRgba color{};
    HeatMapGradientColor(cell.total, maximum, colors, startPoints, &color);
    const double cx = cell.x;
    const double cy = cell.y;
    double corners[kHeatMapHexagonCorners][2];
    int32_t count = kHeatMapSquareCorners;
    if (!shape_.hexagons) {
      const double h = shape_.extent / 2.0;
      const double square[4][2] = {{cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}, {cx + h, cy - h}};
      std::copy(&square[0][0], &square[0][0] + 8, &corners[0][0]);
    } else if (!shape_.gap) {
      count = kHeatMapHexagonCorners;
      // Corners come from the rounded steps that space the centres, so neighbours share edges
      // exactly. With a row step of 88, the top corner is 58.67 above the centre, level with the
      // next row's lower side corners.
      const double w = static_cast<double>(shape_.columnStep);
      const double hh = static_cast<double>(shape_.rowStep);
      const double hex[6][2] = {{cx + w / 2, cy - hh / 3}, {cx, cy - 2 * hh / 3}, {cx - w / 2, cy - hh / 3},
                                {cx - w / 2, cy + hh / 3}, {cx, cy + 2 * hh / 3}, {cx + w / 2, cy + hh / 3}};
      std::copy(&hex[0][0], &hex[0][0] + 12, &corners[0][0]);
    } else {
      count = kHeatMapHexagonCorners;
      for (int32_t i = 0; i < count; ++i) {
        const double theta = (30.0 + 60.0 * i) * kHeatMapDegreesToRadians;
        corners[i][0] = cx + shape_.extent * cos(theta);
        corners[i][1] = cy + shape_.extent * sin(theta);
      }
    }
    AppendCell(&meshes.back(), corners, count, color);
    ++inMesh;
  }
  return meshes;
}

std::shared_ptr<HeatMapCell> HeatMapBinning::QueryCell(double x, double y) const {
  std::string key;
  double cx = 0.0, cy = 0.0;
  if (!KeyOf(x, y, &key, &cx, &cy)) return nullptr;
  auto found = cells_.find(key);
  if (found == cells_.end()) return nullptr;
  // A copy, so that adding the origin does not move the stored cell.
  auto answer = std::make_shared<HeatMapCell>(*found->second);
  answer->x += kHeatMapOriginX;
  answer->y += kHeatMapOriginY;
  return answer;
}

std::vector<HeatMapMesh> BuildHeatMapGridMeshes(const std::vector<HeatMapGridSource>& cells, int32_t corners) {
  std::vector<HeatMapMesh> meshes;
  const float originX = static_cast<float>(kHeatMapOriginX);
  const float originY = static_cast<float>(kHeatMapOriginY);
  int32_t inMesh = kHeatMapCellsPerMesh;
  double points[kHeatMapHexagonCorners][2];
  for (const HeatMapGridSource& cell : cells) {
    // Extra corners are ignored, but a cell with too few is skipped. The last test keeps the
    // writes inside the fixed points array.
    if (cell.corners == nullptr || cell.cornerCount < corners || corners > kHeatMapHexagonCorners) continue;
    if (inMesh == kHeatMapCellsPerMesh) {
      meshes.push_back(NewMesh());
      inMesh = 0;
    }
    for (int32_t i = 0; i < corners; ++i) {
      // Stored as (y, x); the difference taken in single precision.
      points[i][0] = static_cast<float>(cell.corners[2 * i + 1]) - originX;
      points[i][1] = static_cast<float>(cell.corners[2 * i]) - originY;
    }
    AppendCell(&meshes.back(), points, corners, cell.color);
    ++inMesh;
  }
  return meshes;
}
