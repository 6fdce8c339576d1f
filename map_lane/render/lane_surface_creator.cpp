/*
 * Builds the ground surface meshes of a tile's lane groups, one group at a time. The links to
 * neighbouring groups decide which boundary ends shape the group's start and end lines, and a
 * first and a last boundary form its sides. An end line with inner points is closed by an
 * ear-clipped cap, and a strip between the sides fills the rest; if the cuts leave no proper
 * middle, strips between successive boundaries are built instead. The current group, its keys, the
 * match sets and the mesh buffers are members shared by these steps, so each group must be
 * finished before the next starts.
 */
#include "map_lane/render/lane_surface_creator.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_line_smoothing.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/scene/lane_render_log.h"

namespace lane {

namespace {

using veld::lnds::LaneBoundary;
using veld::lnds::LaneGroup;
using veld::lnds::LaneVec3d;

// Boundary points as the single-precision lists the surfaces are built of.
std::vector<LaneVec3d> ToPoints(const veld::lnds::LaneGeometry& geometry) {
  // Coordinates are rounded to float but stored in LaneVec3d again, so that later arithmetic
  // starts from the values the mesh will hold.
  std::vector<LaneVec3d> out;
  if (geometry.points == nullptr) return out;
  out.reserve(geometry.pointsCnt);
  for (uint16_t i = 0; i < geometry.pointsCnt; ++i) {
    const LaneVec3d& p = geometry.points[i];
    out.push_back(LaneVec3d{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  return out;
}

bool HasVirtualMarking(const LaneBoundary& boundary) {
  if (boundary.segments == nullptr) return false;
  for (uint8_t s = 0; s < boundary.segmentCount; ++s) {
    if (SegmentHasCode(boundary.segments[s], kLaneVirtualMarkingCode)) return true;
  }
  return false;
}

bool Usable(const LaneBoundary& boundary) {
  return boundary.geometry.points != nullptr && boundary.geometry.pointsCnt >= 2;
}

// Visits every boundary of at least two points as (group, boundary).
template <typename Visit>
void ForEachUsableBoundary(const LaneGroup& group, Visit visit) {
  // The indexes passed to the visitor also count the boundaries that are skipped. A pair (g, b)
  // recorded by MatchEnds thus names the same boundary when ConstructLaneGeometry walks the group
  // again.
  if (group.boundaryGroups == nullptr) return;
  for (uint8_t g = 0; g < group.boundaryGroupCount; ++g) {
    const veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
    if (boundaries.boundaries == nullptr) continue;
    for (uint8_t b = 0; b < boundaries.boundaryCount; ++b) {
      if (Usable(boundaries.boundaries[b])) visit(g, b, boundaries.boundaries[b]);
    }
  }
}

// Orders the points of a line of more than two points along its chord.
void SortAlongChord(std::vector<LaneVec3d>& line) {
  // The chord runs from the first to the last collected point, and each point is placed by its
  // projection on it: with a chord from (0, 0) to (10, 0), the point (4, 1) gets 40 / 100 = 0.4.
  // Points that project beyond an end sort past it, so front and back may change. Equal
  // projections keep their collected order.
  if (line.size() <= 2) return;
  const LaneVec3d first = line.front();
  const LaneVec3d last = line.back();
  // A chord without length in x and y would make the projection divide by zero.
  if (first.x == last.x && first.y == last.y) return;
  const double dx = last.x - first.x;
  const double dy = last.y - first.y;
  const double squared = dx * dx + dy * dy;
  auto parameter = [&](const LaneVec3d& p) { return ((p.x - first.x) * dx + (p.y - first.y) * dy) / squared; };
  std::stable_sort(line.begin(), line.end(),
                   [&](const LaneVec3d& a, const LaneVec3d& b) { return parameter(a) < parameter(b); });
}

struct SplitParts {
  std::vector<LaneVec3d> before;
  std::vector<LaneVec3d> middle;
  std::vector<LaneVec3d> after;
};

// Splits a line into three lists that share the cut points, so the pieces meet without a gap. Five
// points P0-P4 cut at S = (1, 0.5) and E = (3, 0.25) give before P0 P1 S, middle S P2 P3 E and
// after E P4. The indexes must not be negative, since they are cast to size_t, and start must lie
// before end.
SplitParts SplitAtCuts(const std::vector<LaneVec3d>& points, const LaneCutPosition& start, const LaneCutPosition& end) {
  SplitParts parts;
  const size_t n = points.size();
  const LaneVec3d startPoint =
      LaneTool::InterpolateEncoded(points.data(), n, static_cast<size_t>(start.index), start.fraction);
  const LaneVec3d endPoint =
      LaneTool::InterpolateEncoded(points.data(), n, static_cast<size_t>(end.index), end.fraction);
  const size_t startIndex = static_cast<size_t>(start.index);
  const size_t endIndex = static_cast<size_t>(end.index);
  for (size_t i = 0; i <= startIndex && i < n; ++i) parts.before.push_back(points[i]);
  parts.before.push_back(startPoint);
  parts.middle.push_back(startPoint);
  for (size_t i = startIndex + 1; i <= endIndex && i < n; ++i) parts.middle.push_back(points[i]);
  parts.middle.push_back(endPoint);
  parts.after.push_back(endPoint);
  for (size_t i = endIndex + 1; i < n; ++i) parts.after.push_back(points[i]);
  return parts;
}

}  // namespace

// The end of one segment and the start of the next are the same place, so a position close to
// fraction 1 on segment 3 equals one close to fraction 0 on segment 4. Positions whose indexes are
// further apart are never the same.
bool SameCutPosition(const LaneCutPosition& a, const LaneCutPosition& b) {
  if (a.index == b.index) return fabs(a.fraction - b.fraction) < kLaneCutSameFraction;
  const LaneCutPosition& low = a.index < b.index ? a : b;
  const LaneCutPosition& high = a.index < b.index ? b : a;
  return high.index - low.index == 1 && low.fraction > kLaneCutSegmentEnd && high.fraction < kLaneCutSameFraction;
}

bool CutBefore(const LaneCutPosition& a, const LaneCutPosition& b) {
  return a.index != b.index ? a.index < b.index : a.fraction < b.fraction;
}

// The frame is flat: heights play no part in the length or in the distances taken from it.
LaneChordFrame::LaneChordFrame(const LaneVec3d& a, const LaneVec3d& b)
    : origin(a), dx(b.x - a.x), dy(b.y - a.y), length(hypot(b.x - a.x, b.y - a.y)) {}

// Signed distance from the chord, positive to the right when looking from a to b with y pointing
// up. For a chord from (0, 0) to (10, 0), the point (4, -2) gives (4 * 0 + 2 * 10) / 10 = 2. A
// chord without length gives 0 for every point.
double LaneChordFrame::Across(const LaneVec3d& p) const {
  if (!(length > 0.0)) return 0.0;
  return ((p.x - origin.x) * dy - (p.y - origin.y) * dx) / length;
}

double LaneChordFrame::Along(const LaneVec3d& p) const {
  if (!(length > 0.0)) return 0.0;
  return ((p.x - origin.x) * dx + (p.y - origin.y) * dy) / length;
}

// Walks the line from one end and stops at the first segment whose far point reaches the
// threshold: at or above it from the start, at or below it from the end. The answer counts its
// index and fraction from the start of the line in both directions. A line that never reaches the
// threshold, or has fewer than two points, gives the fallback.
LaneCutPosition FindCutPosition(const std::vector<LaneVec3d>& points, const LaneChordFrame& frame, double threshold,
                                bool fromEnd, LaneCutPosition fallback) {
  const size_t n = points.size();
  if (n < 2) return fallback;
  if (!fromEnd) {
    double previous = frame.Across(points[0]);
    for (size_t k = 1; k < n; ++k) {
      const double current = frame.Across(points[k]);
      if (current >= threshold) {
        // With a threshold of 0.5 and distances 0.2 and 1.0 the fraction is 0.3 / 0.8 = 0.375. A
        // segment almost parallel to the chord takes its end point, since the division would blow
        // up.
        const double fraction =
            fabs(previous - current) <= kLaneCutFlatAcross ? 1.0 : (threshold - previous) / (current - previous);
        return LaneCutPosition{static_cast<int32_t>(k - 1), fraction};
      }
      previous = current;
    }
    return fallback;
  }
  double previous = frame.Across(points[n - 1]);
  // Testing before the decrement visits n - 2 down to 0 without wrapping the unsigned index.
  for (size_t k = n - 1; k-- > 0;) {
    const double current = frame.Across(points[k]);
    if (current <= threshold) {
      // Here previous belongs to point k + 1, so the share is measured from the far end and turned
      // round. With a threshold of -0.5, previous -0.2 and current -1.0, it is 1 - 0.375 = 0.625
      // from point k.
      const double fraction =
          fabs(previous - current) <= kLaneCutFlatAcross ? 1.0 : 1.0 - (threshold - previous) / (current - previous);
      return LaneCutPosition{static_cast<int32_t>(k), fraction};
    }
    previous = current;
  }
  return fallback;
}

// Caps get the same values whatever the key. For strips, the fourth value tells the main keys
// apart (1 for the alias, 2 for objects, else 0), and the u and v pair tells the alternative sub
// key from the others.
LaneFloat4 LaneSurfaceAttribute(uint32_t mainKey, uint32_t subKey, bool cap) {
  if (cap) return LaneFloat4{kLaneSurfaceU, kLaneSurfaceV, 1.0f, kLaneSurfaceCapChannel};
  float channel = 0.0f;
  if (mainKey == kLaneKeyMainAlias) channel = 1.0f;
  if (mainKey == kLaneKeyObjects) channel = 2.0f;
  const bool alt = subKey == kLaneSurfaceSubKeyAlt;
  return LaneFloat4{alt ? kLaneSurfaceAltU : kLaneSurfaceU, alt ? kLaneSurfaceAltV : kLaneSurfaceV, 1.0f, channel};
}

LRHDLaneSurfaceCreator::LRHDLaneSurfaceCreator(LRHDCreator& builder) : m_builder(builder) {}

bool LRHDLaneSurfaceCreator::Create(const veld::lnds::LndsTile& tile, const LowLevelRoadIndex& lowLevelRoads) {
  m_groups.clear();
  // The index must be complete before the first group is built, because a neighbour may come later
  // in the tile. When two groups share a link base, the first one is kept. The pointers refer to
  // the tile's own groups, so the map is emptied before returning.
  for (const LaneGroup& group : tile.laneGroups) m_groups.emplace(LaneLinkBase(group.linkId), &group);
  for (const LaneGroup& group : tile.laneGroups) ConstructLaneGroup(group, lowLevelRoads);
  m_groups.clear();
  m_startMatches.clear();
  m_endMatches.clear();
  m_group = nullptr;
  return true;
}

// Resets what the previous group left behind, then collects the connections before any geometry is
// made. A group whose link is not in the low-level road index gets no surface and returns false,
// which Create does not treat as a failure.
bool LRHDLaneSurfaceCreator::ConstructLaneGroup(const LaneGroup& group, const LowLevelRoadIndex& lowLevelRoads) {
  m_group = &group;
  m_mainKey = group.mainkey;
  m_subKey = group.subkey;
  m_elementType = -1;
  m_startMatches.clear();
  m_endMatches.clear();
  m_startOpen = m_endOpen = m_startSplit = m_endSplit = false;
  CollectConnections();
  const LaneBuildTables& tables = m_builder.Tables();
  const bool marked =
      tables.markedGroups.count(group.linkId) != 0 || tables.markedGroups.count(LaneLinkTwin(group.linkId)) != 0;
  if (lowLevelRoads.find(LaneLinkBase(group.linkId)) == lowLevelRoads.end()) return false;
  // The mark stays on the builder, so it is set just around the geometry and taken back before the
  // next group.
  m_builder.SetMarked(marked);
  ConstructLaneGeometry();
  m_builder.SetMarked(false);
  return true;
}

const LaneGroup* LRHDLaneSurfaceCreator::Neighbour(uint64_t id) const {
  // A neighbour counts when it is a group of the tile with a height profile.
  if (m_builder.Tables().FindProfile(id) == nullptr) return nullptr;
  auto found = m_groups.find(LaneLinkBase(id));
  return found != m_groups.end() ? found->second : nullptr;
}

// An end counts as split when the group has several links there, or when its single neighbour has
// several links back. It is open when the single neighbour is not found or has the open-end sub
// key. Boundary ends are matched only where the end is not split. An end without links is neither
// split nor open and has no matches, so only the outermost boundaries shape it.
void LRHDLaneSurfaceCreator::CollectConnections() {
  const LaneGroup& group = *m_group;
  const uint32_t predecessors = group.idsA != nullptr ? group.idsACount : 0;
  const uint32_t successors = group.idsB != nullptr ? group.idsBCount : 0;
  m_startSplit = predecessors > 1;
  m_endSplit = successors > 1;
  if (predecessors == 1) {
    const LaneGroup* previous = Neighbour(group.idsA[0]);
    if (previous == nullptr) {
      m_startOpen = true;
    } else {
      if (previous->idsB != nullptr && previous->idsBCount >= 2) m_startSplit = true;
      if (previous->subkey == kLaneOpenEndSubKey) m_startOpen = true;
      if (!m_startSplit) MatchEnds(*previous, true, m_startMatches);
    }
  }
  // Past this point there is at most one successor, so the loop runs once or not at all.
  if (m_endSplit) return;
  for (uint32_t i = 0; i < successors; ++i) {
    const LaneGroup* next = Neighbour(group.idsB[i]);
    if (next == nullptr) {
      m_endOpen = true;
      break;
    }
    if (next->idsA != nullptr && next->idsACount >= 2) m_endSplit = true;
    if (next->subkey == kLaneOpenEndSubKey) m_endOpen = true;
    if (!m_endSplit) MatchEnds(*next, false, m_endMatches);
  }
}

// Compares this group's boundary ends with the facing ends of the neighbour, and keeps only the
// first and the last own boundary that met one. If boundaries 0 to 3 of group 0 all match, just
// (0, 0) and (0, 3) enter the set; a single match enters once.
void LRHDLaneSurfaceCreator::MatchEnds(const LaneGroup& neighbour, bool atStart, BoundarySet& out) const {
  std::pair<int32_t, int32_t> first{-1, -1};
  std::pair<int32_t, int32_t> last{-1, -1};
  size_t matches = 0;
  ForEachUsableBoundary(*m_group, [&](uint8_t g, uint8_t b, const LaneBoundary& own) {
    const veld::lnds::LaneGeometry& line = own.geometry;
    const LaneVec3d& mine = atStart ? line.points[0] : line.points[line.pointsCnt - 1];
    ForEachUsableBoundary(neighbour, [&](uint8_t, uint8_t, const LaneBoundary& other) {
      const veld::lnds::LaneGeometry& theirs = other.geometry;
      const LaneVec3d& end = atStart ? theirs.points[theirs.pointsCnt - 1] : theirs.points[0];
      // The tolerance applies to x and y separately, and height is not compared.
      if (fabs(mine.x - end.x) > kLaneEndMatchTolerance || fabs(mine.y - end.y) > kLaneEndMatchTolerance) return;
      if (matches == 0) first = {g, b};
      last = {g, b};
      ++matches;
    });
  });
  if (matches == 0) return;
  out.insert(first);
  if (matches > 1) out.insert(last);
}

void LRHDLaneSurfaceCreator::ConstructLaneGeometry() {
  if (m_group == nullptr) return;
  const LaneGroup& group = *m_group;
  LaneBuildTables& tables = m_builder.Tables();
  if (tables.suppressedLaneGroups.count(group.linkId) != 0) return;
  m_mainKey = group.mainkey;
  m_subKey = group.subkey;
  // These sub keys of the object main key are drawn as a plain surface. The change must come
  // before the style test and the acceptance test, which both use the replaced sub key.
  if (m_mainKey == kLaneKeyObjects &&
      (group.subkey == kLaneSubKeyWideLane ||
       (group.subkey >= kLaneSubKeySpecialFirst && group.subkey <= kLaneSubKeySpecialLast))) {
    m_subKey = kLaneSurfaceSubKeyPlain;
  }
  if (!m_builder.IsStyleDrawn(m_mainKey, m_subKey, false)) return;
  // The group is recorded before its keys are accepted, so a group refused below is still listed
  // as built.
  if (CZvLRBaseResource* resource = m_builder.Resource()) {
    resource->GetTables().builtLaneGroups.insert({group.linkId, group.id});
  }
  const bool accepted = m_mainKey == kLaneKeyObjects
                            ? m_subKey == kLaneSurfaceSubKeyPlain
                            : (m_subKey == kLaneSurfaceSubKeyPlain || m_subKey == kLaneSurfaceSubKeyAlt);
  if (!accepted) {
    m_elementType = -1;
    LANE_RENDER_LOG(kLaneDataErrorTag, "m_laneGroup->mainkey:%d, m_laneGroup->subkey:%d",
                    static_cast<int>(group.mainkey), static_cast<int>(group.subkey));
    return;
  }
  m_elementType = static_cast<int32_t>(kLaneElementTypeGround);

  int32_t firstPosition = 0;
  const LaneBoundary* firstBoundary =
      NextFreeBoundary(&group, firstPosition, kLaneSkippedSegmentMask, kLaneNoMarkingCode);
  const LaneBoundary* lastBoundary = LastBoundary(&group);
  if (firstBoundary == nullptr || lastBoundary == nullptr) return;
  const std::vector<LaneVec3d> first = ToPoints(firstBoundary->geometry);
  const std::vector<LaneVec3d> last = ToPoints(lastBoundary->geometry);

  std::vector<LaneVec3d> startLine;
  std::vector<LaneVec3d> endLine;
  const int32_t lastGroup = static_cast<int32_t>(group.boundaryGroupCount) - 1;
  ForEachUsableBoundary(group, [&](uint8_t g, uint8_t b, const LaneBoundary& boundary) {
    const bool virtualLine = HasVirtualMarking(boundary);
    const bool veryFirst = g == 0 && b == 0;
    // Both outermost tests use the raw indexes. If the very last boundary has fewer than two
    // points it is not visited, and no other boundary takes its place.
    const bool veryLast = g == lastGroup && b + 1 == group.boundaryGroups[g].boundaryCount;
    const bool outer = veryFirst || veryLast;
    const std::pair<int32_t, int32_t> at{g, b};
    const veld::lnds::LaneGeometry& line = boundary.geometry;
    // The outermost boundaries always shape the line. A split end takes every boundary, an open
    // end those without a virtual marking, and otherwise just the matched ones. The end line below
    // follows the same rule.
    bool addStart = outer || m_startSplit || (m_startOpen && !virtualLine);
    if (!addStart && !m_startOpen) addStart = m_startMatches.count(at) != 0;
    if (addStart) {
      const LaneVec3d& p = line.points[0];
      // Rounded to float as in ToPoints, so a point that also lies on a side line has exactly the
      // same coordinates there.
      startLine.push_back(LaneVec3d{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
    bool addEnd = outer || m_endSplit;
    if (!addEnd) addEnd = m_endOpen ? !virtualLine : m_endMatches.count(at) != 0;
    if (addEnd) {
      const LaneVec3d& p = line.points[line.pointsCnt - 1];
      endLine.push_back(LaneVec3d{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }
  });
  SortAlongChord(startLine);
  SortAlongChord(endLine);
  ConstructCutSurfaces(last, first, startLine, endLine, firstBoundary, firstPosition);
}

// Side 0 is the last boundary and side 1 the first. Only a start or end line of more than two
// points can be uneven and needs a cap; a line of two points is already the straight edge of the
// strip. A group with one usable boundary has single-point lines and builds nothing here.
void LRHDLaneSurfaceCreator::ConstructCutSurfaces(const Points& last, const Points& first, const Points& start,
                                                  const Points& end, const LaneBoundary* firstBoundary,
                                                  int32_t firstPosition) {
  if (last.size() < 2 || first.size() < 2 || start.size() < 2 || end.size() < 2) return;
  // Unless an uneven end moves it, the end cut is the end of the last segment: index size - 2 with
  // fraction 1.
  const LaneCutPosition lastEnd{static_cast<int32_t>(last.size()) - 2, 1.0};
  const LaneCutPosition firstEnd{static_cast<int32_t>(first.size()) - 2, 1.0};
  LaneCutPosition cuts[2][2] = {{LaneCutPosition{}, lastEnd}, {LaneCutPosition{}, firstEnd}};
  const Points* sides[2] = {&last, &first};
  if (start.size() > 2) {
    const LaneChordFrame frame(start.front(), start.back());
    double bulge = kLaneMinEdgeBulge;
    // The cut distance is that of the point furthest to the positive side of the chord. Cutting
    // both sides at this distance puts the whole uneven part in the cap and leaves the strip a
    // straight edge parallel to the chord.
    for (const LaneVec3d& p : start) bulge = std::max(bulge, frame.Across(p));
    for (int s = 0; s < 2; ++s) cuts[s][0] = FindCutPosition(*sides[s], frame, bulge, false, cuts[s][0]);
  }
  if (end.size() > 2) {
    const LaneChordFrame frame(end.front(), end.back());
    double bulge = -kLaneMinEdgeBulge;
    // The end line is the mirror case: its bulge is the most negative distance, and the sides are
    // searched backwards.
    for (const LaneVec3d& p : end) bulge = std::min(bulge, frame.Across(p));
    for (int s = 0; s < 2; ++s) cuts[s][1] = FindCutPosition(*sides[s], frame, bulge, true, cuts[s][1]);
  }
  for (int s = 0; s < 2; ++s) {
    // On a short group the two cuts of a side can cross or meet, leaving no middle part. The check
    // comes before anything is submitted, so caps and lane strips are never both built.
    if (!CutBefore(cuts[s][0], cuts[s][1]) || SameCutPosition(cuts[s][0], cuts[s][1])) {
      ConstructLaneStrips(firstBoundary, firstPosition);
      return;
    }
  }
  if (start.size() < 3 && end.size() < 3) {
    ConstructBoundaryStrip(last, first);
    return;
  }
  SplitParts lastParts = SplitAtCuts(last, cuts[0][0], cuts[0][1]);
  SplitParts firstParts = SplitAtCuts(first, cuts[1][0], cuts[1][1]);
  if (start.size() > 2) {
    // The ring runs from the first side's cut back to its start, along the start line and up the
    // last side to its cut. The closing edge between the two cuts is the edge that the strip
    // shares.
    Points cap(firstParts.before.rbegin(), firstParts.before.rend());
    cap.insert(cap.end(), start.begin(), start.end());
    cap.insert(cap.end(), lastParts.before.begin(), lastParts.before.end());
    ConstructCapSurface(cap, false);
  } else {
    // A straight end has no cap, so the interpolated point is replaced by the exact end point of
    // the side.
    lastParts.middle.front() = last.front();
    firstParts.middle.front() = first.front();
  }
  if (end.size() > 2) {
    Points cap(firstParts.after.begin(), firstParts.after.end());
    cap.insert(cap.end(), end.begin(), end.end());
    cap.insert(cap.end(), lastParts.after.rbegin(), lastParts.after.rend());
    // Built from the cut forwards, this ring turns the opposite way to the start cap; reversing it
    // gives both caps the same winding.
    std::reverse(cap.begin(), cap.end());
    ConstructCapSurface(cap, true);
  } else {
    lastParts.middle.back() = last.back();
    firstParts.middle.back() = first.back();
  }
  if (lastParts.middle.size() >= 2 && firstParts.middle.size() >= 2) {
    ConstructBoundaryStrip(lastParts.middle, firstParts.middle);
  }
}

// Each boundary found serves twice, first as the new side and then as the previous one. The newer
// boundary is passed first, matching the last-then-first order of the full-width strip. The walk
// ends when no further boundary is found.
void LRHDLaneSurfaceCreator::ConstructLaneStrips(const LaneBoundary* firstBoundary, int32_t firstPosition) {
  const LaneBoundary* previous = firstBoundary;
  int32_t position = firstPosition;
  while (previous != nullptr) {
    int32_t next = position + 1;
    const LaneBoundary* boundary =
        NextFreeBoundary(m_group, next, kLaneSkippedSegmentMask, static_cast<int32_t>(kLaneVirtualMarkingCode));
    if (boundary == nullptr) return;
    ConstructLaneStrip(*boundary, *previous);
    previous = boundary;
    position = next;
  }
}

// Rounds the heights in the caller's polygon before clipping it, so the indexes and the submitted
// points come from the same values. If clipping yields no triangles, nothing is submitted.
void LRHDLaneSurfaceCreator::ConstructCapSurface(Points& polygon, bool atEnd) {
  if (polygon.size() < 3) return;
  for (LaneVec3d& p : polygon) p.z = LaneTool::RoundHeight(p.z);
  m_indexes.clear();
  LaneTool::EarClip(polygon.data(), polygon.size(), m_indexes);
  if (m_indexes.empty()) return;
  m_positions.clear();
  for (const LaneVec3d& p : polygon) {
    m_positions.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  m_textures.assign(polygon.size(), LaneSurfaceAttribute(m_mainKey, m_subKey, true));
  LaneCurrentElement& current = m_builder.CurrentElement();
  // The builder's current element is changed only for this cap. Without the restore, later
  // elements would carry the cap value.
  const LaneCurrentElement saved = current;
  current.value = atEnd ? kLaneEndCapValue : kLaneStartCapValue;
  current.hasValue = 1;
  // A cap is submitted under the plain base key whatever the key of the group.
  uint32_t mainKey = kLaneKeyMainBase;
  uint32_t subKey = kLaneSurfaceSubKeyPlain;
  m_builder.SubmitProfiledElement(m_positions.data(), m_textures.data(), static_cast<int32_t>(m_positions.size()),
                                  m_indexes.data(), static_cast<int32_t>(m_indexes.size()), mainKey, subKey,
                                  static_cast<uint32_t>(m_elementType), false, false, m_group->linkId, nullptr);
  current = saved;
}

// Stores all points of a and then all points of b, the layout SubmitStrip relies on. The fade is
// taken from the height before rounding and kept in step with the positions.
void LRHDLaneSurfaceCreator::ConstructBoundaryStrip(const Points& a, const Points& b) {
  m_positions.clear();
  m_fades.clear();
  for (const Points* side : {&a, &b}) {
    for (const LaneVec3d& p : *side) {
      m_fades.push_back(LaneTool::EdgeFade(true, p.z));
      m_positions.push_back(
          LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(LaneTool::RoundHeight(p.z))});
    }
  }
  SubmitStrip(a.size(), b.size());
}

void LRHDLaneSurfaceCreator::ConstructLaneStrip(const LaneBoundary& a, const LaneBoundary& b) {
  ConstructBoundaryStrip(ToPoints(a.geometry), ToPoints(b.geometry));
}

// Expects m_positions and m_fades filled with side A followed by side B, and returns without a
// mesh when a side is empty or the counts disagree.
void LRHDLaneSurfaceCreator::SubmitStrip(size_t countA, size_t countB) {
  const size_t count = countA + countB;
  if (countA == 0 || countB == 0 || m_positions.size() != count) return;
  LaneFloat4 attribute = LaneSurfaceAttribute(m_mainKey, m_subKey, false);
  // The fades replace the key channel in the fourth value only if both sides have a partial fade;
  // otherwise the channel stays for all points.
  const bool partial =
      LaneTool::HasPartialFade(m_fades.data(), countA) && LaneTool::HasPartialFade(m_fades.data() + countA, countB);
  m_textures.assign(count, attribute);
  if (partial) {
    for (size_t i = 0; i < count; ++i) m_textures[i].w = m_fades[i];
  }
  // The along values of each side: running 3-d length over the side's
  // total.
  std::vector<float>& pending = m_builder.Values().Pending();
  pending.clear();
  std::vector<double> lengths;
  const size_t starts[2] = {0, countA};
  const size_t counts[2] = {countA, countB};
  // Each side is scaled by its own length, so both run from 0 to 1 even when one is longer:
  // running lengths 0, 4 and 10 become 0, 0.4 and 1. The minimum total keeps a side without length
  // from dividing by zero.
  for (int s = 0; s < 2; ++s) {
    std::vector<LaneVec3f> side;
    side.reserve(counts[s]);
    for (size_t i = 0; i < counts[s]; ++i) {
      const LaneFloat3& p = m_positions[starts[s] + i];
      side.push_back(LaneVec3f{p.x, p.y, p.z});
    }
    LaneTool::CumulativeLengths(side.data(), side.size(), false, lengths);
    const double total = std::max(lengths.empty() ? 0.0 : lengths.back(), kLaneMinSideLength);
    for (double length : lengths) pending.push_back(static_cast<float>(length / total));
  }
  LaneTool::ZipStripIndexes(m_positions.data(), countA, countB, m_indexes);
  // Normals start as straight up and are then worked out for each side alone, so the end of side A
  // is not joined to the start of side B.
  m_normals.assign(count, LaneFloat3{0.0f, 0.0f, 1.0f});
  LaneTool::PointNormals(m_positions.data(), countA, m_normals.data());
  LaneTool::PointNormals(m_positions.data() + countA, countB, m_normals.data() + countA);
  // The alias main key is folded to the base and the sub key is always plain here. The alternative
  // sub key therefore shows only in the texture values set above.
  uint32_t mainKey = m_mainKey == kLaneKeyObjects ? kLaneKeyObjects : kLaneKeyMainBase;
  uint32_t subKey = kLaneSurfaceSubKeyPlain;
  LaneElementRecord* record = m_builder.SubmitElement(
      m_positions.data(), m_textures.data(), m_normals.data(), static_cast<int32_t>(count), m_indexes.data(),
      static_cast<int32_t>(m_indexes.size()), mainKey, subKey, static_cast<uint32_t>(m_elementType), false, false,
      m_group->linkId, nullptr, nullptr, 0, true);
  if (record == nullptr) {
    // A refused mesh leaves no values for the next one.
    pending.clear();
    return;
  }
  record->drawKind = kLaneSurfaceStripDrawKind;
  record->flags &= ~kLaneSurfaceStripClearedFlag;
}

}  // namespace lane
