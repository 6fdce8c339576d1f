// The grid resource of the map core: the loadable object that carries one
// tile through request, load, expansion and hand-over to the render engine.
// Its state word is the tile state (resource_state.h).
//
// Threads: the owning grid drives it on the logic thread; expansion tasks
// fill it on pool threads (states 5 to 7) and the render thread creates its
// GPU objects (states 7 to 9). The state word, the grid back pointer and the
// state times may be touched from any of them; everything else belongs to
// whoever holds the resource in its current state.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/style/style_record_component.h"
#include "qtk/grid_key.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {
class Framework;
}

class CZvCommonGrid;

namespace maco {
class ElementList;
class ExpansionParameter;
class LabelBatch;
class LabelItem;
class LabelItemList;
class LayoutItem;
class TileSource;
}  // namespace maco

class CZvCommonGridResource : public vitrel::GraphicsResource {
 public:
  // Wall clock of the state times, in milliseconds.
  using Clock = int64_t (*)();
  // Initial guid, before BindGrid.
  static constexpr uint64_t kNoGuid = 0x00000000FFFFFFFFULL;
  // Seed of the key hash (djb2).
  static constexpr int32_t kKeyHashSeed = 5381;
  // Buckets reserved in the state-time map.
  static constexpr size_t kStateTimeBuckets = 6;
  // World copies a resource keeps style caches for (the copy index is 16-bit).
  static constexpr int32_t kMaxCopies = 65535;
  // State 0 in the state-time map holds the construction time.
  static constexpr int32_t kConstructionTimeState = 0;

  // State 0 (needs data), empty, not pending; the state-time map holds the
  // construction time under state 0. `clock` null: the engine wall clock.
  explicit CZvCommonGridResource(Clock clock = nullptr);
  ~CZvCommonGridResource() override;

  // Stores the grid (no reference) and its source, and takes the grid's key
  // and data type. Null clears the grid and the source. Defined with the
  // grid (common_grid.cpp).
  void BindGrid(CZvCommonGrid* grid);
  // Render thread. A resource without batches has nothing to create and
  // succeeds (state 9); otherwise the base fails (back to state 7) and
  // concrete resources create their GPU objects.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // The grid key without style level and data type.
  virtual uint64_t GetGuid() const { return guid_ & qtk::kBareGridKeyMask; }
  // The resource's key as the render side and the loaders see it: the guid.
  uint64_t GetKey() override { return GetGuid(); }
  // With timing enabled, notes the time since construction for states 5, 7
  // and 9 (for 9 also the two times before states 1 and 4), then stores the
  // state.
  void SetState(int32_t state) override;

  // Lays the resource out for one world copy; the base only answers itself.
  virtual CZvCommonGridResource* LayoutCopy(vitrel::Framework* framework, maco::LayoutItem* item, uint64_t display_key,
                                            int32_t copy);
  // Label items and display elements of concrete resources; none here.
  virtual maco::LabelItemList* GetLabelItemList();
  virtual maco::ElementList* GetElementList();
  // djb2 hash of the key text ("%llx" of the key without style level),
  // computed once.
  virtual int32_t GetKeyHash();
  // The style record of `style_id` for world copy `copy` (null for a copy
  // outside [0, kMaxCopies) or an unknown style), cached per copy once fetched from
  // the framework's style-record component. Logic thread.
  virtual vitrel::SmartPtr<maco::StyleRecord> GetStyleRecord(vitrel::Framework* framework, int32_t copy,
                                                             int32_t style_id);
  // Concrete resources collect label items; the base ignores them.
  virtual CZvCommonGridResource* AddLabelItem(maco::LabelItem* item);
  // Called by the expansion task after parsing; 0 here.
  virtual int32_t FinishExpansion(maco::ExpansionParameter* parameter);
  // Writes the text of the content network request for the resource's key
  // into `text`; false when the resource has none (here: resources whose
  // data comes from the content network write theirs).
  virtual bool WriteRequestText(std::string* text);
  virtual maco::LabelItemList* GetLabelItems() { return GetLabelItemList(); }
  // The label batches the tile's build attached (labels laid out along the
  // tile's paths, each item's label object a label of the label frame);
  // null when the resource has none. Read only while the resource is
  // loaded: the build writes them before.
  virtual const std::vector<vitrel::SmartPtr<maco::LabelBatch>>* GetLabelBatchList() const { return nullptr; }

  // The style cache of world copy `copy` (grown to hold it). `copy` must lie
  // in [0, kMaxCopies).
  std::unordered_map<int32_t, vitrel::SmartPtr<maco::StyleRecord>>& GetCopyStyleCache(int32_t copy);
  size_t GetCopyStyleCacheCount() const { return copy_style_caches_.size(); }
  // Empties the state-time map (the construction time included).
  void ClearStateTimes();
  // A copy of the state-time map (state -> milliseconds).
  std::unordered_map<int32_t, int64_t> GetStateTimes() const;

  CZvCommonGrid* GetGrid() const { return grid_.load(std::memory_order_acquire); }
  maco::TileSource* GetSource() const { return source_; }
  // The full grid key the resource was bound with.
  uint64_t GetFullKey() const { return guid_; }
  int32_t GetDataType() const { return data_type_; }
  // The tile's data version; load tasks write it on a pool thread.
  int32_t GetDataVersion() const { return data_version_.load(std::memory_order_acquire); }
  void SetDataVersion(int32_t version) { data_version_.store(version, std::memory_order_release); }
  // The tile's roads carry heights (3D roads); load tasks set it on a pool
  // thread.
  bool Is3DRoad() const { return three_d_road_.load(std::memory_order_acquire); }
  void Set3DRoad(bool three_d) { three_d_road_.store(three_d, std::memory_order_release); }
  bool GetCopyFlag() const { return copy_flag_; }
  void SetCopyFlag(bool flag) { copy_flag_ = flag; }
  // Set by the expansion on a pool thread while the logic thread's style
  // pass asks.
  bool IsEmpty() const { return empty_.load(std::memory_order_acquire); }
  void SetEmpty(bool empty) { empty_.store(empty, std::memory_order_release); }
  bool IsPending() const { return pending_.load(std::memory_order_acquire); }
  void SetPending(bool pending) { pending_.store(pending, std::memory_order_release); }
  // The level number the tile stencil node gave the tile this frame (0
  // until it numbers it).
  uint16_t GetStencilNumber() const { return stencil_number_; }
  void SetStencilNumber(uint16_t number) { stencil_number_ = number; }
  bool IsTerrainVariant() const { return terrain_variant_; }
  void SetTerrainVariant(bool terrain) { terrain_variant_ = terrain; }
  bool IsTimingEnabled() const;
  void SetTimingEnabled(bool enabled);
  // Milliseconds the tile spent before the local queue (state 1) and before
  // its data was requested (state 4); noted with the completion time.
  void SetTimesBeforeQueues(int32_t before_local_ms, int32_t before_request_ms);
  std::vector<uint8_t>& GetStagingVertices() { return staging_vertices_; }
  std::vector<uint8_t>& GetStagingIndices() { return staging_indices_; }
  // True in state 9.
  bool IsComplete() const;

  // A layout node's pass of logic frame `frame` over the resource while it
  // is ready (state 9). The tile's lines are in that frame's render queues
  // once its grid's style pass has seen it ready, for the layout rules only
  // queue batches that have their style: either `styled` (the pass already
  // gave the batches their style, before this layout) or the resource was
  // ready in an earlier layout pass (so this frame's style pass, which runs
  // before the layout, saw it ready, whether a style applied or not). The
  // first frame that qualifies is kept.
  void NoteReadyInLayout(int64_t frame, bool styled);
  // The first logic frame whose render queues hold the tile's lines (0:
  // none yet). Cleared, with the first ready pass, whenever the resource
  // leaves state 9.
  int64_t GetLaidOutFrame() const { return laid_out_frame_.load(std::memory_order_acquire); }

 protected:
  int64_t Now() const;

 private:
  friend class CZvCommonGrid;
  // The grid's destructor cuts the link back to it.
  void ClearGrid() { grid_.store(nullptr, std::memory_order_release); }

  Clock clock_;
  std::atomic<CZvCommonGrid*> grid_{nullptr};
  maco::TileSource* source_ = nullptr;
  uint64_t guid_ = kNoGuid;
  uint16_t stencil_number_ = 0;
  int32_t data_type_ = 0;
  std::vector<std::unordered_map<int32_t, vitrel::SmartPtr<maco::StyleRecord>>> copy_style_caches_;
  // Computed lazily, possibly on two threads at once (same value).
  std::atomic<int32_t> key_hash_{0};
  std::atomic<int32_t> data_version_{0};
  std::atomic<bool> three_d_road_{false};
  bool copy_flag_ = false;
  std::atomic<bool> empty_{true};
  std::atomic<bool> pending_{false};
  // Layout notes (the layout pass writes them, hosts read them).
  std::atomic<int64_t> first_ready_layout_frame_{0};
  std::atomic<int64_t> laid_out_frame_{0};
  bool terrain_variant_ = false;
  std::vector<uint8_t> staging_vertices_;
  std::vector<uint8_t> staging_indices_;
  // Guards the state times and their settings: states are set on the logic,
  // pool and render threads.
  mutable std::mutex state_times_lock_;
  std::unordered_map<int32_t, int64_t> state_times_;
  bool timing_enabled_ = false;
  int32_t time_before_local_ms_ = 0;
  int32_t time_before_request_ms_ = 0;
};
