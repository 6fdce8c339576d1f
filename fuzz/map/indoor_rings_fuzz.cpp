// Indoor outlines as the indoor parser hands them on: ring counts, point
// kind, hidden edges, smoothing normals and vertex bases from outside
// bytes, through the ring triangulations, the indoor building mesh and a
// floor mesh's merge and regroups. Every index must stay within the
// vertices it addresses; the walls may be refused only for a height or
// coordinate that is not finite, or an x or y beyond 1e6.
//
// Input: ring count (byte, at most 8), point kind (byte: odd = three
// floats), flags (byte: 1 fan, 2 normals, 4 a total that need not match),
// the roof base and the wall base (u16 each), per ring a point count (u16,
// at most 2048), a total (u32), hidden-edge indexes (a count byte, then
// u32 each), then floats for the points and the normals (zeros once the
// bytes run out).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_base/indoor/meshes/indoor_building_mesh.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"

namespace {

constexpr uint32_t kMaxRings = 8;
constexpr uint32_t kMaxRingPoints = 2048;

// Every value finite, x and y within 1e6.
bool WallsInRange(const std::vector<float>& points, float h) {
  if (!std::isfinite(h)) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!std::isfinite(points[i]) || (i % 3 != 2 && std::fabs(points[i]) > 1e6f)) return false;
  }
  return true;
}

void CheckIndexes(const uint16_t* indexes, uint32_t count, uint32_t base, uint32_t vertices) {
  for (uint32_t i = 0; i < count; ++i) {
    if (indexes[i] < base || indexes[i] >= base + vertices) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  const uint32_t ring_count = in.Take<uint8_t>() % (kMaxRings + 1);
  const uint16_t kind = (in.Take<uint8_t>() & 1) != 0 ? maco::kIndoorPointKind3D : 2;
  const uint8_t flags = in.Take<uint8_t>();
  const uint32_t roof_base = in.Take<uint16_t>();
  const uint32_t wall_base = in.Take<uint16_t>();
  std::vector<uint32_t> counts(ring_count);
  uint32_t sum = 0;
  for (uint32_t& c : counts) {
    c = in.Take<uint16_t>() % (kMaxRingPoints + 1);
    sum += c;
  }
  const uint32_t claimed = in.Take<uint32_t>();
  const uint32_t total = (flags & 4) != 0 ? claimed : sum;
  std::vector<uint32_t> hidden_list(in.Take<uint8_t>());
  for (uint32_t& h : hidden_list) h = in.Take<uint32_t>();
  const float h = in.Take<float>();

  const uint32_t per = kind == maco::kIndoorPointKind3D ? 3 : 2;
  std::vector<std::vector<float>> rings(ring_count);
  std::vector<const float*> pointers(ring_count);
  for (uint32_t r = 0; r < ring_count; ++r) {
    rings[r].resize(static_cast<size_t>(counts[r]) * per + 1);
    for (size_t i = 0; i + 1 < rings[r].size(); ++i) rings[r][i] = in.Take<float>();
    pointers[r] = rings[r].data();
  }
  maco::IndoorRingSet set;
  set.ring_count = ring_count;
  set.point_counts = counts.data();
  set.points = pointers.data();
  set.total_points = total;
  set.point_kind = kind;

  uint32_t triangles = 0;
  std::unique_ptr<uint16_t[]> roof = (flags & 1) != 0 ? maco::TriangulateIndoorFan(set, roof_base, &triangles)
                                                      : maco::TriangulateIndoorRings(set, roof_base, &triangles);
  if (!roof) return 0;
  if (!set.IsConsistent()) __builtin_trap();
  const std::vector<float> points = set.ConcatenatedPoints();
  const uint32_t n = total;
  CheckIndexes(roof.get(), triangles * 3, roof_base, n);
  std::vector<float> normals;
  if ((flags & 2) != 0) {
    normals.resize(static_cast<size_t>(n) * 3);
    for (float& v : normals) v = in.Take<float>();
  }
  const float* normal_data = normals.empty() ? nullptr : normals.data();

  auto mesh = std::make_unique<maco::IndoorBuildingMesh>(n, 1);
  maco::IndoorHiddenEdges hidden(n);
  for (uint32_t index : hidden_list) hidden.Hide(index);
  mesh->SetBases(wall_base, roof_base);
  mesh->SetFillIndexes(triangles, roof.get());
  if (mesh->BuildLines(roof_base, points.data(), hidden))
    CheckIndexes(mesh->LineIndexes(), mesh->LineIndexCount(), roof_base, n);
  if (!mesh->BuildWalls(n, points.data(), hidden, normal_data, h)) {
    // Refused only for values the walls cannot hold: with every coordinate
    // within 1e6 the at most 8 x 2048 edges add up to less than 2^31 x 64.
    if (WallsInRange(points, h)) __builtin_trap();
    return 0;
  }
  if (mesh->BuildWallIndexes(wall_base, n, normal_data, hidden)) {
    CheckIndexes(mesh->SecondIndexes(), mesh->SecondIndexCount(), wall_base, mesh->SecondRegionCount());
  }
  std::unique_ptr<maco::IndoorBuildingMesh> copy = mesh->Clone();
  CheckIndexes(copy->SecondIndexes(), copy->SecondIndexCount(), 0, copy->SecondRegionCount());

  maco::IndoorFloorMesh floor;
  if (!floor.AddSourceMesh(&copy)) return 0;
  const float zero[4] = {0, 0, 0, 0};
  floor.Merge(static_cast<double>(claimed), -static_cast<double>(claimed), zero);
  maco::IndoorStyleSet set_one;
  set_one.version = 1 + (flags >> 4);
  set_one.colors[1] = {1.0f, 0.0f, 0.0f, 1.0f};
  set_one.shop_styles[1].style_key = claimed;
  for (int32_t mode = 0; mode <= 4; ++mode) floor.RefreshDrawRecords({mode, &set_one});
  int32_t first = 0;
  int32_t count = 0;
  float colour[4];
  for (int32_t f = -1; f <= floor.FloorData()->GetFloorCount(); ++f) {
    floor.FloorData()->GetRange(maco::kIndoorBlockFill, f, &first, &count);
    floor.FloorData()->GetFloorColor(1 + (flags & 3), f, colour);
  }
  return 0;
}
