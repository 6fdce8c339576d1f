#include "map_base/buildings/building_model_node.h"

#include <math.h>

namespace maco {

namespace {

inline constexpr uint32_t kSignKeyShift = 32;

// Twice the signed area of a flat x, y ring (positive counter-clockwise
// with x right and y up).
double TwiceArea(const std::vector<int32_t>& ring) {
  const size_t n = ring.size() / 2;
  double twice = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    twice += static_cast<double>(ring[2 * i]) * ring[2 * j + 1] - static_cast<double>(ring[2 * j]) * ring[2 * i + 1];
  }
  return twice;
}

}  // namespace

BuildingModelNode::BuildingModelNode(const std::vector<BuildingChapterShape>* shapes, BuildingVectorData* out)
    : shapes_(shapes), out_(out) {}

int32_t BuildingModelNode::ShapeOf(int32_t index) {
  if (shapes_ == nullptr || index < 0 || static_cast<size_t>(index) >= shapes_->size()) return -1;
  if (shape_map_.size() != shapes_->size()) shape_map_.assign(shapes_->size(), -1);
  int32_t& mapped = shape_map_[static_cast<size_t>(index)];
  if (mapped >= 0) return mapped;
  const BuildingChapterShape& from = (*shapes_)[static_cast<size_t>(index)];
  BuildingShape shape;
  shape.origin_x = from.origin_x;
  shape.origin_y = from.origin_y;
  shape.ring.reserve(from.points.size() * 2);
  for (const auto& p : from.points) {
    shape.ring.push_back(p.first);
    shape.ring.push_back(p.second);
  }
  shape.point_flags.reserve(from.points.size());
  for (size_t i = 0; i < from.points.size(); ++i) {
    shape.point_flags.push_back(i < from.vertex_flags.size() && from.vertex_flags[i] != 0 ? 1 : 0);
  }
  // The mesh builders take the walls' normals as the left-hand
  // perpendicular of a clockwise ring: the ring and its flags are turned
  // when they run the other way.
  if (TwiceArea(shape.ring) > 0.0) {
    const size_t n = shape.ring.size() / 2;
    for (size_t i = 0; i < n / 2; ++i) {
      const size_t k = n - 1 - i;
      std::swap(shape.ring[2 * i], shape.ring[2 * k]);
      std::swap(shape.ring[2 * i + 1], shape.ring[2 * k + 1]);
      std::swap(shape.point_flags[i], shape.point_flags[k]);
    }
  }
  mapped = static_cast<int32_t>(out_->shapes.size());
  out_->shapes.push_back(std::move(shape));
  return mapped;
}

bool BuildingModelNode::Build(const BuildingChapterBuilding& building) {
  if (out_ == nullptr) return false;
  // The part heights are metres in world units; the style scales them.
  const float factor =
      building.height_scale > 0.0f ? static_cast<float>(building.height_scale / kBuildingMetreScale) : 1.0f;
  // Entries without own ids so far are numbered by their index.
  if (out_->ids.size() < out_->buildings.size()) {
    for (size_t i = out_->ids.size(); i < out_->buildings.size(); ++i) out_->ids.push_back(i);
  }
  bool appended = false;
  for (const BuildingChapterPart& part : building.parts) {
    const int32_t shape = ShapeOf(part.shape_index);
    if (shape < 0) continue;
    BuildingInfo info;
    info.shape_index = shape;
    info.scale = part.scale1;
    info.base_height = part.bottom * factor;
    info.height = part.height * factor;
    info.offset_x = part.offset_x;
    info.offset_y = part.offset_y;
    out_->buildings.push_back(info);
    out_->ids.push_back(building.id);
    appended = true;
  }
  return appended;
}

BuildingChapterStyle ChapterStyleOfParseJob(int32_t style_number, uint32_t category,
                                            const BuildingFeatureAttrs* attrs) {
  BuildingChapterStyle style;
  style.number = style_number;
  style.part_switch = true;
  style.height_factor = 1.0f;
  const bool keyed = attrs != nullptr && (attrs->main_key != 0 || attrs->sub_key != 0);
  style.sign = keyed ? (static_cast<uint64_t>(attrs->main_key) << kSignKeyShift) | attrs->sub_key : category;
  return style;
}

}  // namespace maco
