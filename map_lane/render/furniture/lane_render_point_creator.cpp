/*
 * Turns selected render points of a tile into two opposite halves of a swept slope profile and
 * submits their triangles to the creator. Points are filtered by kind, style and suppressed area
 * group before any geometry is made. An accepted point then gets its size, heading and depth from
 * its own values, and its mesh goes out lit or plain as the creator's mode demands.
 */
#include "map_lane/render/furniture/lane_render_point_creator.h"

#include <math.h>

#include <vector>

#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

namespace {

// Headings count thousandths of a radian, so a value of 1571 is close to a quarter turn.
constexpr double kHeadingPerUnit = 0.001;
constexpr double kNoTurn = 1e-8;
constexpr double kLowerMarking = 0.45;
constexpr double kLowerOther = 1.5;
// Size: centimetres to metres, half, 80 %; along: 3.0 x 0.5 x 0.6.
constexpr double kAcrossScale = 0.01 * 0.5 * 0.8;
constexpr double kAlongLength = 0.9;

}  // namespace

// Sub keys 29 and 30 count only with main keys 71012 and 71013, and 11 only with 71017; a non-zero
// type code rules a point out whatever its keys.
bool LRHDRenderPointCreator::IsSelected(const veld::lnds::LaneRenderPoint& point) {
  if (point.typeCode != 0) return false;
  if ((point.mainkey == 71012 || point.mainkey == 71013) && (point.subkey == 29 || point.subkey == 30)) return true;
  return point.mainkey == 71017 && point.subkey == 11;
}

// A point that fails a test is skipped and the loop goes on, so the result is true even when
// nothing was drawn.
bool LRHDRenderPointCreator::Create(const veld::lnds::LndsTile& tile) {
  const auto& suppressed = m_creator.Tables().suppressedLaneGroups;
  for (const veld::lnds::LaneRenderPoint& point : tile.renderPoints) {
    if (!IsSelected(point)) continue;
    if (m_creator.FindStyleEntry(point.mainkey, point.subkey) == nullptr) continue;
    if (suppressed.count(m_creator.AreaGroupOf(point.id)) != 0) continue;
    Build(point);
  }
  return true;
}

void LRHDRenderPointCreator::Build(const veld::lnds::LaneRenderPoint& point) {
  LaneProfile profile = LaneProfile::Slope();
  profile.marked = true;
  // A valueB of 100 gives 100 x 0.01 x 0.5 x 0.8 = 0.4, used for both scale factors.
  const float across = static_cast<float>(point.valueB * kAcrossScale);
  profile.Scale(across, across, true);
  double angle = point.valueC * kHeadingPerUnit;
  if (fabs(angle) <= kNoTurn) angle = 0.0;
  const double hx = cos(angle);
  const double hy = sin(angle);
  const double lower = point.mainkey == 71017 ? kLowerMarking : kLowerOther;
  const LaneVec3f base{static_cast<float>(point.pos.x), static_cast<float>(point.pos.y),
                       static_cast<float>(point.pos.z - lower)};
  LaneSweepStyle style;
  style.mainKey = point.mainkey;
  style.subKey = point.subkey;
  style.elementType = kLaneRenderPointElementType;
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  std::vector<uint32_t> indexes;
  // The two halves of the object: the profile swept forwards and
  // backwards from the point along its heading.
  for (double direction : {1.0, -1.0}) {
    LaneSweepPath path;
    // Both halves start at the same base and so meet there: with heading 0 and base x = 10, one
    // ends at 10.9 and the other at 9.1.
    path.points = {base, LaneVec3f{static_cast<float>(base.x + direction * kAlongLength * hx),
                                   static_cast<float>(base.y + direction * kAlongLength * hy), base.z}};
    path.fades.assign(2, 1.0f);
    if (!LRHDProfileSweeper::PreparePath(path, false)) continue;
    for (const LaneProfileStripe& stripe : profile.stripes) {
      if (!LRHDProfileSweeper::StripeMesh(path, stripe, nullptr, false, style, true, positions, textures, indexes))
        continue;
      uint32_t mainKey = style.mainKey;
      uint32_t subKey = style.subKey;
      if (m_creator.IsLit()) {
        // All vertices of a half share one horizontal normal, its own sweep direction, so the
        // halves are lit from opposite sides.
        std::vector<LaneFloat3> normals(
            positions.size(), LaneFloat3{static_cast<float>(direction * hx), static_cast<float>(direction * hy), 0.0f});
        m_creator.SubmitLitElement(positions.data(), textures.data(), normals.data(),
                                   static_cast<int32_t>(positions.size()), indexes.data(),
                                   static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType, false,
                                   false, point.id, nullptr, nullptr, 0);
      } else {
        m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(positions.size()),
                                     indexes.data(), static_cast<int32_t>(indexes.size()), mainKey, subKey,
                                     style.elementType, false, false, point.id, nullptr);
      }
    }
  }
}

}  // namespace lane
