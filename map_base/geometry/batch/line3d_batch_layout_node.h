// The 3D line batch of the road plugin: keeps the road pieces of kind-3
// roads itself, joining consecutive roads into one piece, and hands the
// whole batch to its render effect when the tile is finished.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/geometry/batch/line_batch_layout_node.h"

namespace maco {

// The fields of a road that a 3D piece takes.
struct Line3DRoadInfo {
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
  uint32_t tpid = 0;
};

class Line3DBatchLayoutNode : public LineBatchLayoutNode {
 public:
  // 3D mark 1, no pieces, z-level mark 0.
  Line3DBatchLayoutNode(double originX, double originY);
  ~Line3DBatchLayoutNode() override;

  // The first group with room for the points; else, with a style, a new
  // map-core geometry group of the type whose 3D flag is the batch's 3D-road
  // flag and whose mode comes from LineGroupModeOf3DBatch. The tag is not used.
  LineGeometryGroup* FindOrCreateGroup(int32_t type, uint32_t pointCount, uintptr_t tag) override;

  // One road: joined onto the last piece (searching backwards) of the same
  // level bytes and flag whose line it continues, or a new piece. With
  // boolean 98 set the road's traffic id is recorded on the piece. Returns
  // the new piece, or null when joined or without points.
  CZvRoad* AddPiece(vitrel::Framework* framework, const LineGeometry* points, int32_t roadKind, RoadName* name,
                    const Line3DRoadInfo& road, uint8_t flag, uint8_t trafficMinLevel);

  const std::vector<vitrel::SmartPtr<CZvRoad>>& Pieces() const { return pieces_; }
  uint8_t ZLevelMark() const { return zLevelMark_; }
  void SetZLevelMark(uint8_t mark) { zLevelMark_ = mark; }

 private:
  std::vector<vitrel::SmartPtr<CZvRoad>> pieces_;
  uint8_t zLevelMark_ = 0;
};

}  // namespace maco
