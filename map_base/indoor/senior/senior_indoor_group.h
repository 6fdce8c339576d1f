// The tile group of detailed indoor (and indoor parking) data and its load
// task. Each index leaf in view becomes a `maco::SeniorIndoorGroup`, a
// common grid whose resource (a SeniorIndoorGridResource) holds the
// buildings of the tile; `maco::SeniorIndoorDataAsyncTask` loads the
// tiles of a batch of such resources on a worker and parses each with the
// source's parser.
//
// Threads: the group's operations run on the view's logic thread; the
// task's RunTask, its per-record step and ParseData on one worker, writing
// only the group's cache and batch versions (atomics), the resource's state
// and data, and the source attributes' stored version (under its lock).
// The refresh and variant flags are written on the logic thread and read
// by the worker, so they are atomics too.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/load/tile_load_task.h"
#include "render/math/math.h"

namespace maco {

class SeniorIndoorGridResource;
class TileSource;

class SeniorIndoorGroup : public CZvCommonGrid {
 public:
  // The view test the buildings' visibility is refreshed with (boolean
  // engine parameter 172).
  using ViewTest = std::function<bool(const vitrel::AABBox3d& bounds)>;

  explicit SeniorIndoorGroup(TileSource* source);
  ~SeniorIndoorGroup() override;

  // Expired when the current resource was built for another variant
  // flag, when the global batch version of the data type moved past the
  // one the group holds (neither 0), or when a refresh list now exists and
  // the tile's refresh buildings were parsed without one.
  bool IsDataExpired() override;
  // The frame step: a resource waiting for the data cache (state 4) is
  // asked for again once the cache moved more than the retry interval past
  // the group's cache version; then the base step; then, for a ready
  // resource with boolean engine parameter 172 set, every building's
  // visibility.
  void Update(vitrel::VisitorParameter* param) override;
  // The style step: nothing while the resource is pending; a resource not yet
  // ready succeeds only without data (state 10); otherwise the style is
  // applied when a change flag is set or the integer zoom moved since the
  // last time (float engine parameter 57).
  bool UpdateStyleData(MapStyleParameter& style) override;
  // Marks the group style changed and passes the style to every building
  // of the current resource (their main POIs).
  void ApplyStyle(MapStyleParameter& style) override;
  bool IsStyleMarked() const { return style_marked_; }
  void ClearStyleMark() { style_marked_ = false; }

  void SetRefreshFlag(bool flag) { refresh_flag_.store(flag, std::memory_order_release); }
  bool RefreshFlag() const { return refresh_flag_.load(std::memory_order_acquire); }
  void SetVariantFlag(bool flag) { variant_flag_.store(flag, std::memory_order_release); }
  bool VariantFlag() const { return variant_flag_.load(std::memory_order_acquire); }
  int32_t BatchVersion() const { return batch_version_.load(std::memory_order_acquire); }
  void SetBatchVersion(int32_t version) { batch_version_.store(version, std::memory_order_release); }
  // The loader cache's version and the visibility switch, as the frame
  // step reads them (set by the plugin that owns the group).
  void SetCacheVersionQuery(std::function<uint64_t()> query) { cache_version_query_ = std::move(query); }
  // Whether the loader's data cache holds a record for a key: a waiting
  // resource is asked for again at once when it does.
  void SetCacheHoldsQuery(std::function<bool(uint64_t key)> query) { cache_holds_query_ = std::move(query); }
  void SetVisibility(bool update, ViewTest test) {
    update_visibility_ = update;
    view_test_ = std::move(test);
  }
  // The current resource as the indoor grid resource (null when none).
  SeniorIndoorGridResource* IndoorResource() const;

  vitrel::AABBox3d bounds;
  int32_t last_zoom = -1;

 protected:
  // A SeniorIndoorGridResource built for the current variant flag.
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;

 private:
  std::atomic<bool> refresh_flag_{false};
  std::atomic<bool> variant_flag_{false};
  std::atomic<int32_t> batch_version_{0};
  std::function<uint64_t()> cache_version_query_;
  std::function<bool(uint64_t key)> cache_holds_query_;
  bool style_marked_ = false;
  bool update_visibility_ = false;
  ViewTest view_test_;
};

class SeniorIndoorDataAsyncTask : public TileLoadTaskBase {
 public:
  // Named "indexed_task-<data type>"; task type 16.
  SeniorIndoorDataAsyncTask(int32_t data_type, vitrel::Framework* framework);
  // Resources still listed go back to state 0.
  ~SeniorIndoorDataAsyncTask() override;

  void Run() override { RunTask(); }
  // Raises the stored batch version, loads every listed key through a
  // local provider of the data type and hands each record to its resource;
  // a key never answered goes to state 4.
  virtual void RunTask();
  void SetProvider(LocalDataProvider* provider) override { TileLoadTaskBase::SetProvider(provider); }
  // State 1, listed with its key and the inverse of its replacement flag;
  // the first resource's source becomes the task's.
  void AddResource(vitrel::GraphicsResource* resource) override;
  // Parses the record into the resource: state 10 for an empty record, 0
  // without a parser, 7 when parsed (5 for data type 26), 12 when not.
  void ParseData(vitrel::Framework* framework, CZvCommonGridResource* resource, CZvCommonGridData* record);
  // One loaded record (or none) for the index-th listed resource.
  void OnRecord(int32_t index, CZvCommonGridData* record);

  const std::string& GetName() const { return name_; }
  const std::vector<uint64_t>& GetKeys() const { return keys_; }
  const std::vector<bool>& GetFirstLoad() const { return first_load_; }
  TileSource* GetSource() const { return source_.Get(); }
  uint64_t CacheVersionAtStart() const { return cache_version_at_start_; }

 private:
  std::string name_;
  LoadStateRecord load_state_;
  vitrel::SmartPtr<TileSource> source_;
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> resources_;
  // The groups of the resources, held from the hand-over on the logic
  // thread (the worker never turns a resource's back link into a grid).
  std::vector<vitrel::SmartPtr<CZvCommonGrid>> groups_;
  std::vector<uint64_t> keys_;
  std::vector<bool> first_load_;
  uint64_t cache_version_at_start_ = 0;
};

}  // namespace maco
