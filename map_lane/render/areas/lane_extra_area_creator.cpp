/*
 * Turns a tile's extra areas into road areas for the area element builders and records a placement
 * for those that can be measured. Create first rekeys and raises the special areas in the tile
 * itself, then filters, measures and builds area by area, and last hands the collected placements
 * to the grid resource. Measure is a gate as well as a calculation: an area it refuses is neither
 * placed nor drawn. The creator's current element is shared state, so it is saved before the
 * building and put back afterwards.
 */
#include "map_lane/render/areas/lane_extra_area_creator.h"

#include <math.h>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_road_area_creator.h"
#include "map_lane/render/lane_hd_creator.h"

namespace lane {

namespace {

using veld::lnds::LaneVec3d;

constexpr double kExtraShortSegment = 0.01;
constexpr double kExtraMinPlacementSize = 1.0;
constexpr double kExtraDegreesPerRadian = 57.295779513082195;

double PlanDistance(const LaneVec3d& a, const LaneVec3d& b) { return hypot(b.x - a.x, b.y - a.y); }

// The point at half the 3-d arc length of points first .. last.
LaneVec3d HalfWay(const LaneVec3d* points, size_t first, size_t last) {
  double total = 0.0;
  for (size_t i = first; i < last; ++i) {
    const LaneVec3d& a = points[i];
    const LaneVec3d& b = points[i + 1];
    total += sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  double left = total / 2.0;
  for (size_t i = first; i < last; ++i) {
    const LaneVec3d& a = points[i];
    const LaneVec3d& b = points[i + 1];
    const double length = sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    // Example: segments of 3 m and 5 m give left = 4; the first is passed with 1 m left, so the
    // point lies at t = 0.2 of the second.
    if (left <= length) {
      // A segment this short yields its start point, which avoids dividing by a length near zero.
      if (length < kExtraShortSegment) return a;
      const double t = std::min(std::max(left / length, 0.0), 1.0);
      return LaneVec3d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    left -= length;
  }
  return points[last];
}

}  // namespace

bool LRHDExtraAreaCreator::Measure(const veld::lnds::LaneExtraArea& area, LaneExtraPlacement& placement) const {
  const size_t n = area.geometry.pointsCnt;
  const LaneVec3d* p = area.geometry.points;
  if (p == nullptr || n <= 3) return false;
  double dx = 0.0, dy = 0.0, length = 0.0, width = 0.0;
  LaneVec3d centre{0.0, 0.0, 0.0};
  if (area.kind == kLaneExtraKindStrip) {
    // One side runs through points 0 to half - 1 and the other comes back from half to n - 1, so
    // the count must be even. With six points, p[0] faces p[5] and p[2] faces p[3].
    if (n % 2 != 0) return false;
    const size_t half = n / 2;
    const LaneVec3d m1 = HalfWay(p, half, n - 1);
    const LaneVec3d m2 = HalfWay(p, 0, half - 1);
    dx = (p[half - 1].x + p[half].x) - (p[0].x + p[n - 1].x);
    dy = (p[half - 1].y + p[half].y) - (p[0].y + p[n - 1].y);
    width = PlanDistance(m1, m2);
    // The straight distance between the ends of one side, so a curved strip measures shorter than
    // its edge.
    length = PlanDistance(p[half - 1], p[0]);
    centre = LaneVec3d{(m1.x + m2.x) / 2.0, (m1.y + m2.y) / 2.0, (m1.z + m2.z) / 2.0};
  } else if (area.kind == kLaneExtraKindQuad) {
    dx = (p[3].x + p[2].x) - (p[0].x + p[1].x);
    dy = (p[3].y + p[2].y) - (p[0].y + p[1].y);
    width = PlanDistance(p[1], p[0]);
    length = PlanDistance(p[2], p[1]);
    for (size_t i = 0; i < n; ++i) {
      centre.x += p[i].x;
      centre.y += p[i].y;
      centre.z += p[i].z;
    }
    centre = LaneVec3d{centre.x / n, centre.y / n, centre.z / n};
  } else {
    return false;
  }
  if (length < kExtraMinPlacementSize || width < kExtraMinPlacementSize) return false;
  const double norm = hypot(dx, dy);
  if (norm > 0.0) {
    dx /= norm;
    dy /= norm;
  }
  // From here on the caller's placement is overwritten, even when a null resource below makes the
  // result false.
  placement = LaneExtraPlacement{};
  // The sign of dy is turned, so a direction of (0, 1) gives -90 degrees and (1, 0) gives 0.
  placement.heading = static_cast<float>(atan2(-dy, dx) * kExtraDegreesPerRadian);
  placement.areaId = area.id;
  placement.mappedId = m_creator.AreaGroupOf(area.id);
  const CZvLRBaseResource* resource = m_creator.Resource();
  if (resource == nullptr) return false;
  LaneLocalToGeo(resource->GetTables().originMetres, centre.x, centre.y, centre.z, &placement.position[0],
                 &placement.position[1], &placement.position[2]);
  placement.length = kLaneExtraPlacementShare * length;
  placement.width = kLaneExtraPlacementShare * width;
  return true;
}

bool LRHDExtraAreaCreator::Create(veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return false;
  for (veld::lnds::LaneExtraArea& area : tile->extraAreas) {
    // The new sub key no longer matches this test, so a second pass over the same tile does not
    // raise the points again.
    if (area.subkey != kLaneExtraRaisedSubKey) continue;
    area.mainkey = kLaneAreaMainMarking;
    area.subkey = kLaneExtraRaisedNewSubKey;
    for (uint16_t i = 0; area.geometry.points != nullptr && i < area.geometry.pointsCnt; ++i) {
      area.geometry.points[i].z += kLaneExtraRaise;
    }
  }
  LaneCurrentElement& current = m_creator.CurrentElement();
  const LaneCurrentElement saved = current;
  LRHDRoadAreaCreator areas(m_creator);
  for (const veld::lnds::LaneExtraArea& area : tile->extraAreas) {
    if (m_creator.Tables().excludedAreas.count(area.id) != 0) continue;
    if (m_creator.FindStyleEntry(area.mainkey, area.subkey) == nullptr) continue;
    LaneExtraPlacement placement;
    if (!Measure(area, placement)) continue;
    // emplace keeps the first placement of a reference id; a later area with the same id is still
    // drawn.
    m_placements.emplace(area.refId, placement);
    veld::lnds::LaneRoadArea road{};
    road.id = area.id;
    road.kind = area.kind;
    road.mainkey = area.mainkey;
    road.subkey = area.subkey;
    road.geometry = area.geometry;
    road.uvCount = area.uvCount;
    road.uvs = area.uvs;
    road.indexCount = area.indexCount;
    road.indexValues = area.indexValues;
    areas.setCurrentArea(road);
    std::unique_ptr<LRHDAreaElementBuilder> builder = LRHDRoadAreaCreator::newAreaBuilder(m_creator, road);
    if (builder != nullptr) builder->BuildFull();
  }
  if (m_creator.Resource() != nullptr) {
    m_creator.Resource()->GetTables().extraPlacements.insert(m_placements.begin(), m_placements.end());
  }
  current = saved;
  return true;
}

}  // namespace lane
