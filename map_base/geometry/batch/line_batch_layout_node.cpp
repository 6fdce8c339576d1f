/*
 * Sorts the roads of one tile batch into geometry groups that stay within the 16-bit index budget,
 * and later reports and copies those groups into the tile's buffers. AddWholeRoad drives the
 * filling: CreateGeometryGroup picks a group from the style, and AddRoad hands it the points. The
 * render state has to be attached first, since without a style record the line category is none
 * and no group is made. The per-frame methods then read the grid and the style through the grid
 * resource and the render state.
 */
#include "map_base/geometry/batch/line_batch_layout_node.h"

#include <math.h>

#include <algorithm>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/layout/line_group_modes.h"
#include "map_base/core/layout/line_style_lookup.h"
#include "map_base/geometry/batch/line_category.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/mesh/expansion_parameter.h"

namespace maco {

// The largest count whose product with the multiplier stays below 65536: 65535 / 2 gives 32767
// points for plain lines, and 65535 / 6 gives 10922 for strips and patterns, as 10923 x 6 would
// already be 65538.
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

// Null without a render state; the effect id and line category then fall back to 0 and none.
const LayoutStyleRecord* LineBatchLayoutNode::StyleRecord() const {
  return renderState_ ? renderState_->GetStyleRecord() : nullptr;
}

int32_t LineBatchLayoutNode::EffectId() const {
  const LayoutStyleRecord* record = StyleRecord();
  return record != nullptr ? record->effect_type : 0;
}

int32_t LineBatchLayoutNode::LineCategory() const {
  const LayoutStyleRecord* record = StyleRecord();
  if (record == nullptr) return kLineCategoryNone;
  return LineCategoryOf(record->line_kinds[0], record->line_kinds[1]);
}

// Floats of 1 and above lie further apart than the tolerance, so for such levels only equal bounds
// match.
bool LineBatchLayoutNode::SameLevelRange(float minLevel, float maxLevel) const {
  return fabs(static_cast<double>(minLevel_) - minLevel) <= kLevelEpsilon &&
         fabs(static_cast<double>(maxLevel_) - maxLevel) <= kLevelEpsilon;
}

LineGeometryGroup* LineBatchLayoutNode::FindOrCreateGroup(int32_t type, uint32_t pointCount, uintptr_t tag) {
  for (const auto& group : groups_) {
    // A request without a tag may also land in a group that carries one.
    if (tag != kNoGroupTag && group->Tag() != tag) continue;
    if (group->HasRoom(pointCount)) return group.get();
  }
  std::unique_ptr<LineGeometryGroup> group = MakeLineGeometryGroup(type);
  if (!group) return nullptr;
  if (tag != kNoGroupTag) group->SetTag(tag);
  // The groups are held by pointer, so addresses handed out earlier stay valid when the vector
  // grows.
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

LineGeometryGroup* LineBatchLayoutNode::CreateGeometryGroup(uint32_t pointCount, uint8_t flag3D, bool stretch,
                                                            uintptr_t tag) {
  const int32_t type = GroupTypeForCategory(LineCategory());
  if (type == kGroupTypeNone) return nullptr;
  LineGeometryGroup* group = FindOrCreateGroup(type, pointCount, tag);
  if (group == nullptr) return nullptr;
  // A type other than none means LineCategory found a style record, which is why the record is
  // used below without a null test.
  const LayoutStyleRecord* record = StyleRecord();
  if (group->Type() == kGroupTypeStrip) {
    // The current mode is an input, so for a reused group the result can depend on the roads added
    // before.
    group->SetMode(LineGroupModeOfPlainBatch(group->Mode(), stretch, record->line_kinds[0], record->line_kinds[1]));
  } else if (group->Type() == kGroupTypePattern) {
    static_cast<PatternLineGroup*>(group)->SetCodes(record->line_kinds[0], record->line_kinds[1]);
  }
  // The flag belongs to the whole group: the latest road's value replaces that of earlier ones.
  group->SetFlag3D(flag3D);
  return group;
}

CZvRoad* LineBatchLayoutNode::AddRoad(vitrel::Framework* framework, LineGeometryGroup* group, LineGeometry* points,
                                      RoadName* name, int32_t kind, int32_t level, const CZvPointListSegment* segment) {
  if (framework == nullptr || group == nullptr || points == nullptr) return nullptr;
  // The frame's zoom: roads are added as the tile expands on the map worker.
  if (level <= 0) level = static_cast<int32_t>(FrameZoom(framework));
  LineGroupRoad road;
  road.points = points;
  road.segment = segment;
  road.name = name;
  road.level = level;
  // The frame's switch: roads are added as the tile expands on the map
  // worker.
  road.clearFirstFlag = FrameSwitch(framework, kBoolClearNewLineFlag);
  CZvRoad* created = nullptr;
  const int32_t category = LineCategory();
  if (category == kLineCategoryPlain) {
    // Plain lines ignore the caller's kind and do not pass on the batch origin.
    road.kind = kRoadDefaultKind;
    created = group->AddRoad(road);
  } else if (category == kLineCategoryStrip || category == kLineCategoryPattern) {
    // Kinds 2 and 3 both become 4; a kind of 5 passes through unchanged.
    road.kind = (kind == kRoadKind2 || kind == kRoadKind3) ? kRoadKindLaid : kind;
    road.originX = static_cast<int32_t>(originX_);
    road.originY = static_cast<int32_t>(originY_);
    road.originXd = originX_;
    road.originYd = originY_;
    created = group->AddRoad(road);
  }
  // With a segment the points are kept, because the caller may still cut further runs from the
  // same builder. The early return above does not reach this line, so points also survive a
  // missing group.
  if (segment == nullptr) points->Clear();
  return created;
}

std::vector<CZvRoad*> LineBatchLayoutNode::AddWholeRoad(vitrel::Framework* framework, LineGeometry* points,
                                                        RoadName* name, int32_t kind, int32_t level, uint8_t flag3D,
                                                        bool stretch, uintptr_t tag,
                                                        const CZvPointListSegment* segment) {
  std::vector<CZvRoad*> created;
  if (points == nullptr) return created;
  // Without a segment the default run covers the first contour to its end.
  CZvPointListSegment run;
  if (segment != nullptr) run = *segment;
  const uint32_t contourPoints = points->ContourPointCount(static_cast<uint32_t>(std::max(run.contour, 0)));
  // The last index is inclusive, and the test for an empty contour keeps the unsigned subtraction
  // from wrapping. For a 10-point contour and a run from 2 to the end, last is 9 and the count is
  // 8.
  const uint32_t last =
      run.last == kRoadSegmentToEnd ? (contourPoints > 0 ? contourPoints - 1 : 0) : static_cast<uint32_t>(run.last);
  const uint32_t count = last >= run.first && contourPoints > 0 ? last - run.first + 1 : 0;
  const uint32_t maxPoints = MaxGroupPoints(GroupTypeForCategory(LineCategory()));
  // A limit below 2 also takes this path, because the loop below advances by maxPoints - 1 and
  // would never get ahead with a step of 0.
  if (count <= maxPoints || maxPoints < 2) {
    LineGeometryGroup* group = CreateGeometryGroup(count, flag3D, stretch, tag);
    CZvRoad* line = AddRoad(framework, group, points, name, kind, level, segment);
    if (line != nullptr) created.push_back(line);
    // AddRoad returns before its own clearing when there is no group, so the builder is emptied
    // here.
    if (group == nullptr && segment == nullptr) points->Clear();
    return created;
  }
  // Too long for one group: runs of at most maxPoints points, each starting
  // on the last point of the one before, so the line stays continuous.
  for (uint32_t start = run.first; start < last; start += maxPoints - 1) {
    CZvPointListSegment piece;
    piece.contour = run.contour;
    piece.first = start;
    // Runs overlap by one point. A strip road of 25000 points gives 0 to 10921, 10921 to 21842 and
    // 21842 to 24999, the last with 3158 points.
    const uint32_t end = std::min(last, start + maxPoints - 1);
    piece.last = static_cast<int32_t>(end);
    LineGeometryGroup* group = CreateGeometryGroup(end - start + 1, flag3D, stretch, tag);
    // Passing the piece as segment stops AddRoad from clearing the points that later runs need.
    CZvRoad* line = AddRoad(framework, group, points, name, kind, level, &piece);
    if (line != nullptr) created.push_back(line);
  }
  if (segment == nullptr) points->Clear();
  return created;
}

void LineBatchLayoutNode::DropMarkedRoadLines() {
  for (const auto& group : groups_) group->DropMarkedRoadLines();
}

// Adds to the caller's totals instead of setting them, so several batches can be summed. The
// groups must not change between this and MergeInto, or the sizes no longer fit the copied data.
void LineBatchLayoutNode::AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const {
  uint32_t vertices = 0;
  uint32_t indices = 0;
  for (const auto& group : groups_) group->AddCounts(&vertices, &indices);
  vertex_bytes += static_cast<int32_t>(vertices);
  index_bytes += static_cast<int32_t>(indices);
}

bool LineBatchLayoutNode::MergeInto(ExpansionParameter* parameter) {
  if (parameter == nullptr) return false;
  // Kept so that BatchSet can name the shared buffers after the merge.
  batchSet_ = parameter->batch_set;
  for (const auto& group : groups_) group->AppendToMesh(&parameter->vertices, &parameter->indexes);
  return true;
}

// Null as soon as the resource, its source or the source's framework is missing.
vitrel::Framework* LineBatchLayoutNode::Framework() const {
  TileSource* source = resource_ != nullptr ? resource_->GetSource() : nullptr;
  return source != nullptr ? source->GetFramework() : nullptr;
}

bool LineBatchLayoutNode::HasTileDataChanged() {
  const CZvCommonGrid* grid = resource_ != nullptr ? resource_->GetGrid() : nullptr;
  // Without a grid the recorded stamp stays as it was, so a later change is still noticed.
  if (grid == nullptr) return false;
  const TileDataStamp stamp{grid->GetDataVersion(), grid->GetContentHash()};
  // The first test only learns the data the batch is built from (a new
  // batch has no items yet and is built anyway).
  const bool changed = stampSeen_ && (stamp.version != stamp_.version || stamp.hash != stamp_.hash);
  // The stamp is renewed on every test, so a change is reported once: with an unchanged hash,
  // versions 5, 5, 6, 6 give false, false, true, false.
  stamp_ = stamp;
  stampSeen_ = true;
  return changed;
}

void LineBatchLayoutNode::GetAttributeWords(uint32_t out[3]) const {
  out[0] = attributes_[0];
  out[1] = attributes_[1];
  out[2] = attributes_[2];
}

// The batch's own style id takes precedence over the fallback id, and the result can still be null
// when no render state is attached.
vitrel::SmartPtr<LayoutStyleTable> LineBatchLayoutNode::FindStyleTable(int32_t fallback_style_id) {
  if (vitrel::SmartPtr<LineStyleTableLookup> lookup = LineStyleTableLookup::Find(Framework())) {
    if (vitrel::SmartPtr<LayoutStyleTable> table = lookup->FindLineTable(styleId_)) return table;
    if (vitrel::SmartPtr<LayoutStyleTable> table = lookup->FindLineTable(fallback_style_id)) return table;
  }
  // Without the view's look-up, or when it knows neither id: the table the
  // expander built the batch with.
  return vitrel::SmartPtr<LayoutStyleTable>(renderState_ ? renderState_->GetStyleTable() : nullptr);
}

void LineBatchLayoutNode::PrepareLayout(MapLayoutParameter* parameter, LayoutRenderStyle* style, int32_t zoom) {
  if (style != nullptr) {
    const CZvCommonGrid* grid = resource_ != nullptr ? resource_->GetGrid() : nullptr;
    // Without a grid the style counts as not coarse. A negative zoom is raised to 0 first, since
    // the cast would turn it into a huge level.
    style->SetCoarse(grid != nullptr &&
                     IsCoarserThanDataLevel(grid->GetKey(), static_cast<uint32_t>(std::max(zoom, 0))));
    // The tile's stencil number: coarse tiles draw below the finer ones
    // that cover them.
    style->SetGridValue(resource_ != nullptr ? resource_->GetStencilNumber() : 0);
  }
  // The style above is filled in even when there is no layout state to receive the key and origin.
  if (parameter == nullptr || parameter->state == nullptr) return;
  parameter->state->batch_key = batchKey_;
  parameter->state->origin_x = originX_;
  parameter->state->origin_y = originY_;
}

}  // namespace maco
