// The grid of one road tile (data type 2, or 40 in the spr mode) and its
// grid resource.
//
// RoadGrid decides when its tile is out of date, takes a freshly loaded tile
// record out of the loader's data cache and entrusts its expansion, and
// hands the tile's GPU buffers over. RoadGridResource owns what the
// expansion produced: the tile's line batches (a plain list in the order
// the expander added them and 16 lists by z-level), and one render batch
// set with the tile's vertex and index buffers.
//
// Threads: the grid runs on the logic thread; the road line expander fills
// the resource on an expansion worker while it is in state 5 or 6 (it is
// the resource's only user then); Create runs on the render thread. The
// grid fields that load tasks write are atomics (common_grid.h).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/road/road_name_labels.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"

class CZvCommonGridData;

namespace maco {
class ExpansionParameter;
class LayoutRuleBase;
class RenderBatchSet;
}  // namespace maco

class RoadGridResource : public CZvCommonGridResource {
 public:
  // A batch of the plain list with the road class its expander gave it and
  // the way the traffic of its roads flows (bmd::kRoadBothWays,
  // kRoadForward or kRoadBackward: the expander keeps roads of different
  // ways in batches of their own).
  struct ClassedBatch {
    std::unique_ptr<maco::LayoutRuleBase> batch;
    int32_t road_class = 0;
    uint8_t direction = bmd::kRoadBothWays;
  };
  // A plain batch of one-way roads and their way.
  struct OneWayBatch {
    maco::LayoutRuleBase* batch = nullptr;
    uint8_t direction = bmd::kRoadForward;
  };
  using BatchList = std::vector<std::unique_ptr<maco::LayoutRuleBase>>;

  explicit RoadGridResource(Clock clock = nullptr);
  // Deletes every batch of the plain list and of the 16 z-level lists, then
  // the batch set.
  ~RoadGridResource() override;

  // Render thread (the upload of the resource queue): with data and
  // vertices, creates the batch set's vertex buffer (and index buffer when
  // there are indexes) from the CPU arrays, moves the byte counts of the
  // parameter from the CPU to the GPU side and frees the CPU arrays. False
  // (the resource goes back to state 7 and is tried again) when a buffer
  // cannot be made.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  uint64_t GetGuid() const override { return GetFullKey() & qtk::kBareGridKeyMask; }
  // Expansion worker, after the expander: FillBuffers.
  int32_t FinishExpansion(maco::ExpansionParameter* parameter) override;

  // Counts the bytes of the tile's batches: 0 and 0 with the no-data flag
  // set; otherwise the sums over the plain list and the 16 z-level lists.
  void CountVertices(int32_t& vertex_bytes, int32_t& index_bytes) const;
  // Without data nothing; otherwise stores the counts, makes the batch set
  // (render id 100301) and the CPU arrays and lets every batch of the plain
  // list, then of the z-level lists 0 to 15, write into them. True.
  bool FillBuffers(maco::ExpansionParameter* parameter);
  // Deletes the batch set; true.
  bool ReleaseBuffers();

  // Batches (the expander's side). False, with the batch dropped, for no
  // batch or a z-level outside 0..15.
  bool AddBatch(std::unique_ptr<maco::LayoutRuleBase> batch, int32_t road_class,
                uint8_t direction = bmd::kRoadBothWays);
  bool AddZLevelBatch(int32_t z_level, std::unique_ptr<maco::LayoutRuleBase> batch);

  // The z-level list `z` for z in 0..15; null otherwise.
  BatchList* GetZLevelList(int32_t z);
  const std::vector<ClassedBatch>& GetPlainList() const { return plain_; }
  // Whether a batch of the tile (plain or z-level) has its style record
  // while no styled batch has a line in the render queues yet.
  bool StyledLinesUnqueued();
  // Appends every plain batch whose road class has a non-zero entry in
  // `class_flags` (`flag_count` entries; classes beyond them are off).
  void CollectByClassSet(std::vector<maco::LayoutRuleBase*>* out, const uint8_t* class_flags, size_t flag_count) const;
  // Appends every plain batch of road class `road_class`.
  void CollectByClass(std::vector<maco::LayoutRuleBase*>* out, int32_t road_class) const;
  // Appends, with their way, the plain batches of one-way roads whose road
  // class has a non-zero entry in `class_flags` (as CollectByClassSet).
  void CollectOneWayByClassSet(std::vector<OneWayBatch>* out, const uint8_t* class_flags, size_t flag_count) const;

  // Road names (the expander's side): the tile's named lines, kept until
  // the grid hands the expansion over on the logic thread.
  void KeepRoadNames(maco::RoadNameLines lines) { road_names_ = std::move(lines); }
  bool HasRoadNames() const { return !road_names_.lines.empty(); }
  // The kept lines, leaving none behind.
  maco::RoadNameLines TakeRoadNames();
  // The road-name labels made from the tile's lines (logic thread).
  void AttachRoadNameLabels(std::vector<vitrel::SmartPtr<vitrel::RefCounted>> labels) {
    road_name_labels_ = std::move(labels);
  }
  const std::vector<vitrel::SmartPtr<vitrel::RefCounted>>& GetRoadNameLabels() const { return road_name_labels_; }

  // The tile's multi-language names (the expander's side: kept while the
  // tile expands) and the language its data was requested in (set by the
  // grid before it entrusts the expansion).
  void SetMultiNames(const bmd::MultiLangNamesMapVec& names) { multi_names_ = names; }
  const bmd::MultiLangNamesMapVec& GetMultiNames() const { return multi_names_; }
  void ClearMultiNames() { multi_names_.clear(); }
  void SetDataLanguage(const std::string& language) { data_language_ = language; }
  const std::string& GetDataLanguage() const { return data_language_; }

  maco::RenderBatchSet* GetBatchSet() const { return batch_set_.get(); }
  int32_t GetVertexBytes() const { return vertex_bytes_; }
  int32_t GetIndexBytes() const { return index_bytes_; }
  int32_t GetTotalBytes() const { return total_bytes_; }

 private:
  std::vector<ClassedBatch> plain_;
  BatchList z_levels_[maco::kRoadZLevelCount];
  int32_t vertex_bytes_ = 0;
  int32_t index_bytes_ = 0;
  int32_t total_bytes_ = 0;
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
  maco::RoadNameLines road_names_;
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> road_name_labels_;
  bmd::MultiLangNamesMapVec multi_names_;
  std::string data_language_;
};

// Logic thread: the tile's named road lines go to the view's road-name line
// callback, and the labels it makes stay with the resource; without a
// callback the lines are let go.
void HandOverRoadNames(vitrel::Framework* framework, RoadGridResource* resource);

class RoadGrid : public CZvCommonGrid {
 public:
  // Data type 2 (also for the grids of data type 40).
  explicit RoadGrid(maco::TileSource* source);
  ~RoadGrid() override;

  // The data check: rejects, and sets the resource to state 4, a missing
  // record, a record of status 6 for the grid's replacement resource, or a
  // record with the unchanged mark; accepts otherwise.
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override;
  // Whether the tile must be requested again (see the .cpp).
  bool IsDataExpired() override;
  // The key group's trim test: grids of the base data level stay unless the
  // engine lets them go; otherwise the common grid's test.
  bool IsExpired(int64_t now_ms, float factor) override;
  // Hands the batch set's pending buffers of a resource past state 6 to the
  // framework's resource queue, and the tile's named road lines to the
  // view's road-name line callback (the labels it makes stay with the
  // resource; without a callback the lines are let go).
  void HandOverBuffers(vitrel::Framework* framework);
  // The style pass of a complete tile: every batch of the plain list and of
  // the z-level lists that has a layout rule takes the style of the
  // parameter's style level (a batch whose style does not apply releases
  // it and draws nothing).
  void ApplyStyle(maco::MapStyleParameter& style) override;
  // Set when the style changed (and by a style pass that takes a changed
  // style); cleared once the road scene's frame check laid the ready tile
  // out with the new style.
  void SetStyleRefresh(bool on) { style_refresh_ = on; }
  bool GetStyleRefresh() const { return style_refresh_; }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // State 4: takes the tile's record from the data cache and entrusts its
  // expansion (state 5), or sends the resource back to 0 or to 10. Then the
  // common grid's step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  // Entrusts the expansion; false (the resource back at 0) when no task
  // proxy runs to take it.
  bool Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);

  bool style_refresh_ = false;
};
