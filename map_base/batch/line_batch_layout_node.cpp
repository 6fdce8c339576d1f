/*
 * Spreads the roads of one batch over line geometry groups and passes byte counts and mesh
 * building on to those groups. The two style codes decide the line category and the category
 * decides the group type, so the style has to be set before roads are added; without one no group
 * is made. AddWholeRoad measures the run, asks CreateGeometryGroup for a group with room and hands
 * both to AddRoad, once for a short road and once per piece for a long one.
 */
#include "map_base/batch/line_batch_layout_node.h"

#include <math.h>

#include <algorithm>

#include "map_base/batch/engine_values.h"
#include "map_base/batch/group_modes.h"
#include "map_base/geometry/line_geometry.h"

namespace maco {

// Taking one off before the division keeps points times vertices per point strictly below
// kIndexBudget: with a budget of 100 and 4 vertices per point the limit is 24 (96 vertices), not
// 25. The 0 for other types makes AddWholeRoad skip its splitting loop.
uint32_t MaxGroupPoints(int32_t type) {
  switch (type) {
    case kGroupTypePlain:
      return (kIndexBudget - 1) / kPlainVerticesPerPoint;
    case kGroupTypeStrip:
    case kGroupTypePattern:
      return (kIndexBudget - 1) / kStripVerticesPerPoint;
    default:
      return 0;
  }
}

LineBatchLayoutNode::LineBatchLayoutNode(double originX, double originY) : LineBatchLayoutNode(originX, originY, 0) {}

LineBatchLayoutNode::LineBatchLayoutNode(double originX, double originY, uint8_t mark3D)
    : originX_(originX), originY_(originY), mark3D_(mark3D) {}

LineBatchLayoutNode::~LineBatchLayoutNode() = default;

void LineBatchLayoutNode::SetStyleValues(int32_t firstCount, int32_t secondCount, int32_t styleId) {
  firstCount_ = firstCount;
  secondCount_ = secondCount;
  styleId_ = styleId;
}

int32_t LineBatchLayoutNode::LineCategory() const {
  if (!style_.present) return kLineCategoryNone;
  return LineCategoryOf(style_.firstCode, style_.secondCode);
}

bool LineBatchLayoutNode::SameLevelRange(float minLevel, float maxLevel) const {
  return fabs(static_cast<double>(minLevel_) - minLevel) <= kLevelEpsilon &&
         fabs(static_cast<double>(maxLevel_) - maxLevel) <= kLevelEpsilon;
}

// First fit in creation order. A request without a tag also accepts a tagged group, and `type`
// matters just for a new group, since existing ones are matched by tag and room.
LineGeometryGroup* LineBatchLayoutNode::FindOrCreateGroup(int32_t type, uint32_t pointCount, uintptr_t tag) {
  for (const auto& group : groups_) {
    if (tag != kNoGroupTag && group->Tag() != tag) continue;
    if (group->HasRoom(pointCount)) return group.get();
  }
  // A new group is not asked whether it has room, so the caller has to keep the count within
  // MaxGroupPoints, as AddWholeRoad does by splitting.
  std::unique_ptr<LineGeometryGroup> group = MakeLineGeometryGroup(type);
  if (!group) return nullptr;
  if (tag != kNoGroupTag) group->SetTag(tag);
  // The returned pointer survives later growth of groups_, because the vector moves the
  // unique_ptrs and not the groups.
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

LineGeometryGroup* LineBatchLayoutNode::CreateGeometryGroup(uint32_t pointCount, uint8_t flag3D, bool stretch,
                                                            uintptr_t tag) {
  const int32_t type = GroupTypeForCategory(LineCategory());
  if (type == kGroupTypeNone) return nullptr;
  LineGeometryGroup* group = FindOrCreateGroup(type, pointCount, tag);
  if (group == nullptr) return nullptr;
  if (group->Type() == kGroupTypeStrip) {
    // The current mode is passed in because the group may be a reused one: after a stretched road
    // set mode 4, a road with neither code 10 nor 7 leaves it at 4, while one with code 10 changes
    // it to 1.
    group->SetMode(StripGroupMode(group->Mode(), stretch, style_.firstCode, style_.secondCode));
  } else if (group->Type() == kGroupTypePattern) {
    // The cast relies on the group's own Type(), not on the requested type, which a found group
    // was not compared with.
    static_cast<PatternLineGroup*>(group)->SetCodes(style_.firstCode, style_.secondCode);
  }
  group->SetFlag3D(flag3D);
  return group;
}

CZvRoad* LineBatchLayoutNode::AddRoad(vitrel::Framework* framework, LineGeometryGroup* group, LineGeometry* points,
                                      RoadName* name, int32_t kind, int32_t level,
                                      const CZvPointListSegment* segment) {
  if (framework == nullptr || group == nullptr || points == nullptr) return nullptr;
  if (level <= 0) level = static_cast<int32_t>(EngineFloat(framework, kFloatZoom));
  LineGroupRoad road;
  road.points = points;
  road.segment = segment;
  road.name = name;
  road.level = level;
  road.clearFirstFlag = EngineBool(framework, kBoolClearNewLineFlag);
  CZvRoad* created = nullptr;
  const int32_t category = LineCategory();
  if (category == kLineCategoryPlain) {
    road.kind = kRoadDefaultKind;
    created = group->AddRoad(road);
  } else if (category == kLineCategoryStrip || category == kLineCategoryPattern) {
    // Kinds 2 and 3 are both stored as kRoadKindLaid; other kinds pass through. A plain road above
    // ignores the caller's kind altogether.
    road.kind = (kind == kRoadKind2 || kind == kRoadKind3) ? kRoadKindLaid : kind;
    road.originX = static_cast<int32_t>(originX_);
    road.originY = static_cast<int32_t>(originY_);
    road.originXd = originX_;
    road.originYd = originY_;
    created = group->AddRoad(road);
  }
  // With a segment the points stay, since further runs of the same builder may follow;
  // AddWholeRoad depends on this between its pieces.
  if (segment == nullptr) points->Clear();
  return created;
}

std::vector<CZvRoad*> LineBatchLayoutNode::AddWholeRoad(vitrel::Framework* framework, LineGeometry* points,
                                                        RoadName* name, int32_t kind, int32_t level, uint8_t flag3D,
                                                        bool stretch, uintptr_t tag,
                                                        const CZvPointListSegment* segment) {
  std::vector<CZvRoad*> created;
  if (points == nullptr) return created;
  CZvPointListSegment run;
  if (segment != nullptr) run = *segment;
  const uint32_t contourPoints = points->ContourPointCount(static_cast<uint32_t>(std::max(run.contour, 0)));
  const uint32_t last = run.last == kRoadSegmentToEnd ? (contourPoints > 0 ? contourPoints - 1 : 0)
                                                      : static_cast<uint32_t>(run.last);
  // `last` is inclusive, so first 2 and last 5 give 4 points. The test before the subtraction
  // stops the unsigned difference from wrapping when the run is empty.
  const uint32_t count = last >= run.first && contourPoints > 0 ? last - run.first + 1 : 0;
  const uint32_t maxPoints = MaxGroupPoints(GroupTypeForCategory(LineCategory()));
  // A limit below 2 must not reach the loop below, whose step of maxPoints - 1 would be 0 or wrap
  // around.
  if (count <= maxPoints || maxPoints < 2) {
    LineGeometryGroup* group = CreateGeometryGroup(count, flag3D, stretch, tag);
    CZvRoad* line = AddRoad(framework, group, points, name, kind, level, segment);
    if (line != nullptr) created.push_back(line);
    // AddRoad returns before its own clear when the group is null, so the builder is emptied here.
    if (group == nullptr && segment == nullptr) points->Clear();
    return created;
  }
  // Too long for one group: runs of at most maxPoints points, each starting
  // on the last point of the one before, so the line stays continuous.
  for (uint32_t start = run.first; start < last; start += maxPoints - 1) {
    CZvPointListSegment piece;
    piece.contour = run.contour;
    piece.first = start;
    // With a limit of 4 and points 0 to 10 the pieces are 0-3, 3-6, 6-9 and 9-10. As start stays
    // below last, even the final piece has two points.
    const uint32_t end = std::min(last, start + maxPoints - 1);
    piece.last = static_cast<int32_t>(end);
    LineGeometryGroup* group = CreateGeometryGroup(end - start + 1, flag3D, stretch, tag);
    CZvRoad* line = AddRoad(framework, group, points, name, kind, level, &piece);
    if (line != nullptr) created.push_back(line);
  }
  if (segment == nullptr) points->Clear();
  return created;
}

void LineBatchLayoutNode::DropMarkedRoadLines() {
  for (const auto& group : groups_) group->DropMarkedRoadLines();
}

void LineBatchLayoutNode::AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const {
  for (const auto& group : groups_) group->AddCounts(vertexBytes, indexBytes);
}

void LineBatchLayoutNode::AppendToMesh(std::vector<uint8_t>* meshVertices, std::vector<uint8_t>* meshIndices) {
  for (const auto& group : groups_) group->AppendToMesh(meshVertices, meshIndices);
}

}  // namespace maco
