// Shared pieces of the indoor effect tests: a committer that keeps what it
// is given, indoor sources over rings the test owns, and a layer of square
// rooms, one per floor group.
#pragma once

#include <memory>
#include <vector>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/indoor/indoor_constants.h"
#include "map_base/indoor/indoor_creators.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/scene/renderer.h"

namespace indoor_effect_test {

class KeepingCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit KeepingCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(vitrel::SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> items;
};

// Rings held in separate heap arrays (so that a read past one ring's end is
// a read past its allocation) and the source over them.
class SourceRings {
 public:
  // Adds a ring of (x, y[, z]) values; `three` selects three floats per
  // point.
  void AddRing(const std::vector<float>& values, bool three) {
    const size_t per = three ? 3 : 2;
    arrays_.push_back(std::unique_ptr<float[]>(new float[values.size()]));
    for (size_t i = 0; i < values.size(); ++i) arrays_.back()[i] = values[i];
    pointers_.push_back(arrays_.back().get());
    counts_.push_back(static_cast<uint32_t>(values.size() / per));
    three_ = three;
  }
  maco::IndoorSource Source(float height = 10.0f, uint64_t id = 1) const {
    maco::IndoorSource source;
    source.rings.ring_count = static_cast<uint32_t>(counts_.size());
    source.rings.point_counts = counts_.data();
    source.rings.points = pointers_.data();
    uint32_t total = 0;
    for (uint32_t c : counts_) total += c;
    source.rings.total_points = total;
    source.rings.point_kind = three_ ? maco::kIndoorPointKind3D : 2;
    source.height = height;
    source.mesh_id = id;
    return source;
  }

 private:
  std::vector<std::unique_ptr<float[]>> arrays_;
  std::vector<const float*> pointers_;
  std::vector<uint32_t> counts_;
  bool three_ = true;
};

// A square room of side `size` at (x0, y0), points in counter-clockwise
// order, as a ring of three-float points.
inline std::vector<float> SquareRing(float x0, float y0, float size) {
  return {x0, y0, 0, x0 + size, y0, 0, x0 + size, y0 + size, 0, x0, y0 + size, 0};
}

}  // namespace indoor_effect_test

#include "map_base/indoor/meshes/indoor_building_render_style.h"

namespace indoor_effect_test {

// The style colours the tests use (outline, side, area, roof) and sort keys
// a = 3, b = 40.
inline constexpr uint32_t kStyleOutlineArgb = 0xFF102030u;
inline constexpr uint32_t kStyleSideArgb = 0xFF405060u;
inline constexpr uint32_t kStyleAreaArgb = 0xFF708090u;
inline constexpr uint32_t kStyleRoofArgb = 0xFFA0B0C0u;
inline constexpr int32_t kStyleSortA = 3;
inline constexpr int32_t kStyleSortB = 40;

// An indoor building style updated from a default record with the colours
// above, settled (current = previous).
inline vitrel::SmartPtr<maco::IndoorBuildingRenderStyle> MakeIndoorStyle(vitrel::Framework* framework) {
  maco::IndoorStyleTable table;
  table.has_default = true;
  table.default_record.colors[1] = {kStyleOutlineArgb, 0.0f};
  table.default_record.colors[3] = {kStyleSideArgb, 0.0f};
  table.default_record.colors[4] = {kStyleAreaArgb, 0.0f};
  table.default_record.colors[5] = {kStyleRoofArgb, 0.0f};
  maco::IndoorStyleInputs inputs;
  inputs.style_table = &table;
  inputs.order_info[0] = kStyleSortB;
  inputs.order_info[1] = kStyleSortA;
  maco::RenderStyleUpdateContext context;
  context.framework = framework;
  context.indoor = &inputs;
  auto style = vitrel::MakeSmart<maco::IndoorBuildingRenderStyle>();
  style->Update(context);
  return style;
}

}  // namespace indoor_effect_test
