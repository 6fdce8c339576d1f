// The common grid: one per wrapped grid key of a base-map source, created by
// the source when the key becomes visible, kept alive by the culling and
// updated once per frame on the logic thread. It keeps the current grid
// resource and, while the tile is refreshed, a pending one that replaces the
// current one once finished, so that a tile never disappears while new data
// for it is fetched.
//
// The grid's display keys are its GridDisplayKeys (grid_display_keys.h);
// the values a filled grid and the grid it was filled from exchange are its
// GridFillValues (below).
//
// Also here: the style parameter that the style pass hands to grids, and the
// grid predicates (CommonFunc) that scenes pass to their grid containers.
//
// Threads: everything runs on the logic thread except the published display
// keys, which the layout reads on other threads, and the fields of the last
// loaded tile record, which load tasks write.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_display_keys.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Camera;
class Framework;
class VisitorParameter;
}  // namespace vitrel

class CZvCommonGridData;
class DataAccessMgr;

namespace maco {

class LayoutTask;
class LayoutItem;

class RuleBatch;
struct LayoutStyleRecord;

// What the style pass hands to a grid, what the grid passes on to its style
// application and what the layout rules of its batches read and fill.
struct MapStyleParameter {
  vitrel::Framework* framework = nullptr;
  vitrel::Camera* camera = nullptr;
  int32_t data_type = 0;
  int32_t style_level = -1;
  bool copy_flag = false;
  uint64_t key = 0;
  // The style or the style-relevant state changed since the last pass.
  bool style_changed = false;
  bool state_changed = false;
  // The style belongs to the grid's own data level.
  bool supported_level = true;

  // The layout rules' part: the batch being styled, the chosen record and
  // its table (out, counted),
  // the level and style mode, the camera flag and the keep-previous flag of
  // the width update, and the batch's three attribute words (out).
  RuleBatch* batch = nullptr;
  const LayoutStyleRecord* record = nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> table;
  int32_t level = 0;
  int32_t style_mode = 0;
  uint8_t camera_flag = 0;
  uint8_t keep_previous = 0;
  uint32_t attributes[3] = {0, 0, 0};
  // Camera values for the style error line.
  double center_x = 0.0;
  double center_y = 0.0;
  float zoom = 0.0f;
};

// Values that a filled grid and the grid it was filled from exchange (the
// fill cull pairs them): a value both carry once either has one, and each
// grid's own value with a slot for its partner's.
struct GridFillValues {
  int32_t shared = 0;
  int32_t own = 0;
  int32_t partner = 0;
};

}  // namespace maco

class CZvCommonGrid : public maco::GridBase {
 public:
  // Data time that makes time-based expiry of the data trigger at once.
  static constexpr int32_t kStaleDataTime = 1;

  // `source` created the grid and outlives it; the data type is the
  // source's until SetDataType.
  explicit CZvCommonGrid(maco::TileSource* source);
  // Cuts the resources' link back to the grid and drops the link to another
  // grid (lowering its use count).
  ~CZvCommonGrid() override;

  // Stores the key and its tile bounds in world units.
  void SetGuid(uint64_t key) override;
  // Creates the current resource when there is none; true when it is
  // complete. Unlike the base it does not stamp the grid (Update does).
  bool Touch() override;
  // False while other grids link to this one. Otherwise the base rule, and
  // the pending resource (if any) is held by the grid alone. A grid that
  // expires drops its own link.
  bool IsExpired(int64_t now_ms, float factor) override;
  // The frame step: stamps the grid, notes display-key changes, publishes
  // the display keys, drives the current resource, starts a refresh when
  // the data is stale or a refresh was asked for, drives the pending
  // resource, and swaps it in once it is finished and nobody else holds the
  // current one. High flight holds or skips the work (see the .cpp).
  void Update(vitrel::VisitorParameter* param) override;
  // Every resource of a common grid is a common grid resource: the one
  // CreateGridResource makes.
  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() final;

  // The grid key (same as GetGuid).
  virtual uint64_t GetKey() const { return GetGuid(); }
  // Sets the data time so that time-based expiry of the data triggers at once.
  virtual void MarkDataStale() { SetDataTime(kStaleDataTime); }
  // After an update that swapped resources, forces the next style application.
  virtual void AfterUpdate(vitrel::Framework* framework);
  // Whether the data must be refreshed (consulted while the engine allows
  // refreshing expired data). The base's data never expires.
  virtual bool IsDataExpired() { return false; }
  // Whether a load of `resource` asks the data service for its tile online
  // even when the stores hold it: the pending resource of a refresh, whose
  // stored copy is the expired one. Load tasks ask on the logic thread.
  virtual bool AsksOnline(const CZvCommonGridResource* resource) const { return resource == pending_.Get(); }
  // The data check of a loaded record (`replacement`: the resource is the
  // one that replaces the current resource). Rejects, and sets the resource
  // to state 4 (wait in the data cache), a missing record, a record of
  // status 6 for a replacement resource, or a record that carries the
  // unchanged mark; accepts otherwise. Load tasks call it on a pool thread.
  virtual bool AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement);
  // Decides at which style level the tile is styled and applies the style
  // when needed. False while the tile is neither finished nor empty of data.
  virtual bool UpdateStyleData(maco::MapStyleParameter& style);
  // Applies the style to the resource; subclasses do it.
  virtual void ApplyStyle(maco::MapStyleParameter& style) { (void)style; }
  // Lays the complete current resource out once per display key.
  virtual void LayoutCopies(vitrel::Framework* framework, maco::LayoutItem* item);
  // True when the display keys changed or the grid is drawn more than once.
  virtual bool NeedsCopyLayout() const;

  // Links the grid this one was filled from: the old link's use count drops
  // and its reference goes, the new grid gains both. Refused (false) when
  // the link would close a cycle (the grids would keep each other forever).
  bool SetLinkedGrid(CZvCommonGrid* other);
  CZvCommonGrid* GetLinkedGrid() const { return linked_grid_.Get(); }
  int32_t GetUseCount() const { return use_count_; }
  // The style level at which the grid is drawn.
  int32_t GetStyleLevel() const;
  void SetCompanion(vitrel::RefCounted* companion) { companion_ = companion; }
  vitrel::RefCounted* GetCompanion() const { return companion_.Get(); }
  // What the fill cull exchanges with the grid this one was filled from.
  maco::GridFillValues& FillValues() { return fill_values_; }
  const maco::GridFillValues& FillValues() const { return fill_values_; }
  // Stores the object of the last style preparation; true when it differs
  // from the previous one or the last update swapped resources.
  bool SetLayoutObject(const void* object);
  // min <= truncated level value <= max.
  bool IsLevelInRange(int32_t min_level, int32_t max_level) const;

  // The unwrapped keys (world copies) at which the grid is drawn.
  maco::GridDisplayKeys& DisplayKeys() { return display_keys_; }
  const maco::GridDisplayKeys& DisplayKeys() const { return display_keys_; }

  // Current and pending resources (no reference taken; logic thread).
  CZvCommonGridResource* GetCurrentResource() const;
  CZvCommonGridResource* GetPendingResource() const { return pending_.Get(); }

  const maco::GridRect& GetBounds() const { return bounds_; }
  int32_t GetDataType() const { return data_type_; }
  void SetDataType(int32_t data_type) { data_type_ = data_type; }
  // The fields below GetDataVersion up to SetVersionExempt are written by
  // load tasks on a pool thread and read on the logic thread: atomics.
  int32_t GetDataVersion() const { return extra_.load(std::memory_order_acquire); }
  void SetDataVersion(int32_t version) { extra_.store(version, std::memory_order_release); }
  float GetLevelValue() const { return level_value_; }
  void SetLevelValue(float value) { level_value_ = value; }
  int32_t GetAttributeA() const { return attribute_a_.load(std::memory_order_acquire); }
  void SetAttributeA(int32_t value) { attribute_a_.store(value, std::memory_order_release); }
  int32_t GetAppliedStyleLevel() const { return applied_style_level_; }
  void SetAppliedStyleLevel(int32_t level) { applied_style_level_ = level; }
  bool IsStyleInSupportedLevel() const { return style_in_supported_level_; }
  int32_t GetDataTime() const { return data_time_s_.load(std::memory_order_acquire); }
  void SetDataTime(int32_t seconds) { data_time_s_.store(seconds, std::memory_order_release); }
  int32_t GetContentHash() const { return content_hash_.load(std::memory_order_acquire); }
  void SetContentHash(int32_t hash) { content_hash_.store(hash, std::memory_order_release); }
  // The load task writes it on a pool thread.
  uint64_t GetCacheVersion() const { return cache_version_.load(std::memory_order_acquire); }
  void SetCacheVersion(uint64_t version) { cache_version_.store(version, std::memory_order_release); }
  bool IsRefreshRequested() const { return refresh_requested_; }
  void RequestRefresh() { refresh_requested_ = true; }
  bool IsVersionExempt() const { return version_exempt_.load(std::memory_order_acquire); }
  void SetVersionExempt(bool exempt) { version_exempt_.store(exempt, std::memory_order_release); }
  bool Swapped() const { return swapped_; }

 protected:
  // Concrete grids make their resource here (bound to the grid); the base
  // has none.
  virtual vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() { return nullptr; }
  // Skips grids at the data level of the parameter's visible area (its
  // integer zoom) in full high flight; otherwise the base step (request in states 0 and 3, commit in state 7).
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;
  // The framework of the grid's source (null without one).
  vitrel::Framework* GridFramework() const;

 private:
  // Resets a consumed resource (state 2) to 0 unless high flight holds it;
  // false when the update must stop here.
  bool ResetConsumed(CZvCommonGridResource* resource, float high_flight);
  // The high-flight value of the grid's framework.
  float HighFlight() const;

  float level_value_ = 0.0f;
  vitrel::SmartPtr<CZvCommonGrid> linked_grid_;
  vitrel::SmartPtr<vitrel::RefCounted> companion_;
  vitrel::SmartPtr<CZvCommonGridResource> pending_;
  maco::GridDisplayKeys display_keys_;
  maco::GridRect bounds_ = {0, 0, 0, 0};
  std::atomic<int32_t> attribute_a_{0};
  int32_t applied_style_level_ = 0;
  std::atomic<int32_t> data_time_s_{0};
  std::atomic<int32_t> content_hash_{0};
  maco::GridFillValues fill_values_;
  int32_t data_type_;
  int32_t use_count_ = 0;
  std::atomic<uint64_t> cache_version_{0};
  const void* layout_object_ = nullptr;
  bool refresh_requested_ = false;
  bool style_in_supported_level_ = true;
  std::atomic<bool> version_exempt_{false};
  bool swapped_ = false;
};

// Grid predicates and actions that scenes hand to their grid containers.
namespace CommonFunc {

// Inclusive style-level range.
struct StyleLevelRange {
  int16_t min_level;
  int16_t max_level;
};

// Local-store test arguments.
struct LocalDataQuery {
  DataAccessMgr* data_access = nullptr;
  int32_t data_type = 0;
};

// After a data update of `key` (style level cleared): true for a grid of
// that key whose tile is under way or empty (current resource in a state
// above 1 and not 9); complete tiles stay.
bool IsEqualNoStyleKey(CZvCommonGrid* grid, uint64_t key);
// min <= style level of the grid key <= max.
bool IsStyleLevelInRange(CZvCommonGrid* grid, StyleLevelRange range);
// The grid has a current resource in a state above `state`.
bool IsStateAbove(CZvCommonGrid* grid, int32_t state);
// The grid's UpdateStyleData.
bool ApplyStyleData(CZvCommonGrid* grid, maco::MapStyleParameter& style);
// The local store holds the grid's tile (column, row, level) of the data type.
bool HasLocalData(CZvCommonGrid* grid, const LocalDataQuery& query);
// The grid's MarkDataStale; `flag` is not used (callers pass it clear).
bool MarkGridStale(CZvCommonGrid* grid, bool flag);

}  // namespace CommonFunc

namespace maco {

// Runs each task of `tasks` up to the first null entry: UpdateLayout, then
// the flag byte is cleared, then UpdateIdle while the task is not busy.
void UpdateLayoutTasks(const std::vector<LayoutTask*>& tasks, vitrel::Framework* framework);

}  // namespace maco
