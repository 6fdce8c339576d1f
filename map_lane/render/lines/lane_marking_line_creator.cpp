/*
 * Feeds the marked stretches of lane boundaries to line builders. Create walks the groups,
 * CreateGroup filters them by the build tables and visits their line positions, and CreateBoundary
 * cuts out each segment that carries a line code and hands it on with one fade value per point.
 * The marked flag is shared through the creator, so CreateGroup clears it on each way out once it
 * has been set.
 */
#include "map_lane/render/lines/lane_marking_line_creator.h"

#include <vector>

#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/lines/lane_line_builder.h"

namespace lane {
namespace {

constexpr double kThinDistance = 0.01;

}  // namespace

bool LRHDMarkingLineCreator::Create(const veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return true;
  for (size_t i = 0; i < tile->laneGroups.size(); ++i) CreateGroup(LaneGroupAt(tile, static_cast<int32_t>(i)));
  return true;
}

bool LRHDMarkingLineCreator::CreateGroup(const veld::lnds::LaneGroup* group) {
  m_group = group;
  if (group == nullptr) return false;
  LaneBuildTables& tables = m_creator.Tables();
  if (tables.forcedLinks.count(group->linkId) != 0) return false;
  // A group counts as marked when either its own link or that link's twin is listed.
  m_creator.SetMarked(tables.markedGroups.count(group->linkId) != 0 ||
                      tables.markedGroups.count(LaneLinkTwin(group->linkId)) != 0);
  if (tables.suppressedLaneGroups.count(group->linkId) != 0) {
    m_creator.SetMarked(false);
    return false;
  }
  // Positions below half belong to the first half, whose points are reversed. With a group end of
  // 5, half is 2, so positions 0 and 1 are reversed and those from 2 on are not.
  const int32_t half = LineGroupEnd(group) / 2;
  int32_t position = 0;
  while (const veld::lnds::LaneBoundary* boundary = FirstLineBoundary(group, position)) {
    CreateBoundary(*boundary, position >= half, group->linkId);
    ++position;
  }
  m_creator.SetMarked(false);
  return true;
}

void LRHDMarkingLineCreator::CreateBoundary(const veld::lnds::LaneBoundary& boundary, bool secondHalf,
                                            uint64_t linkId) {
  if (boundary.segments == nullptr) return;
  // One builder serves the whole boundary, so these settings hold for its segments in turn.
  LRHDLineBuilder line(m_creator);
  line.laneGroup = m_group;
  line.elementType = kLaneLineDefaultElementType;
  line.offsetSwitch = 1;
  line.profileValuesSwitch = 0;
  for (uint8_t s = 0; s < boundary.segmentCount; ++s) {
    const veld::lnds::LaneBoundarySegment& segment = boundary.segments[s];
    mainKey = segment.valueC;
    code = MarkingCode(segment);
    if (code < 0 || segment.markingCodes == nullptr) continue;
    std::vector<LaneVec3f> points = LaneTool::ExtractSpan(boundary.geometry, segment.coded);
    LaneTool::ThinPoints(points, kThinDistance);
    if (!secondHalf && !points.empty()) LaneTool::ReversePoints(points.data(), points.data() + points.size());
    std::vector<float> values;
    // Filled after thinning and reversal, so that values[i] belongs to points[i].
    values.reserve(points.size());
    for (const LaneVec3f& p : points) values.push_back(LaneTool::EdgeFade(false, p.z));
    line.BuildSegmentLine(mainKey, static_cast<uint32_t>(code), points, values, linkId, &segment.coded, !secondHalf,
                          false, false);
  }
}

int32_t LRHDMarkingLineCreator::MarkingCode(const veld::lnds::LaneBoundarySegment& segment) {
  if (segment.markingCodes == nullptr) return -1;
  for (uint8_t i = 0; i < segment.markingCodeCount; ++i) {
    const uint8_t c = segment.markingCodes[i];
    if (segment.valueC == kLaneKeyObjects) {
      if (c == kLaneLineObjectsCode) return c;
    } else if (c >= kLaneLineCodeFirst && c <= kLaneLineCodeLast) {
      return c;
    }
  }
  // Codes are unsigned bytes, so -1 cannot be mistaken for one.
  return -1;
}

}  // namespace lane
