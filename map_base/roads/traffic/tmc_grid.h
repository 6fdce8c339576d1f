// The traffic grid (data type 5 of the road source) and its resource.
//
// TMCGridResource holds the traffic lines of one tile in draw categories
// (1-8 and the extra list 9) and sixteen z-level lists, their GPU buffers
// and the depth-info labels of congested stretches. TMCGrid decides when
// the tile's traffic is stale: 121 seconds after its stamp, or at once when
// the engine's traffic data version changes; 241 seconds after the stamp
// its GPU data is dropped.
//
// Threads: the grid's frame operations run on the logic thread; the
// resource is filled on the tile's expansion task while it is that task's
// only user, and read by the layout threads once it is ready.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/roads/road/road_layout_items.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_depth_label.h"
#include "map_base/roads/traffic/traffic_records.h"
#include "render/base/ref_counted.h"

class CZvCommonGridData;

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {
class CZvTMCLine;
class ExpansionParameter;
class RenderBatchSet;
}  // namespace maco

class TMCGridResource : public CZvCommonGridResource, public maco::RoadLayoutTile, public maco::TrafficLineOwner {
 public:
  using LineList = std::vector<vitrel::SmartPtr<maco::CZvTMCLine>>;

  explicit TMCGridResource(Clock clock = nullptr);
  ~TMCGridResource() override;

  // The style-lookup level of the tile (the grid key's style level within
  // the data type's level bound); the expander sets it before the parse.
  int32_t GetLookupLevel() const { return lookup_level_; }
  void SetLookupLevel(int32_t level) { lookup_level_ = level; }
  // The tile's width scale (1 unless set).
  float GetWidthScale() const { return width_scale_; }
  void SetWidthScale(float scale) { width_scale_ = scale; }

  // The category of a road's feature code at the lookup level (see the
  // .cpp for the table); `kindTwo` is the road's kind-2 flag.
  int32_t CategoryOf(uint32_t featureCode, bool kindTwo) const;
  // The first line of the segment's category with the roads of `style`
  // (its table and tessellated width), made when the list has none; null
  // without a line style record or for a segment of state 7 or more.
  maco::CZvTMCLine* GetCategoryLine(const maco::CZvTmcStateInfo& segment, uint32_t featureCode, bool kindTwo,
                                    const maco::RoadExpandStyle* style, uint16_t sortValue);
  // The first line of z-level `z` with the roads of `style` (made when
  // missing); null for a z-level above 15 or without a line style record.
  maco::CZvTMCLine* GetZLevelLine(int32_t z, const maco::RoadExpandStyle* style, uint16_t sortValue);
  // The first line of the extra list (made when missing).
  maco::CZvTMCLine* GetExtraLine(uint16_t sortValue);

  // Category lists 1..9 (9 the extra list); null outside.
  LineList* GetCategoryList(int32_t category);
  // Z-level lists 0..15; null outside.
  LineList* GetZLevelList(int32_t z);

  // After the last road: sorts every list by ascending sort value and
  // meshes its lines (categories in the order 1, 2, 3, 4, 5, 6, 8, 7, 9,
  // then the z-levels).
  void BuildBatches();
  // Vertex and index counts of every line.
  void CountVertices(uint32_t* vertices, uint32_t* indexes) const;

  // Makes the depth-info label of `info` and keeps it; null when no label
  // can be made.
  // The label stands at (x, y) in world units.
  vitrel::SmartPtr<maco::TrafficDepthLabel> AddTrafficDepthInfoLabel(vitrel::Framework* framework,
                                                                     const maco::CZvTpidDepthInfo& info, float value,
                                                                     double x = 0.0, double y = 0.0);
  const std::vector<vitrel::SmartPtr<maco::TrafficDepthLabel>>& GetDepthLabels() const { return depth_labels_; }
  // Updates every depth label with `level`, through the label component
  // that made them (null: only the labels' own record).
  void UpdateDepthLabels(int32_t level, maco::MapCoreLabelComponent* labels = nullptr);
  // Drops the pending messages of the last parse.
  void ReleasePendingMessages() { pending_messages_.clear(); }

  // Expansion worker, after the parse: BuildBuffers.
  int32_t FinishExpansion(maco::ExpansionParameter* parameter) override;
  // With data and vertices: the batch set (render id 100601, counts rounded
  // up to a multiple of 4) and every line's parts written into its staging
  // arrays. True when any line wrote something.
  bool BuildBuffers(maco::ExpansionParameter* parameter);
  // Render thread: uploads the staging arrays into the batch set and makes
  // the band texture (the default band colours).
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // Drops the batch set; true.
  bool ReleaseBuffers();
  bool HoldsGpuData() const { return batch_set_ != nullptr; }
  // The traffic band texture of the resource's lines, made with the
  // buffers on the render thread (null before).
  vitrel::Texture* GetBandTexture() const override { return band_texture_.Get(); }
  maco::RenderBatchSet* GetBatchSet() const override { return batch_set_.get(); }
  // The traffic parameter block the tile's lines draw with in a view: made
  // at the first call, its camera values (relative to the tile's origin)
  // written once per logic frame. Null without a framework.
  maco::EffectParamBufferBase* FrameParamBuffer(vitrel::Framework* framework) override;
  // TrafficLineOwner: the resource's grid key.
  uint64_t LineTileGuid() const override { return GetGuid(); }
  // The grid key with the style-level and data-type bits cleared.
  uint64_t GetCacheKey() const;

  // RoadLayoutTile: traffic tiles have no road batches.
  void CollectByClassSet(uint32_t, std::vector<maco::RoadDrawBatch*>*) override {}
  void CollectZLevel(int32_t, std::vector<maco::RoadDrawBatch*>*) override {}
  // All category and extra lines (`all`), or the lines of category
  // `traffic_class` (false when it has none).
  bool CollectTrafficLines(int32_t traffic_class, bool all, std::vector<maco::RoadTrafficLine*>* out) override;
  void CollectTrafficZLevel(int32_t z, std::vector<maco::RoadTrafficLine*>* out) override;
  // One style entry: the resource itself, index 0.
  int32_t GetStyleEntryCount() const override { return 1; }
  maco::RoadStyleEntry GetStyleEntry(int32_t index) const override;

 private:
  void SortAndMesh(LineList* list);

  LineList categories_[maco::kTrafficExtraCategory];
  LineList z_levels_[maco::kTrafficZLevelCount];
  std::vector<vitrel::SmartPtr<maco::TrafficDepthLabel>> depth_labels_;
  std::vector<std::string> pending_messages_;
  std::unique_ptr<maco::RenderBatchSet> batch_set_;
  vitrel::SmartPtr<vitrel::Texture> band_texture_;
  vitrel::SmartPtr<maco::EffectParamBufferBase> param_buffer_;
  int64_t param_frame_ = -1;
  int32_t lookup_level_ = 0;
  float width_scale_ = 1.0f;
};

class TMCGrid : public CZvCommonGrid, public maco::RoadTileLabels {
 public:
  // The engine's clock in seconds, which the stamps are on (the load task
  // files traffic records on it); unset, the frame clock of the grid's
  // framework (TrafficEngineSeconds).
  struct Clocks {
    std::function<int64_t()> engine_s;
  };

  explicit TMCGrid(maco::TileSource* source, Clocks clocks = Clocks());
  ~TMCGrid() override;

  // The load stamp in engine seconds (0 = none) is the grid's data time,
  // which the load task sets to the record's receipt on the engine's clock
  // (or the frame time for a tile without data).
  uint32_t GetStamp() const { return static_cast<uint32_t>(GetDataTime()); }
  void SetStamp(uint32_t seconds) { SetDataTime(static_cast<int32_t>(seconds)); }
  uint8_t GetConfigByte() const { return config_byte_; }

  // Offline render data (engine booleans 185 and 186) never expires. Else
  // expired when engine integer 52 differs from the grid's data version
  // while both are set (52 at least 1, the grid's not 0), or when the stamp
  // is set and now - stamp (unsigned 32-bit) is 121 or more.
  bool IsDataExpired() override;
  // Moves a stamp at most 119 s old so that the tile reads as expired.
  void ForceExpire();
  // The base update, then: a stamp 241 s or more old drops the GPU data,
  // asks for one more frame, marks the map state dirty and is cleared.
  void Update(vitrel::VisitorParameter* param) override;
  // Rejects (task state 4) a missing record, a record of state 6 for the
  // replacement resource or an invalid one; rejects a record without
  // traffic (no payload) with task state 10, which the update turns back
  // to 0 once 121 s have passed on the engine's clock or the traffic data
  // version (engine integer 52) changed; rejects (task state 0) any other
  // expired traffic record; accepts otherwise.
  bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) override;
  // The pending refresh asks for its tile online, except in the load that
  // follows the report of that request's end: that load reads the answer
  // from the stores, with the road tile of the same load. When the request
  // failed, the stores still hold the expired tile, which the load rejects,
  // and the next load asks again (the data service's pause after a failure
  // spaces the requests).
  bool AsksOnline(const CZvCommonGridResource* resource) const override;
  // The depth labels of the current resource (null without one).
  const std::vector<vitrel::SmartPtr<maco::TrafficDepthLabel>>* GetLabels() const;
  // On a level change, for a resource not updated yet, or with `force`:
  // stores the level (float engine 57 truncated), marks the labels dirty
  // and updates every depth label.
  void UpdateLabels(bool force);
  // The road scene's view of the same: UpdateLabels, and the items of the
  // depth labels of the current resource. Both leave a resource alone
  // until its expansion is over (state 7 to 9).
  void RefreshTileLabels(bool force) override { UpdateLabels(force); }
  void AppendTileLabels(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* out) const override;
  int32_t GetLastLabelLevel() const { return last_label_level_; }
  bool LabelsDirty() const { return labels_dirty_; }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // A task waiting in the data cache (state 4) goes back to 0 when the
  // cache carries a newer version and holds the key, or leads by more than
  // 500; a tile without traffic (state 10) when its answer no longer
  // holds; then the common grid's step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  int64_t NowSeconds() const;
  int32_t TrafficDataVersion() const;
  // The answer "no traffic" is younger than a traffic tile's life and was
  // given for the current traffic data version.
  bool EmptyAnswerHolds() const;

  Clocks clocks_;
  uint8_t config_byte_ = 0;
  int32_t last_label_level_ = -1;
  // The resource of the last update (compared only, never read).
  const void* last_label_resource_ = nullptr;
  bool labels_dirty_ = false;
  // When the last record without traffic came, and for which data version.
  // Written by the load task's thread before the tile's state (a release
  // store), read by the update after it.
  std::atomic<int64_t> empty_since_s_{0};
  std::atomic<int32_t> empty_data_version_{0};
  // The report of the pending refresh's request came: its next load reads
  // the stores (logic thread; taken by that load's hand-over).
  mutable bool read_answer_ = false;
};
