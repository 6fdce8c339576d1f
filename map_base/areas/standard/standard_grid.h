// The grid of the standard base map and its grid resource.
//
// StandardGrid takes the tile record that the loader left in the data cache
// of its data type, hands it with the resource to a tile expansion task on
// the view's thread pool, and commits the expanded resource to the render
// engine. StandardGridResource holds the parsed tile: seven lists of
// batches, the staging vertex and index data and, after expansion, the
// render batch set that the render thread fills.
//
// Threads: the grid runs on the logic thread; the expansion task fills the
// resource on a pool thread between states 6 and 7 (it is the resource's
// only writer then); Create runs on the render thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/areas/standard/standard_constants.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "render/base/ref_counted.h"

class CZvCommonGridData;

namespace maco {
class LayoutRuleBase;
class RenderBatchSet;
}  // namespace maco

class StandardGridResource : public CZvCommonGridResource {
 public:
  explicit StandardGridResource(Clock clock = nullptr);
  // Deletes every batch and the batch set.
  ~StandardGridResource() override;

  // Render thread. Nothing to do for an empty resource or one without
  // vertex bytes. Otherwise creates the batch set's GPU vertex buffer (and
  // index buffer when there are index bytes) from the staging data; false
  // when any of it fails, so that the resource goes back to state 7 and is
  // created again. On success the staging data is freed and the creation
  // parameter's byte counters are moved from the CPU to the GPU side.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  uint64_t GetGuid() const override { return GetFullKey() & qtk::kBareGridKeyMask; }
  // Pool thread, after parsing: makes the batch set and the staging
  // buffers, then merges every batch of the seven lists into them. True.
  int32_t FinishExpansion(maco::ExpansionParameter* parameter) override;

  // Deletes the batch set; true.
  bool ReleaseBatchSet();
  // Byte counts of all batches (0 and 0 while the resource is empty).
  void GetCounts(int32_t& vertex_bytes, int32_t& index_bytes) const;
  // Appends a batch to list `list` (0-6) and marks the resource as holding
  // data; false (the batch is dropped) for another list or no batch.
  bool AddBatch(int32_t list, std::unique_ptr<maco::LayoutRuleBase> batch);
  // Number of batches of `list`; 0 for a list outside 0-6.
  size_t GetBatchCount(int32_t list) const;
  // Null when out of range.
  maco::LayoutRuleBase* GetBatch(int32_t list, size_t index) const;
  maco::RenderBatchSet* GetBatchSet() const { return batch_set_.get(); }
  // The features' attribute byte and attributes-present flag that the area
  // expansion records (first non-zero byte; set once).
  uint8_t GetAttributeByte() const { return attribute_byte_; }
  void SetAttributeByte(uint8_t value) { attribute_byte_ = value; }
  bool HasFeatureAttributes() const { return attributes_present_; }
  void SetFeatureAttributes(bool present) { attributes_present_ = present; }

 private:
  std::vector<std::unique_ptr<maco::LayoutRuleBase>> lists_[maco::kStandardBatchLists];
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
  uint8_t attribute_byte_ = 0;
  bool attributes_present_ = false;
};

class StandardGrid : public CZvCommonGrid {
 public:
  // Data type 1.
  explicit StandardGrid(maco::TileSource* source);
  ~StandardGrid() override;

  // The load task's question after a local load: false (the resource goes
  // to state 4 to wait for online data) without a record, for the pending
  // resource with a record of status 6, or for a record that needs online
  // data; true otherwise.
  bool RequestFromCache(CZvCommonGridData* record, vitrel::GraphicsResource* resource);
  // The base's form (a skip flag) stays callable beside this one.
  using CZvCommonGrid::RequestFromCache;
  // Hands the pending deferred buffers of the current resource's batch set
  // to the framework's resource queue (state 7 or later).
  void CommitBatchBuffers(vitrel::Framework* framework);
  // Sets the beyond-region flag from the core user parameters' region fade
  // record 2, and the region-changed flag when it changed.
  void UpdateRange(vitrel::Framework* framework);
  bool NeedsCopyLayout() const override;
  // The current resource's sub-resources take the style through the
  // installed style applier (standard_hooks.h).
  void ApplyStyle(maco::MapStyleParameter& style) override;
  // Data expiry: never with offline render data under terrain; at once when
  // the current resource's terrain variant differs from the terrain
  // setting; otherwise when the source's global data version of the data
  // type (1 or more) differs from the grid's (not 0) and the grid is not
  // exempt.
  bool IsDataExpired() override;
  // Eviction: a grid at the base data level of its type stays unless the
  // framework lets such grids go; otherwise the common grid's rule.
  bool IsExpired(int64_t now_ms, float factor) override;

  bool IsBeyondRegion() const { return beyond_region_; }
  bool RegionChanged() const { return region_changed_; }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // State 4: takes the tile record from the data cache and entrusts the
  // expansion task (state 5), or sends the resource back to 0, or to 10
  // for a tile without data. Then the common grid's step; a tile it
  // committed resets the count of frames with an unchanged map (integer
  // state 8), and a complete resource updates the region flags.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  void Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);

  bool beyond_region_ = false;
  bool region_changed_ = false;
};
