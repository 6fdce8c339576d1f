/*
 * Answers distance questions against the stored region records. Both distance methods measure in
 * the x-y plane, either straight from a centre or as a signed length along the record's direction,
 * and treat a missing or disabled record as no fade.
 */
#include "map_base/core/param/region_fade_table.h"

#include <math.h>

#include <algorithm>

namespace {

// The region fade that GetRegionFadeFactor uses.
constexpr int32_t kFactorRegionFadeId = 6;
constexpr float kRegionFadeEpsilon = 1e-8f;

}  // namespace

bool RegionFadeTable::GetRegionFade(int32_t id, RegionFade* out) const {
  // A null target gives false even when the record exists.
  if (out == nullptr) return false;
  *out = RegionFade();
  auto found = m_fades.find(id);
  if (found == m_fades.end()) return false;
  *out = found->second;
  return true;
}

bool RegionFadeTable::IsBoxBeyondRegion(const vitrel::AABBox3d& box, int32_t id, bool useSecond) const {
  // A box counts as empty only when all three axes are inverted.
  if (box.minimum.x > box.maximum.x && box.minimum.y > box.maximum.y && box.minimum.z > box.maximum.z) return false;
  auto found = m_fades.find(id);
  if (found == m_fades.end() || found->second.enabled == 0) return false;
  const RegionFade& fade = found->second;
  const float* centre = useSecond ? fade.alternativeCentre : fade.mainCentre;
  const double xs[4] = {box.minimum.x, box.maximum.x, box.maximum.x, box.minimum.x};
  const double ys[4] = {box.minimum.y, box.minimum.y, box.maximum.y, box.maximum.y};
  // Projected distances can be negative, so the search cannot start from 0.
  double farthest = -HUGE_VAL;
  for (int32_t i = 0; i < 4; ++i) {
    const double dx = xs[i] - centre[0];
    const double dy = ys[i] - centre[1];
    const double d = fade.projected != 0 ? dx * fade.direction[0] + dy * fade.direction[1] : sqrt(dx * dx + dy * dy);
    farthest = std::max(farthest, d);
  }
  // For a box from (0, 0) to (30, 40) and a centre at the origin, the unprojected farthest
  // distance is 50: a start of 40 gives true, a start of 50 gives false.
  return fade.first.startDistance < farthest;
}

float RegionFadeTable::GetRegionFadeFactor(const vitrel::Vector3d& point) const {
  auto found = m_fades.find(kFactorRegionFadeId);
  if (found == m_fades.end() || found->second.enabled == 0) return 1.0f;
  const RegionFade& fade = found->second;
  const double dx = point.x - fade.mainCentre[0];
  const double dy = point.y - fade.mainCentre[1];
  const double d = fade.projected != 0 ? dx * fade.direction[0] + dy * fade.direction[1] : sqrt(dx * dx + dy * dy);
  const RegionFade::Range& range = fade.first;
  // A range of almost no length would divide by zero below, so its start value applies at every
  // distance.
  if (fabsf(range.endDistance - range.startDistance) <= kRegionFadeEpsilon) return range.startValue;
  double t = (d - range.startDistance) / (range.endDistance - range.startDistance);
  // Clamping holds the end values outside the range. From 100 to 200 with values 1 to 0, distance
  // 150 gives t = 0.5 and result 0.5, while distance 250 gives 0.
  t = std::min(1.0, std::max(0.0, t));
  return static_cast<float>(range.startValue + (range.endValue - range.startValue) * t);
}
