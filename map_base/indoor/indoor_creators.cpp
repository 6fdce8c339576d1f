#include "map_base/indoor/indoor_creators.h"

#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/meshes/indoor_building_render_effect.h"
#include "map_base/indoor/meshes/indoor_building_render_style.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "map_base/indoor/meshes/indoor_line_area_effects.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

template <class T>
vitrel::SmartPtr<vitrel::RefCounted> Made() {
  return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<T>());
}

}  // namespace

void RegisterIndoorCreators(IndoorCreatorTables* tables) {
  if (tables == nullptr) return;
  tables->effects_a[kIndoorLineDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorLineRenderEffectGeneral>();
  };
  tables->effects_b[kIndoorLineDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorLineLightRenderEffectGeneral>();
  };
  tables->effects_a[kIndoorAreaDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorAreaRenderEffectGeneral>();
  };
  tables->effects_b[kIndoorAreaDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorAreaLightRenderEffectGeneral>();
  };
  tables->parsers[kIndoorBuildingDataType] = [](int32_t, int32_t, int32_t) { return Made<IndoorBuildingParser>(); };
  tables->effects_a[kIndoorBuildingDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorBuildingRenderEffectGeneral>();
  };
  tables->effects_b[kIndoorBuildingDataType] = [](int32_t, int32_t, int32_t) {
    return Made<IndoorBuildingLightRenderEffectGeneral>();
  };
  tables->param_buffers[kIndoorBuildingDataType] = [](int32_t, int32_t, int32_t) { return Made<IndoorParamBuffer>(); };
  tables->styles[kIndoorBuildingDataType] = [](int32_t, int32_t, int32_t) { return Made<IndoorBuildingRenderStyle>(); };
}

IndoorBuildingParser::~IndoorBuildingParser() = default;

void* IndoorBuildingParser::DoParse(vitrel::ParserParameter* param) {
  auto* input = param != nullptr ? static_cast<IndoorParseInput*>(param->auxiliary) : nullptr;
  if (input == nullptr) return nullptr;
  input->result = input->source != nullptr ? ParseSource(*input->source) : nullptr;
  return input->result.get();
}

std::unique_ptr<IndoorBuildingMesh> IndoorBuildingParser::ParseSource(const IndoorSource& source) {
  const IndoorRingSet& rings = source.rings;
  // The counts come from outside: the rings must add up to the total, and
  // the smoothing normals and hidden edges must be there when announced.
  if (!rings.IsConsistent() || rings.total_points == 0) return nullptr;
  if (source.normals != nullptr && source.normal_count < rings.total_points) return nullptr;
  if (source.hidden_edge_count != 0 && source.hidden_edges == nullptr) return nullptr;

  // A fan is asked for convex rooms; it would cover the holes of an outline
  // that has them, so such an outline is clipped into ears either way.
  uint32_t triangles = 0;
  const bool fan = source.fan != 0 && !rings.HasHoles();
  std::unique_ptr<uint16_t[]> roof = fan ? TriangulateIndoorFan(rings, source.first_base, &triangles)
                                         : TriangulateIndoorRings(rings, source.first_base, &triangles);
  if (!roof) return nullptr;

  // The walls and lines walk all points of all rings: always the rings one
  // after another, never the first ring's array read for the total count.
  const std::vector<float> points = rings.ConcatenatedPoints();
  const uint32_t n = rings.total_points;
  if (points.size() != static_cast<size_t>(n) * kIndoorFloatsPerPoint3D) return nullptr;

  auto mesh = std::make_unique<IndoorBuildingMesh>(n, source.mesh_id);
  mesh->SetGroupValue(source.group_value);
  IndoorHiddenEdges hidden(n);
  for (uint32_t i = 0; i < source.hidden_edge_count; ++i) hidden.Hide(source.hidden_edges[i]);
  mesh->SetBases(source.second_base, source.first_base);
  mesh->SetParameters(source.parameters[0], source.parameters[1]);

  mesh->SetFillIndexes(triangles, roof.get());
  if (!mesh->BuildLines(source.first_base, points.data(), hidden)) return nullptr;
  if (!mesh->BuildWalls(n, points.data(), hidden, source.normals, source.height)) return nullptr;
  if (!mesh->BuildWallIndexes(source.second_base, n, source.normals, hidden)) return nullptr;
  return mesh;
}

}  // namespace maco
