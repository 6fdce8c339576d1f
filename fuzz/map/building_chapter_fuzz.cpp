// bmd tiles as the building layer reads them: the building chapter into the
// tile's building data (footprints with their courtyards), then every
// building through both mesh builders with every mode on; the geometry
// must stay inside its blocks. The building model chapter found in the
// tile must lie inside the input.
#include <stddef.h>
#include <stdint.h>

#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/buildings/chapter/building_mesh_builder.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"

namespace {

// Footprint points meshed at most per input (keeps one run short).
constexpr size_t kMaxMeshedPoints = 20000;

void CheckGeometry(const maco::BuildingGeometry* g) {
  if (g == nullptr) return;
  for (const maco::BuildingPrimitive& p : g->primitives()) {
    for (const maco::BuildingLayoutElement& e : p.elements) {
      if (e.length > 0 && g->ElementData(e) == nullptr) __builtin_trap();
    }
  }
}

void Mesh(maco::BuildingMeshBuilder* builder, const maco::BuildingVectorData& data) {
  auto record = vitrel::MakeSmart<maco::BuildingTileRecord>();
  builder->Build(data, maco::kBuildingRoundingDefaults, record.Get());
  CheckGeometry(record->primary.Get());
  CheckGeometry(record->secondary.Get());
  record->ComputeVertexCounts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* models = nullptr;
  size_t models_size = 0;
  if (bmd::FindChapter(data, size, bmd::kChapterBuildingModels, &models, &models_size) &&
      (models < data || models_size > size || static_cast<size_t>(models - data) > size - models_size)) {
    __builtin_trap();
  }
  maco::BuildingChapterOptions options;
  maco::BuildingVectorData buildings;
  const int code = maco::ReadBuildingChapter(data, size, options, &buildings);
  if (code < bmd::kResultOk || code > bmd::kResultBadChapter) __builtin_trap();
  if (buildings.shapes.size() != buildings.buildings.size()) __builtin_trap();
  size_t points = 0;
  for (const maco::BuildingShape& s : buildings.shapes) {
    points += s.point_count();
    for (const maco::BuildingInnerRing& inner : s.inner_rings) {
      // Courtyards are taken only when they bound something.
      if (inner.point_count() < 3) __builtin_trap();
      points += inner.point_count();
    }
  }
  if (points > kMaxMeshedPoints) return 0;
  maco::BuildingMeshBuilder full(true, true, true);
  Mesh(&full, buildings);
  maco::BuildingMeshBuilder2 tangents;
  Mesh(&tangents, buildings);
  return 0;
}
