// The line batch: the lines of one tile that share a style record and a
// level range. A layout node that owns its line geometry groups; the line
// expanders fill it while the tile expands, the line batch builders turn its
// groups into vertex data when the tile is finished, and its render state's
// layout rule lays it out every frame.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/batch/line_batch_constants.h"
#include "map_base/batch/line_geometry_group.h"
#include "render/framework/layout_node.h"

namespace vitrel {
class Framework;
}

class CZvCommonGridResource;

namespace maco {

class LineGeometry;

// What the batch reads of its style record while the tile expands: the two
// line-kind codes and the render effect id. The expander copies them from
// the record it attaches to the batch's render state.
struct LineBatchStyle {
  bool present = false;
  uint32_t firstCode = 0;
  uint32_t secondCode = 0;
  int32_t effectId = 0;
};

class LineBatchLayoutNode : public vitrel::LayoutNode {
 public:
  // A plain batch at a grid origin (tile-local coordinates start there).
  LineBatchLayoutNode(double originX, double originY);
  ~LineBatchLayoutNode() override;
  LineBatchLayoutNode(const LineBatchLayoutNode&) = delete;
  LineBatchLayoutNode& operator=(const LineBatchLayoutNode&) = delete;

  // The style object's two count values and the style id, given after
  // creation.
  void SetStyleValues(int32_t firstCount, int32_t secondCount, int32_t styleId);

  // The group the batch's style calls for, found (with room for the points)
  // or created: line category 1 gives type 1, 3 type 3, 4 type 4, others
  // none. A strip group then gets its mode (group_modes.h), a pattern group
  // the two codes; every group returned takes the 3D flag.
  virtual LineGeometryGroup* CreateGeometryGroup(uint32_t pointCount, uint8_t flag3D, bool stretch, uintptr_t tag);
  // Hands one road to a group: nothing without framework, group or points;
  // a level of 0 or less becomes the zoom (float 57, truncated). Without a
  // segment the point builder is emptied afterwards. A new road line made
  // while boolean 98 is set has its first flag cleared. Returns the new
  // road line, or null.
  virtual CZvRoad* AddRoad(vitrel::Framework* framework, LineGeometryGroup* group, LineGeometry* points,
                           RoadName* name, int32_t kind, int32_t level, const CZvPointListSegment* segment);
  // The first group that carries the tag (any group without one) and has
  // room for the points; else a new group of the type (1, 3 or 4; none for
  // others) that keeps the tag.
  virtual LineGeometryGroup* FindOrCreateGroup(int32_t type, uint32_t pointCount, uintptr_t tag);
  // Every group drops its road lines whose first flag is set.
  void DropMarkedRoadLines();

  // A whole road (the segment's run, or the first contour): CreateGeometryGroup
  // and AddRoad, with a road longer than one group's budget split into runs
  // that share their end points, each in a group of its own. The point
  // builder is emptied afterwards when no segment was given. Returns the new
  // road lines.
  std::vector<CZvRoad*> AddWholeRoad(vitrel::Framework* framework, LineGeometry* points, RoadName* name,
                                     int32_t kind, int32_t level, uint8_t flag3D, bool stretch, uintptr_t tag,
                                     const CZvPointListSegment* segment);

  // Sums the byte counts of every group, and appends every group to a mesh.
  void AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const;
  void AppendToMesh(std::vector<uint8_t>* meshVertices, std::vector<uint8_t>* meshIndices);

  const std::vector<std::unique_ptr<LineGeometryGroup>>& Groups() const { return groups_; }
  void SetStyle(const LineBatchStyle& style) { style_ = style; }
  const LineBatchStyle& Style() const { return style_; }
  // The line category of the batch's style (kLineCategoryNone without one).
  int32_t LineCategory() const;

  CZvCommonGridResource* GridResource() const { return resource_; }
  void SetGridResource(CZvCommonGridResource* resource) { resource_ = resource; }
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  float MinLevel() const { return minLevel_; }
  float MaxLevel() const { return maxLevel_; }
  void SetLevelRange(float minLevel, float maxLevel) {
    minLevel_ = minLevel;
    maxLevel_ = maxLevel;
  }
  // Both bounds within kLevelEpsilon.
  bool SameLevelRange(float minLevel, float maxLevel) const;
  uint32_t BatchKey() const { return batchKey_; }
  void SetBatchKey(uint32_t key) { batchKey_ = key; }
  uint8_t Flag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }
  uint8_t KindFlag() const { return kindFlag_; }
  void SetKindFlag(uint8_t flag) { kindFlag_ = flag; }
  uint8_t Road3DFlag() const { return road3D_; }
  void SetRoad3DFlag(uint8_t flag) { road3D_ = flag; }
  uint8_t TrafficFlag() const { return trafficFlag_; }
  void SetTrafficFlag(uint8_t flag) { trafficFlag_ = flag; }
  // 0 for a plain batch, 1 for a 3D batch.
  uint8_t Mark3D() const { return mark3D_; }
  int32_t FirstCount() const { return firstCount_; }
  int32_t SecondCount() const { return secondCount_; }
  int32_t StyleId() const { return styleId_; }
  // The road's sort value and feature code recorded by the road expander.
  uint16_t SortValue() const { return sortValue_; }
  void SetSortValue(uint16_t value) { sortValue_ = value; }
  uint32_t FeatureCode() const { return featureCode_; }
  void SetFeatureCode(uint32_t code) { featureCode_ = code; }

 protected:
  LineBatchLayoutNode(double originX, double originY, uint8_t mark3D);

  CZvCommonGridResource* resource_ = nullptr;
  std::vector<std::unique_ptr<LineGeometryGroup>> groups_;
  LineBatchStyle style_;
  int32_t pairFirst_ = 0;
  int32_t pairSecond_ = kBatchPairSecond;
  float minLevel_ = 0.0f;
  float maxLevel_ = 0.0f;
  uint8_t flag_ = 0;
  double originX_;
  double originY_;
  uint32_t batchKey_ = 0;
  uint8_t kindFlag_ = 0;
  uint8_t road3D_ = 0;
  uint8_t trafficFlag_ = 0;
  uint8_t mark3D_ = 0;
  int32_t firstCount_ = 0;
  int32_t secondCount_ = 0;
  int32_t styleId_ = 0;
  uint16_t sortValue_ = 0;
  uint32_t featureCode_ = 0;
};

// The most points one group of a type takes (0 for a type without groups).
uint32_t MaxGroupPoints(int32_t type);

}  // namespace maco
