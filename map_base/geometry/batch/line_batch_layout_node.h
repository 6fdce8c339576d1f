// The line batch: the lines of one tile that share a style record and a
// level range. A tile batch that owns its line geometry groups; the line
// expanders fill it while the tile expands, the line batch builders turn its
// groups into vertex data when the tile is finished, the grid resource
// copies their data into the tile's buffers (AddSizes, MergeInto), and its
// render state's layout rule lays it out every frame (RuleBatch).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/batch/line_batch_constants.h"
#include "map_base/geometry/batch/line_geometry_group.h"
#include "map_base/mesh/layout_rule_base.h"

namespace vitrel {
class Framework;
}

class CZvCommonGridResource;

namespace maco {

class LineGeometry;
class RenderBatchSet;

class LineBatchLayoutNode : public LayoutRuleBase, public RuleBatch {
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
  // none. A strip group then gets its mode (line_group_modes.h), a pattern group
  // the two codes; every group returned takes the 3D flag.
  virtual LineGeometryGroup* CreateGeometryGroup(uint32_t pointCount, uint8_t flag3D, bool stretch, uintptr_t tag);
  // Hands one road to a group: nothing without framework, group or points;
  // a level of 0 or less becomes the zoom (float 57, truncated). Without a
  // segment the point builder is emptied afterwards. A new road line made
  // while boolean 98 is set has its first flag cleared. Returns the new
  // road line, or null.
  virtual CZvRoad* AddRoad(vitrel::Framework* framework, LineGeometryGroup* group, LineGeometry* points, RoadName* name,
                           int32_t kind, int32_t level, const CZvPointListSegment* segment);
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
  std::vector<CZvRoad*> AddWholeRoad(vitrel::Framework* framework, LineGeometry* points, RoadName* name, int32_t kind,
                                     int32_t level, uint8_t flag3D, bool stretch, uintptr_t tag,
                                     const CZvPointListSegment* segment);

  // The bytes of every group in the tile's buffers, and the copy of every
  // group into them (the grid resource's expansion calls both).
  void AddSizes(int32_t& vertex_bytes, int32_t& index_bytes) const override;
  bool MergeInto(ExpansionParameter* parameter) override;

  // The render state with the style record and the layout rule.
  void SetRenderState(BatchRenderState* state) { renderState_ = state; }
  const LayoutStyleRecord* StyleRecord() const;
  // The render effect id of the style record (0 without one).
  int32_t EffectId() const;
  // The line category of the batch's style (kLineCategoryNone without one).
  int32_t LineCategory() const;
  const std::vector<std::unique_ptr<LineGeometryGroup>>& Groups() const { return groups_; }

  // RuleBatch.
  BatchRenderState* GetRenderState() override { return renderState_.Get(); }
  // True once after the data version or the content hash of the batch's
  // grid changed; the first test only records them.
  bool HasTileDataChanged() override;
  float GetMinLevel() const override { return minLevel_; }
  float GetMaxLevel() const override { return maxLevel_; }
  uint64_t GetStyleKey() const override { return styleKey_; }
  void GetAttributeWords(uint32_t out[3]) const override;
  // The view's table of the batch's style id, else of the fallback id;
  // without either the table the expander attached.
  vitrel::SmartPtr<LayoutStyleTable> FindStyleTable(int32_t fallback_style_id) override;
  bool HasGeometryGroups() const override { return !groups_.empty(); }
  size_t GetGeometryGroupCount() const override { return groups_.size(); }
  // The style takes the coarse flag (the grid key's level below its data
  // type's data level at `zoom`) and the tile's stencil number; the layout
  // state the batch key and origin.
  void PrepareLayout(MapLayoutParameter* parameter, LayoutRenderStyle* style, int32_t zoom) override;
  bool Is3DRoadKindBatch() const override { return road3D_ != 0 && kindFlag_ != 0; }

  // The tile's shared buffers the groups were merged into (MergeInto keeps
  // the expansion's batch set; its owner, the grid resource, outlives the
  // batch), or null before the merge.
  RenderBatchSet* BatchSet() const { return batchSet_; }
  CZvCommonGridResource* GridResource() const { return resource_; }
  void SetGridResource(CZvCommonGridResource* resource) { resource_ = resource; }
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  float MinLevel() const { return minLevel_; }
  float MaxLevel() const { return maxLevel_; }
  void SetLevelRange(float minLevel, float maxLevel) override {
    minLevel_ = minLevel;
    maxLevel_ = maxLevel;
  }
  void SetStyleKey(uint64_t key) { styleKey_ = key; }
  // The feature code record of the batch's roads.
  void SetAttributeWords(uint32_t first, uint32_t second, uint32_t third) {
    attributes_[0] = first;
    attributes_[1] = second;
    attributes_[2] = third;
  }
  // Both bounds within kLevelEpsilon.
  bool SameLevelRange(float minLevel, float maxLevel) const;
  uint32_t BatchKey() const { return batchKey_; }
  void SetBatchKey(uint32_t key) { batchKey_ = key; }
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

  // The framework of the batch's grid resource (its source's), or null.
  vitrel::Framework* Framework() const;

  // What the tile-data change test last saw of the grid.
  struct TileDataStamp {
    int32_t version = 0;
    int32_t hash = 0;
  };
  TileDataStamp stamp_;
  bool stampSeen_ = false;

  CZvCommonGridResource* resource_ = nullptr;
  RenderBatchSet* batchSet_ = nullptr;
  std::vector<std::unique_ptr<LineGeometryGroup>> groups_;
  vitrel::SmartPtr<BatchRenderState> renderState_;
  int32_t pairFirst_ = 0;
  int32_t pairSecond_ = kBatchPairSecond;
  float minLevel_ = 0.0f;
  float maxLevel_ = 0.0f;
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
  uint64_t styleKey_ = 0;
  uint32_t attributes_[3] = {0, 0, 0};
};

// The most points one group of a type takes (0 for a type without groups).
uint32_t MaxGroupPoints(int32_t type);

}  // namespace maco
