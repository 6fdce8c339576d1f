/*
 * Gathers the 3D roads of a tile as pieces held by the batch itself, so that consecutive stretches
 * of one road become a single line. AddPiece first tries to extend an existing piece, newest
 * first, and creates one only when none accepts the points. FindOrCreateGroup replaces the base
 * class's choice of group; it reads the batch's 3D-road flag, z-level mark and style only when it
 * creates a group, so those must be set before the first call.
 */
#include "map_base/geometry/batch/line3d_batch_layout_node.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/layout/line_group_modes.h"
#include "map_base/geometry/batch/engine_values.h"
#include "map_base/geometry/contour/line_geometry.h"

namespace maco {

Line3DBatchLayoutNode::Line3DBatchLayoutNode(double originX, double originY)
    : LineBatchLayoutNode(originX, originY, 1) {}

Line3DBatchLayoutNode::~Line3DBatchLayoutNode() { pieces_.clear(); }

LineGeometryGroup* Line3DBatchLayoutNode::FindOrCreateGroup(int32_t type, uint32_t pointCount, uintptr_t /*tag*/) {
  // Room is the only test: neither the type nor the tag keeps roads in separate groups here.
  for (const auto& group : groups_) {
    if (group->HasRoom(pointCount)) return group.get();
  }
  const LayoutStyleRecord* record = StyleRecord();
  if (record == nullptr) return nullptr;
  auto group = std::make_unique<LineGeometryGroup>(type);
  group->SetFlag3D(road3D_);
  group->SetMode(LineGroupModeOf3DBatch(zLevelMark_ != 0, record->line_kinds[0], record->line_kinds[1]));
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

CZvRoad* Line3DBatchLayoutNode::AddPiece(vitrel::Framework* framework, const LineGeometry* points, int32_t roadKind,
                                         RoadName* name, const Line3DRoadInfo& road, uint8_t flag,
                                         uint8_t trafficMinLevel) {
  if (points == nullptr || points->PointCount() == 0) return nullptr;
  const int32_t minLevel = static_cast<int32_t>(road.minLevel);
  const int32_t maxLevel = static_cast<int32_t>(road.maxLevel);
  // The frame's switch: pieces are added as the tile expands on the map
  // worker.
  const bool recordTraffic = FrameSwitch(framework, kBoolClearNewLineFlag);
  for (size_t i = pieces_.size(); i-- > 0;) {
    CZvRoad* piece = pieces_[i].Get();
    // The levels are compared in their stored form, so the same floor applies here as when a piece
    // is created: a road from level 3.7 truncates to 3, is stored as 1, and matches a piece from
    // level 2.
    if (piece->MinLevelByte() != static_cast<uint8_t>(minLevel < kPieceMinLevelFloor ? kPieceLowMinLevel : minLevel) ||
        piece->MaxLevelByte() != static_cast<uint8_t>(maxLevel) || piece->PieceFlag() != flag) {
      continue;
    }
    const float* first = nullptr;
    uint32_t count = 0;
    const int32_t direction = name != nullptr ? piece->CheckJoinByName(roadKind, name, points, nullptr, &first, &count)
                                              : piece->CheckJoin(roadKind, points, nullptr, &first, &count, true);
    // A failed append is treated like no join, and the search goes on to older pieces.
    if (direction == kRoadJoinNone || !piece->AppendPoints(first, count, direction)) continue;
    if (recordTraffic) piece->AddTrafficId(road.tpid);
    // Null also stands for a road that was joined, so a caller cannot read it as a failure.
    return nullptr;
  }
  vitrel::SmartPtr<CZvRoad> piece = CZvRoad::Create(points, nullptr);
  if (!piece) return nullptr;
  piece->SetOrigin(static_cast<int32_t>(originX_), static_cast<int32_t>(originY_), originX_, originY_);
  piece->SetKind(roadKind, 0);
  // For example, kind 3 up to level 17 clears the flag, while up to level 16 it is left alone.
  if (roadKind != kRoadKindLaid && maxLevel > kPieceFlagLevel) piece->SetSecondFlag(0);
  piece->SetName(name);
  piece->SetLevelBytes(static_cast<uint8_t>(minLevel < kPieceMinLevelFloor ? kPieceLowMinLevel : minLevel),
                       static_cast<uint8_t>(maxLevel));
  piece->SetPieceFlag(flag);
  piece->SetTrafficMinLevel(trafficMinLevel);
  if (recordTraffic) {
    piece->SetSecondFlag(0);
    piece->AddTrafficId(road.tpid);
  }
  pieces_.push_back(piece);
  return piece.Get();
}

}  // namespace maco
