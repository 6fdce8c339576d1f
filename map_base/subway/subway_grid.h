// The grid of one subway tile (data type 38) and its grid resource.
//
// SubwayGrid takes a freshly loaded tile record out of the loader's data
// cache and entrusts its expansion, decides when its tile is out of date,
// refreshes the render styles of its sub-resources and hands the tile's GPU
// buffers over. SubwayGridResource owns what the expansion produced: three
// sub-resource lists (list 1 the line batches, list 2 the station areas,
// list 0 unused), the label list and one render batch set with the vertex
// and index buffers of all sub-resources.
//
// Threads: the grid runs on the logic thread; the subway parser fills the
// resource on an expansion worker while it is in state 5 or 6 (it is the
// resource's only user then); Create runs on the render thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/poi/point_label_expander.h"
#include "map_base/subway/subway_constants.h"
#include "render/base/ref_counted.h"

class CZvCommonGridData;

namespace vitrel {
class Framework;
}

namespace maco {
class ExpansionParameter;
class LayoutRuleBase;
class RenderBatchSet;
class TileSource;
}  // namespace maco

namespace maco {

class SubwayGridResource : public CZvCommonGridResource {
 public:
  using SubResourceList = std::vector<std::unique_ptr<LayoutRuleBase>>;

  explicit SubwayGridResource(Clock clock = nullptr);
  // Deletes every sub-resource, then the batch set.
  ~SubwayGridResource() override;

  // Render thread (UploadBuffers): nothing when the parse failed or there
  // are no vertices; otherwise builds the batch set's vertex buffer (and
  // index buffer with index entries) from the CPU arrays, moves the byte
  // counts of the parameter from the CPU to the GPU side and frees the CPU
  // arrays. False (back to state 7, tried again) when a buffer cannot be
  // made.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  uint64_t GetGuid() const override { return GetFullKey() & qtk::kBareGridKeyMask; }
  // Expansion worker, after the parser: FillBuffers. 1.
  int32_t FinishExpansion(ExpansionParameter* parameter) override;

  // Sums the vertex and index bytes of the sub-resources of the three
  // lists.
  void CountVertices(int32_t& vertex_bytes, int32_t& index_bytes) const;
  // Nothing when the parse failed; otherwise counts, makes the batch set
  // (render id 100302) and, with vertices, the CPU arrays, publishes them in
  // the parameter and lets every sub-resource of the three lists write its
  // geometry into them.
  void FillBuffers(ExpansionParameter* parameter);
  // Destroys the batch set.
  void ReleaseBuffers();

  // The sub-resource list `index` (0..2); null otherwise.
  SubResourceList* GetList(size_t index);
  const SubResourceList* GetList(size_t index) const;
  // Appends a sub-resource to list `index`; false (dropped) for a null one
  // or a list index outside 0..2.
  bool AddSubResource(size_t index, std::unique_ptr<LayoutRuleBase> sub);

  // The tile's labels (station and line names): the items and their
  // records. AddLabel appends an item that exists, with its record.
  const PointLabelList& GetLabels() const { return labels_; }
  PointLabelList* GetLabelList() { return &labels_; }
  void AddLabel(veld::BaseLabelItem* item, const LabelRecord& record);

  bool IsParseFailed() const { return parse_failed_; }
  // A failed parse keeps nothing of the tile: what the reader handed over
  // before it failed (sub-resources, labels) goes, so no layout ever sees
  // a half-read tile without buffers.
  void SetParseFailed(bool failed);

  RenderBatchSet* GetBatchSet() const { return batch_set_.get(); }
  int32_t GetVertexBytes() const { return vertex_bytes_; }
  int32_t GetIndexBytes() const { return index_bytes_; }

 private:
  PointLabelList labels_;
  std::array<SubResourceList, kSubwayListCount> lists_;
  bool parse_failed_ = false;
  std::unique_ptr<RenderBatchSet> batch_set_;
  int32_t vertex_bytes_ = 0;
  int32_t index_bytes_ = 0;
};

class SubwayGrid : public CZvCommonGrid {
 public:
  // Data type 38.
  explicit SubwayGrid(TileSource* source);
  ~SubwayGrid() override;

  // The common data check.
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override;
  // Expired when the grid's data version is not 0, the source attributes'
  // version of the data type is at least 1 and they differ.
  bool IsDataExpired() override;
  // The style pass of the per-frame grid check: the common style update
  // with the scene's state, then the scene state's change flag goes into the
  // grid's style-refresh flag.
  void UpdateStyle(vitrel::Framework* framework);
  // The common style application: RefreshRenderStyles.
  void ApplyStyle(MapStyleParameter& style) override;
  // With a resource: sets the style-refresh flag, then lets the layout rule
  // of every sub-resource of the three lists take the style parameter (or
  // release its style when the rule does not take it).
  void RefreshRenderStyles(MapStyleParameter& style);
  // The resource's labels; none without a resource.
  const PointLabelList* GetLabels() const;
  // A resource past state 6 with a batch set hands its pending buffers to
  // the framework's resource queue.
  void HandOverBuffers(vitrel::Framework* framework);

  bool IsStyleRefresh() const { return style_refresh_; }
  void ClearStyleRefresh() { style_refresh_ = false; }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // State 4: takes the tile's record from the data cache and entrusts its
  // expansion (state 5), or sends the resource back to 0 or on to 10. Then
  // the common grid's step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  // Entrusts the expansion to task proxy 0; false (the resource back at
  // state 0) when no task proxy takes it.
  bool Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);

  bool style_refresh_ = false;
};

}  // namespace maco
