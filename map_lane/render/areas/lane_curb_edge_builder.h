// LRHDCurbEdgeBuilder: road areas that end at a kerb get a thin raised edge
// line along their outline. The outline is cut into runs at the area's
// break markers, cleaned, lifted onto the link's height profile and swept
// with the curb edge profile, one element per run.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

class LRHDCreator;
class LRHDAreaElementBuilder;

inline constexpr uint32_t kLaneCurbEdgeMainKey = 71017;
inline constexpr uint32_t kLaneCurbEdgeSubKey = 35;
inline constexpr uint32_t kLaneCurbEdgeElementType = 56;
inline constexpr uint32_t kLaneCurbEdgeDrawGroup = 8;
// The state level of the edges' element-state records and their value.
inline constexpr int32_t kLaneCurbEdgeStateLevel = 5;
inline constexpr float kLaneCurbEdgeValue = -1.0f;
// The builder's profile number of the curb edge.
inline constexpr size_t kLaneCurbEdgeProfile = 13;

// Whether an area (or its element type) gets curb edges.
bool IsCurbEdgeArea(int32_t elementType, const veld::lnds::LaneRoadArea& area);

class LRHDCurbEdgeBuilder {
 public:
  using Points = std::vector<LaneFloat3>;
  using Fades = std::vector<float>;

  explicit LRHDCurbEdgeBuilder(LRHDCreator& creator) : m_creator(creator) {}

  void Build(const veld::lnds::LaneRoadArea& area, const LRHDAreaElementBuilder* owner);

  // Points first to last of the outline (modulo the point count when both
  // are beyond it), merged where equal; true for two or more.
  static bool ExtractOutline(const veld::lnds::LaneRoadArea& area, uint32_t first, uint32_t last, bool reverse,
                             Points& points, Fades& fades);
  // The outline cut at the break markers into runs; true when it could be
  // cut.
  static bool SplitOutline(const veld::lnds::LaneRoadArea& area, const Points& points, const Fades& fades,
                           std::vector<Points>& runs, std::vector<Fades>& runFades, bool& closed);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
