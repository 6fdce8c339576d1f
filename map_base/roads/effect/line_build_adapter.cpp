/*
 * Turns a list of roads into one vertex batch of wide lines with unit half widths. Build copies
 * the points of each usable road into a polyline and passes them all to AssembleLines together;
 * the factory makes a new build effect per request, whatever its two arguments.
 */
#include "map_base/roads/effect/line_build_adapter.h"

#include <vector>

#include "map_base/geometry/batch/line_batch_constants.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/vertex_batch_buffer.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_parsers.h"

namespace maco {

namespace {

// Half widths of the built lines: the extrusion is a unit vector.
constexpr float kUnitHalfWidth = 1.0f;
constexpr uint8_t kFlatStride = 2;

}  // namespace

std::unique_ptr<VertexBatchBuffer> WideLineBuildEffect::Build(const LineBuildParameter& parameter) {
  if (parameter.buildType != kBuildTypeStrip || parameter.source == nullptr) return nullptr;
  // The source is untyped, so the caller must pass exactly this vector type; the cast cannot check
  // it.
  const auto* roads = static_cast<const std::vector<vitrel::SmartPtr<CZvRoad>>*>(parameter.source);
  std::vector<LinePolyline> lines;
  lines.reserve(roads->size());
  for (const auto& road : *roads) {
    if (!road || road->PointCount() < 2 || !road->Points()) continue;
    LinePolyline line;
    line.point_count = road->PointCount();
    line.point_layout = road->Stride() == kFlatStride ? kPointLayoutPairs : 3;
    const size_t floats = static_cast<size_t>(road->PointCount()) * road->Stride();
    // Five points of stride 3 copy 15 floats. A road of any other stride is dropped, so the layout
    // 3 set above never reaches the assembly for it.
    if (road->Stride() == kFlatStride || road->Stride() == 3) {
      line.coordinates.assign(road->Points(), road->Points() + floats);
      lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) return nullptr;
  // Pointers are taken only once the list is complete, since growth could move its elements.
  std::vector<const LinePolyline*> pointers;
  for (const LinePolyline& line : lines) pointers.push_back(&line);
  LineStyleRecord style;
  style.w0 = kUnitHalfWidth;
  style.w1 = kUnitHalfWidth;
  style.vertex_kind = kVertexLayoutPositionExtrusionUv;
  return AssembleLines(WideLineSetup(style), pointers);
}

vitrel::SmartPtr<LineEffectFactory> MakeWideLineEffectFactory() {
  return vitrel::MakeSmart<LineEffectFactory>(
      [](int32_t, int32_t) { return vitrel::SmartPtr<LineBuildEffect>(vitrel::MakeSmart<WideLineBuildEffect>()); });
}

}  // namespace maco
