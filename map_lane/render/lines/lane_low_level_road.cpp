/*
 * Draws low-level roads as flat textured ribbons and copies the grid's road widths to the creator.
 * For each road of the drawn level, the points are converted to local metres and handed to Draw,
 * which builds a centre line with optional end extensions, offsets it to both sides and submits
 * vertex pairs with their triangles. The drawer's vertex and index buffers are reused from road to
 * road, and the creator's pending list carries one length value per vertex during the submit. The
 * width refresh is a separate path that shares just the creator with the drawing.
 */
#include "map_lane/render/lines/lane_low_level_road.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_line_smoothing.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

// The least length a road must have once its extensions are taken off.
constexpr double kShortestRibbon = 1e-4;
constexpr double kSmallestSideLength = 1e-5;
// Ribbon texture: u across (0 left, 1 right), v the end weight.
constexpr float kRibbonStartWeight = 1.0f;
constexpr float kRibbonEndWeight = 0.0f;
constexpr float kRibbonInnerWeight = 0.5f;
constexpr float kRibbonObjectsChannel = 5.0f;

// The point `half` beyond `end` in the plan direction from `before` to
// `end`, lowered by the extension drop.
LaneVec3d ExtensionPoint(const LaneVec3d& before, const LaneVec3d& end, float half) {
  float dx = static_cast<float>(end.x - before.x);
  float dy = static_cast<float>(end.y - before.y);
  const float length = sqrtf(dx * dx + dy * dy);
  // Coincident points have no direction; the extension then lies straight below the end point, and
  // nothing is divided by zero. From (0, 0) to (10, 0) with half 1.5 it lands at x = 11.5.
  if (length > 0.0f) {
    dx /= length;
    dy /= length;
  }
  return LaneVec3d{static_cast<float>(end.x) + dx * half, static_cast<float>(end.y) + dy * half,
                   static_cast<float>(end.z) - kLaneRibbonExtensionDrop};
}

float StyleChannel(uint32_t mainKey) {
  const uint32_t folded = LaneTool::FoldMainKey(mainKey);
  if (folded == kLaneKeyObjects) return kRibbonObjectsChannel;
  // Subtracted as signed 64-bit values, so a key below the base gives a negative channel instead
  // of wrapping around.
  return static_cast<float>(static_cast<int64_t>(folded) - static_cast<int64_t>(kLaneKeyMainBase));
}

// Each point's running length over the line's total.
void NormalisedLengths(const std::vector<LaneVec3f>& side, std::vector<double>& out) {
  LaneTool::CumulativeLengths(side.data(), side.size(), false, out);
  // The floor keeps a side of no length from dividing by zero. Running lengths 0, 5 and 20 become
  // 0, 0.25 and 1.
  const double total = std::max(out.empty() ? 0.0 : out.back(), kSmallestSideLength);
  for (double& value : out) value /= total;
}

}  // namespace

LRHDLowLevelRoadDrawer::LRHDLowLevelRoadDrawer(LRHDCreator& creator, uint32_t elementType)
    : m_creator(creator), m_elementType(elementType) {}

bool LRHDLowLevelRoadDrawer::Draw(const LaneRibbonParams& params) {
  if (!m_creator.IsStyleDrawn(params.mainKey, params.subKey, false)) return false;
  // At least two points are needed: a one-point road has lastIndex 0, equal to firstIndex, and is
  // refused. The extensions rely on this when they read the neighbours at firstIndex + 1 and
  // lastIndex - 1.
  if (params.firstIndex < 0 || params.lastIndex <= params.firstIndex || params.lastIndex >= params.pointCount ||
      params.points == nullptr || params.pointCount == 0) {
    return false;
  }
  const float half = params.width / 2.0f;
  const LaneVec3d* p = params.points;
  std::vector<LaneVec3d> centre;
  int32_t extensions = 0;
  if ((params.endFlags & kLaneRibbonExtendFirst) != 0) {
    centre.push_back(ExtensionPoint(p[params.firstIndex + 1], p[params.firstIndex], half));
    ++extensions;
  }
  for (int32_t i = params.firstIndex; i <= params.lastIndex; ++i) {
    centre.push_back(LaneVec3d{static_cast<float>(p[i].x), static_cast<float>(p[i].y), static_cast<float>(p[i].z)});
  }
  if ((params.endFlags & kLaneRibbonExtendLast) != 0) {
    centre.push_back(ExtensionPoint(p[params.lastIndex - 1], p[params.lastIndex], half));
    ++extensions;
  }

  std::vector<LaneVec3f> floats;
  LaneTool::ToFloatPoints(centre, floats);
  std::vector<double> lengths;
  LaneTool::CumulativeLengths(floats.data(), floats.size(), false, lengths);
  // Each extension adds half a width, so two of them at width 3.0 take 3.0 off the measured length
  // and leave the road's own.
  if (lengths.size() < 2 || lengths.back() - extensions * params.width * 0.5 < kShortestRibbon) return true;

  std::vector<LaneVec3f> left;
  std::vector<LaneVec3f> right;
  if (!LaneTool::OffsetLine(centre, left, right, false, params.width)) return true;
  std::vector<double> leftValues;
  std::vector<double> rightValues;
  // Each side is scaled by its own length, so both reach 1 at the last point even where a bend
  // makes one side longer.
  NormalisedLengths(left, leftValues);
  NormalisedLengths(right, rightValues);

  const size_t count = centre.size();
  const float channel = StyleChannel(params.mainKey);
  m_positions.clear();
  m_textures.clear();
  std::vector<float>& pending = m_creator.Values().Pending();
  pending.clear();
  for (size_t i = 0; i < count; ++i) {
    // The weight changes across an extension and stays constant along the road itself: with both
    // flags, a two-point road gives 1, 0.5, 0.5, 0. An end without its flag stays at 0.5.
    float weight = kRibbonInnerWeight;
    if (i == 0 && (params.endFlags & kLaneRibbonExtendFirst) != 0) {
      weight = kRibbonStartWeight;
    } else if (i + 1 == count && (params.endFlags & kLaneRibbonExtendLast) != 0) {
      weight = kRibbonEndWeight;
    }
    // Left goes before right for each centre point. Textures and pending values are pushed in the
    // same order, so one index means the same vertex in all three lists.
    m_positions.push_back(LaneFloat3{left[i].x, left[i].y, left[i].z});
    m_positions.push_back(LaneFloat3{right[i].x, right[i].y, right[i].z});
    m_textures.push_back(LaneFloat4{0.0f, weight, 1.0f, channel});
    m_textures.push_back(LaneFloat4{1.0f, weight, 1.0f, channel});
    pending.push_back(static_cast<float>(leftValues[i]));
    pending.push_back(static_cast<float>(rightValues[i]));
  }
  LaneTool::FanTriangles(static_cast<uint32_t>(m_positions.size()), true, m_indexes);
  uint32_t mainKey = params.mainKey;
  uint32_t subKey = params.subKey;
  m_creator.SubmitPlainElement(m_positions.data(), m_textures.data(), static_cast<int32_t>(m_positions.size()),
                               m_indexes.data(), static_cast<int32_t>(m_indexes.size()), mainKey, subKey, m_elementType,
                               false, false, params.roadId, nullptr);
  // Emptied so that these values are not left behind for the next element.
  pending.clear();
  return true;
}

bool LRHDLowLevelRoadLineCreator::Create(const std::vector<veld::lnds::LaneLowLevelRoad>& roads) {
  LRHDLowLevelRoadDrawer drawer(m_creator, kLaneRibbonElementType);
  std::vector<LaneVec3d> local;
  for (const veld::lnds::LaneLowLevelRoad& road : roads) {
    if (road.level != kLaneRibbonLevel || road.geometry.points == nullptr || road.geometry.pointsCnt == 0) continue;
    // The tile keeps low-level roads in degrees; the ribbon is drawn in
    // builder metres.
    local.assign(road.geometry.points, road.geometry.points + road.geometry.pointsCnt);
    m_creator.GeoToLocal(local.data(), local.size(), true);
    LaneRibbonParams params;
    params.lastIndex = static_cast<int32_t>(road.geometry.pointsCnt) - 1;
    params.roadId = road.roadId;
    params.pointCount = road.geometry.pointsCnt;
    // Points into the local buffer, which the next road overwrites, so the record is good just for
    // the Draw call below.
    params.points = local.data();
    drawer.Draw(params);
  }
  return true;
}

bool LRHDLowLevelNaviRoadCreator::Create(const veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return false;
  updateParentLowLevelRoad(tile);
  return !m_creator.LowLevelWidths().empty();
}

void LRHDLowLevelNaviRoadCreator::updateParentLowLevelRoad(const veld::lnds::LndsTile* tile) {
  CZvLRBaseResource* resource = m_creator.Resource();
  if (resource == nullptr || tile == nullptr) return;
  // Another grid type, or none, gives null here and leaves the width table as it was; Create then
  // answers from the table's earlier contents.
  auto* grid = dynamic_cast<CZvLaneRenderGrid*>(resource->GetGrid());
  if (grid == nullptr) return;
  m_creator.LowLevelWidths() = grid->GetLowLevelWidths();
  LANE_RENDER_LOG(kLaneLowLevelRoadTag, "tileID = %u, gridType = %d, _lowLevelWidth.size = %zu", tile->tileID,
                  m_creator.GridType(), m_creator.LowLevelWidths().size());
}

}  // namespace lane
