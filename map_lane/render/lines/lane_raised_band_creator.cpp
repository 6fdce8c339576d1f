/*
 * Sweeps a raised profile along road area edges and lane group boundaries. BuildAreaBands and
 * BuildLineBand lift the points, weld both ends to nearby earlier ends through Snap and call
 * Submit, which emits the strips and records the band's two ends in the build tables. Snap's
 * memory is LaneBandEndIndex, a three-axis search tree that grows by insertion and is rebuilt in
 * balance after a set number of inserts. Create handles areas before groups, so within a call
 * boundary bands can weld to area bands but not the reverse.
 */
#include "map_lane/render/lines/lane_raised_band_creator.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_profile.h"
#include "map_lane/render/lines/lane_line_element_builder.h"

namespace lane {
namespace {

using veld::lnds::LaneBoundarySegment;

constexpr double kGapFloor = 1e-5;
constexpr float kAreaRaise = 0.75f;
constexpr float kLineRaiseDefault = 0.85f;
constexpr float kLineRaiseHigh = 0.75f;
constexpr float kLineRaiseLow = 0.5f;
constexpr uint32_t kAreaDrawKind = 8;
constexpr double kShortestBand = 1e-4;

bool IsBandSegment(const LaneBoundarySegment& s) {
  return (s.valueC == kLaneKeyMainBase || s.valueC == kLaneKeyObjects) && SegmentHasCode(s, kLaneRaisedBandLineCode);
}

double Coord(const LaneVec3f& p, int32_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

double SquaredDistance(const LaneVec3f& a, const LaneVec3f& b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  const double dz = static_cast<double>(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The part of `points` between the length fractions a and b (plan and
// height together), with interpolated end points.
std::vector<LaneVec3f> Stretch(const std::vector<LaneVec3f>& points, const std::vector<double>& lengths, double a,
                               double b) {
  std::vector<LaneVec3f> out;
  // Needs at least two points, which Submit ensures by refusing lines of almost no length. With
  // lengths 0, 4 and 10 and fractions 0.2 to 0.7, the cut runs from 2 to 7 and gives the point at
  // 2, the stored point at 4 and the point at 7.
  const double total = lengths.back();
  const double from = a * total;
  const double to = b * total;
  auto at = [&](double d) {
    size_t i = 1;
    while (i + 1 < lengths.size() && lengths[i] < d) ++i;
    // Repeated points make a segment of length 0, where t falls back to 0. The clamp keeps a
    // distance rounded past an end on the line.
    const double seg = lengths[i] - lengths[i - 1];
    const double t = seg > 0.0 ? std::min(std::max((d - lengths[i - 1]) / seg, 0.0), 1.0) : 0.0;
    const LaneVec3f& p = points[i - 1];
    const LaneVec3f& q = points[i];
    return LaneVec3f{static_cast<float>(p.x + (q.x - p.x) * t), static_cast<float>(p.y + (q.y - p.y) * t),
                     static_cast<float>(p.z + (q.z - p.z) * t)};
  };
  out.push_back(at(from));
  for (size_t i = 0; i < points.size(); ++i) {
    // Strict on both sides, so a stored point exactly at a cut is not added twice.
    if (lengths[i] > from && lengths[i] < to) out.push_back(points[i]);
  }
  out.push_back(at(to));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// End index

void LaneBandEndIndex::Insert(const LaneVec3f& point) {
  // Rebuild makes its tree from this list alone, so the point must be in it before the check
  // below, which returns without adding a node.
  m_points.push_back(point);
  if (m_sinceBuild == kLaneBandEndRebuildAfter) {
    Rebuild();
    return;
  }
  ++m_sinceBuild;
  Node node;
  node.point = point;
  for (int32_t a = 0; a < 3; ++a) node.lower[a] = node.upper[a] = Coord(point, a);
  const int32_t index = static_cast<int32_t>(m_nodes.size());
  if (m_root < 0) {
    m_nodes.push_back(node);
    m_root = index;
    return;
  }
  int32_t at = m_root;
  int32_t depth = 0;
  for (;;) {
    Node& n = m_nodes[static_cast<size_t>(at)];
    // The new point will sit below each node passed, so their boxes must grow to hold it; Search
    // skips whole subtrees by these boxes.
    for (int32_t a = 0; a < 3; ++a) {
      n.lower[a] = std::min(n.lower[a], Coord(point, a));
      n.upper[a] = std::max(n.upper[a], Coord(point, a));
    }
    const int32_t axis = depth % 3;
    const bool left = Coord(point, axis) < Coord(n.point, axis);
    const int32_t next = left ? n.left : n.right;
    if (next < 0) {
      if (left) {
        n.left = index;
      } else {
        n.right = index;
      }
      break;
    }
    at = next;
    ++depth;
  }
  // Pushed after the walk, because n refers into m_nodes and growing the vector could move its
  // elements.
  m_nodes.push_back(node);
}

void LaneBandEndIndex::Rebuild() {
  m_nodes.clear();
  m_nodes.reserve(m_points.size());
  // BuildRange reorders its input, so it works on a copy.
  std::vector<LaneVec3f> points = m_points;
  m_root = BuildRange(points, 0, points.size(), 0);
  m_sinceBuild = 0;
  ++m_rebuilds;
}

int32_t LaneBandEndIndex::BuildRange(std::vector<LaneVec3f>& points, size_t a, size_t b, int32_t depth) {
  if (a >= b) return -1;
  const int32_t axis = depth % 3;
  // The middle element becomes the node, so the two sides differ by at most one point and the
  // depth stays logarithmic. With a = 0 and b = 5, mid is 2, leaving two points on each side.
  const size_t mid = a + (b - a) / 2;
  // A partial sort is enough: nothing before mid is greater on this axis and nothing after it is
  // smaller. Equal coordinates may land on either side.
  std::nth_element(points.begin() + static_cast<ptrdiff_t>(a), points.begin() + static_cast<ptrdiff_t>(mid),
                   points.begin() + static_cast<ptrdiff_t>(b),
                   [axis](const LaneVec3f& p, const LaneVec3f& q) { return Coord(p, axis) < Coord(q, axis); });
  Node node;
  node.point = points[mid];
  for (int32_t k = 0; k < 3; ++k) {
    node.lower[k] = DBL_MAX;
    node.upper[k] = -DBL_MAX;
  }
  for (size_t i = a; i < b; ++i) {
    for (int32_t k = 0; k < 3; ++k) {
      node.lower[k] = std::min(node.lower[k], Coord(points[i], k));
      node.upper[k] = std::max(node.upper[k], Coord(points[i], k));
    }
  }
  const int32_t index = static_cast<int32_t>(m_nodes.size());
  m_nodes.push_back(node);
  const int32_t left = BuildRange(points, a, mid, depth + 1);
  const int32_t right = BuildRange(points, mid + 1, b, depth + 1);
  m_nodes[static_cast<size_t>(index)].left = left;
  m_nodes[static_cast<size_t>(index)].right = right;
  return index;
}

void LaneBandEndIndex::Search(int32_t at, int32_t depth, const LaneVec3f& query, double& best, int32_t& found) const {
  if (at < 0) return;
  const Node& n = m_nodes[static_cast<size_t>(at)];
  // The squared distance from the query to the subtree's box.
  double box = 0.0;
  for (int32_t a = 0; a < 3; ++a) {
    const double q = Coord(query, a);
    // Zero while the query lies within the box on this axis. For a box from 2 to 5 and a query at
    // 7 it is 2.
    const double d = std::max(0.0, std::max(n.lower[a] - q, q - n.upper[a]));
    box += d * d;
  }
  if (box > best) return;
  const double d = SquaredDistance(n.point, query);
  if (d < best) {
    best = d;
    found = at;
  }
  // The depth has to count as in Insert and BuildRange, or the axis would not match the one the
  // node was split on.
  const int32_t axis = depth % 3;
  const double diff = Coord(query, axis) - Coord(n.point, axis);
  const int32_t nearSide = diff < 0.0 ? n.left : n.right;
  const int32_t farSide = diff < 0.0 ? n.right : n.left;
  Search(nearSide, depth + 1, query, best, found);
  // Tested after the near side, when best may have shrunk. A query exactly on the split has diff 0
  // and searches both sides, which also reaches equal coordinates that a rebuild put on the left.
  if (diff * diff <= best) Search(farSide, depth + 1, query, best, found);
}

LaneVec3f LaneBandEndIndex::Nearest(const LaneVec3f& query) const {
  double best = DBL_MAX;
  int32_t found = -1;
  Search(m_root, 0, query, best, found);
  // An empty index answers with the origin, so Snap asks for the size first.
  return found < 0 ? LaneVec3f{0.0f, 0.0f, 0.0f} : m_nodes[static_cast<size_t>(found)].point;
}

// ---------------------------------------------------------------------------
// Gaps

std::vector<std::pair<float, float>> LaneBandGaps(std::vector<std::pair<float, float>> covered) {
  // The ranges added on both sides of 0 to 1 let the loop find the gaps before the first range and
  // after the last. Ranges 0.2 to 0.5 and 0.4 to 0.7 give gaps 0 to 0.2 and 0.7 to 1; no ranges at
  // all give one gap from 0 to 1.
  covered.emplace_back(-1.0f, 0.0f);
  covered.emplace_back(1.0f, 2.0f);
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<float, float>> gaps;
  // The furthest end so far: a range inside an earlier one opens no gap.
  float reached = covered.front().second;
  for (size_t i = 1; i < covered.size(); ++i) {
    const float start = covered[i].first;
    if (static_cast<double>(start) - reached > kGapFloor) gaps.emplace_back(reached, start);
    reached = std::max(reached, covered[i].second);
  }
  return gaps;
}

// ---------------------------------------------------------------------------
// Creator

bool LRHDRaisedBandCreator::Create(const veld::lnds::LndsTile* tile, bool modeSwitch) {
  if (tile == nullptr) return false;
  m_modeSwitch = modeSwitch;
  const LaneBuildTables& tables = m_creator.Tables();
  m_areas.clear();
  for (size_t i = 0; i < tile->roadAreas.size(); ++i) {
    const uint64_t id = tile->roadAreas[i].id;
    if (tables.excludedAreas.count(id) != 0) continue;
    if (modeSwitch && tables.secondExcludedAreas.count(id) != 0) continue;
    m_areas[id] = i;
  }
  for (const veld::lnds::LaneLookupEntry& entry : tile->lookupEntries) {
    auto found = m_areas.find(entry.id);
    if (found != m_areas.end()) BuildAreaBands(tile->roadAreas[found->second], entry);
  }
  for (const veld::lnds::LaneGroup& group : tile->laneGroups) {
    if (tables.suppressedLaneGroups.count(group.linkId) != 0) continue;
    if (modeSwitch && tables.specialLaneGroups.count(group.linkId) != 0) continue;
    const int32_t half = LineGroupEnd(&group) / 2;
    int32_t position = 0;
    while (const veld::lnds::LaneBoundary* line = FirstLineBoundary(&group, position)) {
      bool banded = false;
      for (uint8_t s = 0; s < line->segmentCount && !banded; ++s) banded = IsBandSegment(line->segments[s]);
      if (banded) {
        BuildLineBand(group, *line, position >= half);
        // One band per group: the first boundary with a band segment ends the search.
        break;
      }
      ++position;
    }
  }
  return true;
}

void LRHDRaisedBandCreator::Snap(LaneVec3f& point) {
  if (m_ends.Size() != 0) {
    const LaneVec3f nearest = m_ends.Nearest(point);
    // Both sides are squared distances. A point that welds takes over the earlier end entirely, x
    // and y included; ends at equal height stay where they are.
    if (SquaredDistance(nearest, point) < static_cast<double>(kLaneRaisedBandWeld) * kLaneRaisedBandWeld &&
        nearest.z != point.z) {
      point = nearest;
    }
  }
  // Inserted after the lookup, or the point would find itself. The second end of a band can weld
  // to its first.
  m_ends.Insert(point);
}

void LRHDRaisedBandCreator::BuildAreaBands(const veld::lnds::LaneRoadArea& area,
                                           const veld::lnds::LaneLookupEntry& entry) {
  const uint32_t n = area.geometry.pointsCnt;
  if (area.geometry.points == nullptr || n == 0 || area.uvs == nullptr || area.indexValues == nullptr ||
      entry.items == nullptr || entry.itemCount == 0) {
    return;
  }
  for (uint8_t i = 0; i < entry.itemCount; ++i) {
    const veld::lnds::LaneLookupItem& item = entry.items[i];
    if (m_modeSwitch && item.codeA == kLaneRaisedBandSkippedItemCode) continue;
    uint32_t a = item.valueA;
    uint32_t b = item.valueB;
    // A range wholly past the last point is brought back: with n = 10, 12 to 15 becomes 2 to 5.
    // One that straddles the end, such as 8 to 12, is not wrapped and is skipped below.
    if (a >= n && b >= n) {
      a %= n;
      b %= n;
    }
    if (a >= b || b >= n) continue;
    std::vector<LaneVec3f> points;
    for (uint32_t k = a; k <= b; ++k) {
      const veld::lnds::LaneVec3d& p = area.geometry.points[k];
      const LaneVec3f q{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z) + kAreaRaise};
      if (!points.empty() && points.back().x == q.x && points.back().y == q.y && points.back().z == q.z) continue;
      points.push_back(q);
    }
    if (points.size() < 2) continue;
    Snap(points.front());
    Snap(points.back());
    // The area id is in force for this submit alone; the saved element is put back so that later
    // elements do not inherit it.
    const LaneCurrentElement saved = m_creator.CurrentElement();
    m_creator.CurrentElement().areaId = area.id;
    Submit(points, kLaneRaisedBandProfileLeft, area.id, {}, true);
    m_creator.CurrentElement() = saved;
  }
}

void LRHDRaisedBandCreator::BuildLineBand(const veld::lnds::LaneGroup& group, const veld::lnds::LaneBoundary& line,
                                          bool right) {
  std::vector<std::pair<float, float>> covered;
  uint32_t seenKey = 0;
  float raise = kLineRaiseDefault;
  bool settled = false;
  // Runs before the height loop, which needs seenKey. With several band segments the last one's
  // key counts.
  for (uint8_t s = 0; s < line.segmentCount; ++s) {
    const LaneBoundarySegment& segment = line.segments[s];
    if (IsBandSegment(segment)) {
      covered.emplace_back(LaneFloatOfBits(segment.coded.first), LaneFloatOfBits(segment.coded.second));
      seenKey = segment.valueC;
    }
  }
  for (uint8_t s = 0; s < line.segmentCount && !settled; ++s) {
    const LaneBoundarySegment& segment = line.segments[s];
    if (segment.markingCodes == nullptr) continue;
    for (uint8_t i = 0; i < segment.markingCodeCount && !settled; ++i) {
      const uint8_t c = segment.markingCodes[i];
      if (seenKey == kLaneKeyObjects && ((c >= 220 && c <= 223) || c == 27 || c == 29)) {
        raise = kLineRaiseHigh;
      } else if (seenKey == kLaneKeyMainBase || seenKey == kLaneKeyMainAlias) {
        // Scanning goes on after these codes, so a later one can still raise the band, while 220,
        // 221 or 47 ends the search. Codes 20, 47, 27 give 0.5, then 0.75, and 27 is not read.
        if ((c >= 20 && c <= 23) || c == 27) raise = kLineRaiseLow;
        if (c == 220 || c == 221 || c == 47) {
          raise = kLineRaiseHigh;
          settled = true;
        }
      }
    }
  }
  if (line.geometry.points == nullptr || line.geometry.pointsCnt < 2) return;
  std::vector<LaneVec3f> points;
  for (uint16_t i = 0; i < line.geometry.pointsCnt; ++i) {
    const veld::lnds::LaneVec3d& p = line.geometry.points[i];
    points.push_back(LaneVec3f{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z) + raise});
  }
  Snap(points.front());
  Snap(points.back());
  (void)group;
  Submit(points, right ? kLaneRaisedBandProfileRight : kLaneRaisedBandProfileLeft, group.linkId, LaneBandGaps(covered),
         false);
}

void LRHDRaisedBandCreator::Submit(const std::vector<LaneVec3f>& points, size_t profileNumber, uint64_t linkId,
                                   const std::vector<std::pair<float, float>>& gaps, bool areaBand) {
  std::vector<double> lengths;
  LaneTool::CumulativeLengths(points.data(), points.size(), true, lengths);
  if (points.empty() || lengths.back() < kShortestBand) return;
  const bool lowLevel = m_creator.RenderMode() == static_cast<uint32_t>(kLaneRenderModeLowLevel);
  const LaneProfile profile = LaneRaisedBandProfile(profileNumber == kLaneRaisedBandProfileRight ? 1 : 0, lowLevel);
  LaneSweepStyle style;
  style.mainKey = kLaneRaisedBandMainKey;
  style.subKey = kLaneRaisedBandSubKey;
  style.elementType = lowLevel ? kLaneRaisedBandTypeLowLevel : kLaneRaisedBandType;
  style.normaliseAcross = false;
  style.drawKind = areaBand ? kAreaDrawKind : 0;
  LRHDProfileSweeper sweeper(m_creator, nullptr);
  const size_t firstRecord = m_creator.Records().size();
  // The band shows between its gaps.
  double from = 0.0;
  // Turns the gaps inside out, relying on their ascending order. Gaps 0 to 0.2 and 0.7 to 1 leave
  // the piece 0.2 to 0.7; an empty list leaves 0 to 1.
  std::vector<std::pair<double, double>> shown;
  for (const auto& gap : gaps) {
    const double a = std::max(0.0, static_cast<double>(gap.first));
    const double b = std::min(1.0, static_cast<double>(gap.second));
    if (a > from) shown.emplace_back(from, a);
    from = std::max(from, b);
  }
  if (from < 1.0) shown.emplace_back(from, 1.0);
  for (const auto& piece : shown) {
    LaneSweepPath path;
    path.points =
        piece.first <= 0.0 && piece.second >= 1.0 ? points : Stretch(points, lengths, piece.first, piece.second);
    // One fade per point, set before PreparePath receives the path.
    path.fades.assign(path.points.size(), 1.0f);
    if (!LRHDProfileSweeper::PreparePath(path, false)) continue;
    sweeper.EmitProfileStrips(path, profile, static_cast<float>(piece.first), static_cast<float>(piece.second), linkId,
                              style, true);
  }
  // The band's ends, with the elements that start and end it.
  const size_t records = m_creator.Records().size();
  // When no strip was emitted, records - 1 would name an element from before this band, or wrap
  // around at zero.
  if (records == firstRecord) return;
  const LaneVec3f& first = points.front();
  const LaneVec3f& last = points.back();
  // The positions are the ends of the whole line, even where a gap covers them; the numbers are
  // those of the last and the first record added here.
  m_creator.Tables().bandEnds.push_back(LaneKdItem{last.x, last.y, last.z, static_cast<uint32_t>(records - 1)});
  m_creator.Tables().bandStarts.push_back(LaneKdItem{first.x, first.y, first.z, static_cast<uint32_t>(firstRecord)});
}

}  // namespace lane
