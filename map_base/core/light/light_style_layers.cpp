/*
 * Keeps a fixed table of layer names with their render kinds and answers two lookups on it. A
 * layer's index is its position in the table, so FindLightStyleLayer turns a name into a position
 * and GetLightStyleLayerKinds turns that position back into the kinds. Reordering rows therefore
 * changes the indices.
 */
#include "map_base/core/light/light_style_layers.h"

namespace maco {

namespace {

struct LayerRow {
  const char* name;
  std::vector<int32_t> kinds;
};

// Layer names by index with their render kinds, in registration order.
const std::vector<LayerRow>& Layers() {
  // Built on the first call and shared afterwards, which is why GetLightStyleLayerKinds can return
  // a reference into it.
  static const std::vector<LayerRow> rows = {
      {"road", {9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 8, 30, 31}},
      {"background", {3}},
      {"polygon", {4, 32}},
      {"overline", {5}},
      {"landmark", {75, 74}},
      {"lane_surface", {55}},
      {"lane_tunnel", {56, 57}},
      {"lane_overpass", {62}},
      {"lane_pier", {61}},
      {"lane_curstone", {68}},
      {"lane_afterguide", {66, 67}},
      {"indoor_floor", {44}},
      {"indoor_shop", {45}},
      {"indoor_side", {46}},
      {"indoor_roof", {47}},
      {"indoor_road", {48}},
      {"skeleton", {77}},
      {"model", {78, 80}},
      {"indexModel", {82, 81}},
      {"indoor_building", {49}},
  };
  return rows;
}

}  // namespace

int32_t FindLightStyleLayer(const std::string& name) {
  const std::vector<LayerRow>& rows = Layers();
  for (size_t i = 0; i < rows.size(); ++i) {
    // The match is exact and case-sensitive: "model" gives 17, "Model" gives -1.
    if (name == rows[i].name) return static_cast<int32_t>(i);
  }
  return -1;
}

const std::vector<int32_t>& GetLightStyleLayerKinds(int32_t index) {
  static const std::vector<int32_t> kNone;
  const std::vector<LayerRow>& rows = Layers();
  // The test for a negative index comes first, because the cast to size_t would turn -1 into a
  // huge number.
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) return kNone;
  return rows[static_cast<size_t>(index)].kinds;
}

}  // namespace maco
