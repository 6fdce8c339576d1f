// Tile load tasks: the background work that turns a batch of grid resources
// that need data into loaded tile data records and, for every record that
// its grid accepts, into an entrusted tile expansion task.
//
//  - TileLoadTask loads the tiles of one data type of one source.
//  - RoadTileLoadTask, the road source's task, loads the road tiles and, in
//    the same run, the traffic tiles of the same keys, and hands each
//    traffic tile the road tile of its key.
//
// The loader's local provider makes one task per batch through the source's
// load-task factory, hands it itself (SetProvider) and every resource
// (AddResource), and entrusts it to task proxy 0. A worker runs it once; the
// task's destructor sends every resource it still holds back to state 0, so
// that no tile is lost when a task goes stale or never runs.
//
// Threads: the constructor, SetProvider and AddResource run on the view's
// logic thread before the hand-over; Run, the loads, the data callbacks and
// SetStateAndCreateTask on one worker. What the worker writes into grids and
// resources is atomic there (common_grid.h, grid_resource.h). The task holds
// the grid of every resource it is handed, taken on the logic thread: the
// worker never turns a resource's bare back link into a grid, which the
// logic thread may be destroying meanwhile.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_data_record.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class TileSource;

// The view's load state as a task copies it when it is made.
struct LoadStateRecord {
  float zoom = 0.0f;
  float camera_a = 0.0f;
  float camera_b = 0.0f;
  int16_t map_mode = 0;
  int16_t map_time = 0;
  int8_t geometry_type = 0;
  int8_t high_flight = 0;
};

// The load state of `framework`'s engine states (zeros without one), with
// the geometry type the source gives.
LoadStateRecord ReadLoadState(const vitrel::Framework* framework, int8_t geometry_type);

// The frame clock of `framework` in milliseconds; the wall clock without
// one.
uint64_t LoadFrameClock(const vitrel::Framework* framework);

// What a source and its load tasks share across threads: the zoom of the
// frame's visible area and the frame clock, which the source publishes each
// frame on the logic thread (the tasks' data-level and staleness checks
// read them on their workers), and what the road tasks post back for the
// logic thread to apply to the engine states (which only the logic thread
// may write): the highest traffic version seen and the use of the forced
// traffic request.
class LoadTaskChannel : public vitrel::RefCounted {
 public:
  LoadTaskChannel() = default;
  ~LoadTaskChannel() override;

  void PublishZoom(float zoom) {
    zoom_.store(zoom, std::memory_order_release);
    has_zoom_.store(true, std::memory_order_release);
  }
  // False until a zoom was published.
  bool GetZoom(float* zoom) const;
  void PublishFrameClock(uint64_t ms) {
    frame_clock_.store(ms, std::memory_order_release);
    has_clock_.store(true, std::memory_order_release);
  }
  // False until a frame clock was published.
  bool GetFrameClock(uint64_t* ms) const;
  // Keeps the highest non-zero version.
  void PostTrafficVersion(uint32_t version);
  // The posted version (0: none) and clears it.
  uint32_t TakeTrafficVersion() { return traffic_version_.exchange(0, std::memory_order_acq_rel); }
  void PostForceTrafficUsed() { force_traffic_used_.store(true, std::memory_order_release); }
  bool TakeForceTrafficUsed() { return force_traffic_used_.exchange(false, std::memory_order_acq_rel); }

 private:
  std::atomic<float> zoom_{0.0f};
  std::atomic<bool> has_zoom_{false};
  std::atomic<uint64_t> frame_clock_{0};
  std::atomic<bool> has_clock_{false};
  std::atomic<uint32_t> traffic_version_{0};
  std::atomic<bool> force_traffic_used_{false};
};

class TileLoadTask : public TileLoadTaskBase {
 public:
  // Category 1, priority 0, `task_type`; named "Load-<type>-<task type>-
  // <data level>"; owner id the data source type. The creation time is the
  // framework's frame clock.
  TileLoadTask(int32_t data_source_type, vitrel::Framework* framework, uint32_t task_type, int8_t geometry_type);
  // Every resource still held goes back to state 0; the provider is told
  // the task ended.
  ~TileLoadTask() override;

  // The proxy's entry: RunTask.
  void Run() override;
  // Loads unless the task is stale or the zoom moved to another data level
  // (then the resources stay held and return to state 0 with the task).
  virtual void RunTask();
  // The provider's hand-over calls: SetDataProvider and AddGridResource.
  void SetProvider(LocalDataProvider* provider) override;
  void AddResource(vitrel::GraphicsResource* resource) override;
  virtual void SetDataProvider(LocalDataProvider* provider);
  // A resource of the task's data type adds its key and flags and joins the
  // list; the first resource of any type gives the task its source.
  virtual void AddGridResource(CZvCommonGridResource* resource);
  // Loads the listed keys through a provider of the data type.
  virtual void LoadTileData();

  // True while the frame clock (the channel's when it has one) is less
  // than 1000 ms past the creation time.
  bool IsValid() const;
  // Applies one loaded record (or none) to its resource and entrusts the
  // expansion of an accepted record. Nothing for a resource the task was not
  // handed (it holds no grid for it).
  void SetStateAndCreateTask(CZvCommonGridData* record, CZvCommonGridResource* resource);

  // The source's channel (optional; set on the logic thread before the
  // hand-over). Without one the data-level check reads the engine state.
  void SetChannel(LoadTaskChannel* channel) { channel_ = channel; }
  // The wall clock in seconds against which the data times of traffic
  // records are aged when they are filed on the engine's clock (unset:
  // TrafficWallSeconds). Set before the task runs.
  void SetWallClock(std::function<int64_t()> clock) { wall_clock_ = std::move(clock); }

  uint32_t GetTaskType() const { return task_type_; }
  int32_t GetDataSourceType() const { return data_source_type_; }
  int32_t GetDataLevel() const { return data_level_; }
  uint64_t GetCreateTime() const { return create_time_; }
  const LoadStateRecord& GetLoadState() const { return load_state_; }
  const std::string& GetKeyName() const { return key_name_; }
  uint64_t GetCacheVersion() const { return cache_version_; }
  TileSource* GetTileSource() const { return source_.Get(); }
  const std::vector<uint64_t>& GetLookupKeys() const { return lookup_keys_; }
  const std::vector<uint64_t>& GetRequestKeys() const { return request_keys_; }
  const std::vector<bool>& GetRequestFlags() const { return request_flags_; }
  const std::vector<uint32_t>& GetLevelFlags() const { return level_flags_; }
  size_t GetResourceCount() const { return resources_.size(); }

 protected:
  // Asks the local provider of the task's data type for the lookup keys
  // and hands each key's record to `answer` exactly once: a key the data
  // service never reported is answered with null (no data), so that its
  // resource does not stay queued for good.
  void LoadKeysAnsweringEach(LocalDataParameter& parameter,
                             const std::function<void(int32_t, CZvCommonGridData*)>& answer);
  // The key as the lists hold it (x, y, level).
  static uint64_t ListKey(const CZvCommonGridResource* resource);
  // 1 when the copied high-flight flag is set and the key lies on the
  // task's data level.
  uint32_t LevelFlagOf(uint64_t key) const;
  // Whether the resource replaces its grid's current one.
  static bool IsRefresh(const CZvCommonGridResource* resource);
  // Whether its grid wants the resource's tile asked for online
  // (CZvCommonGrid::AsksOnline).
  static bool AsksOnline(const CZvCommonGridResource* resource);
  // The first resource of `list` with `key`; null when none.
  static CZvCommonGridResource* FindResource(const std::vector<vitrel::SmartPtr<CZvCommonGridResource>>& list,
                                             uint64_t key);
  // Raises the source attributes' version of `data_type` to the data
  // service's global version and answers that version.
  uint32_t RaiseGlobalVersion(int32_t data_type);
  // The load parameter of the copied state for `data_type`.
  LocalDataParameter MakeParameter(int32_t data_type) const;
  // Sends the resources of `list` back to state 0 and empties it.
  static void ReturnToNeedsData(std::vector<vitrel::SmartPtr<CZvCommonGridResource>>* list);
  void KeepSource(CZvCommonGridResource* resource);
  // Logic thread (the hand-over): takes a reference to the resource's grid,
  // kept until the task is done with its resources.
  void HoldGrid(CZvCommonGridResource* resource);
  // The grid held for `resource`; null when none.
  CZvCommonGrid* HeldGrid(const CZvCommonGridResource* resource) const;
  // The frame clock as the worker may read it: the channel's, else the
  // framework's.
  uint64_t NowMs() const;
  // The wall clock in seconds (the set clock, else TrafficWallSeconds).
  int64_t WallSeconds() const;
  vitrel::Framework* Framework() const { return GetFramework(); }

  uint32_t task_type_;
  std::string key_name_;
  uint64_t create_time_ = 0;
  LoadStateRecord load_state_;
  int32_t data_source_type_;
  int32_t data_level_ = 0;
  vitrel::SmartPtr<TileSource> source_;
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> resources_;
  std::vector<uint64_t> lookup_keys_;
  std::vector<uint64_t> request_keys_;
  std::vector<bool> request_flags_;
  std::vector<uint32_t> level_flags_;
  uint64_t cache_version_ = 0;
  // Resources that replace their grid's current one (noted on the logic
  // thread when they are added).
  std::unordered_set<const CZvCommonGridResource*> replacements_;
  // The grids of the handed resources (HoldGrid).
  std::unordered_map<const CZvCommonGridResource*, vitrel::SmartPtr<CZvCommonGrid>> grids_;
  // Taken on the logic thread at construction.
  std::string language_;
  vitrel::SmartPtr<LoadTaskChannel> channel_;
  std::function<int64_t()> wall_clock_;

 private:
  // The data callback of LoadTileData.
  void OnTileData(int32_t index, CZvCommonGridData* record);
};

class RoadTileLoadTask : public TileLoadTask {
 public:
  // A TileLoadTask of task type 4.
  RoadTileLoadTask(int32_t data_source_type, vitrel::Framework* framework, int8_t geometry_type);
  // The traffic resources go back to state 0 first, then the road ones.
  ~RoadTileLoadTask() override;

  // Road resources join the road list; others (traffic) join the traffic
  // lists, and their key is merged into the road keys so that every
  // traffic tile also loads the road tile of its key.
  void AddGridResource(CZvCommonGridResource* resource) override;
  // Road keys, then traffic keys (with the road records of the same run).
  void LoadTileData() override;

  const std::vector<uint64_t>& GetTrafficLookupKeys() const { return traffic_lookup_keys_; }
  const std::vector<bool>& GetTrafficRequestFlags() const { return traffic_request_flags_; }
  const std::vector<uint32_t>& GetTrafficLevelFlags() const { return traffic_level_flags_; }
  size_t GetTrafficResourceCount() const { return traffic_resources_.size(); }

 private:
  void OnRoadData(int32_t index, CZvCommonGridData* record);
  void OnTrafficData(int32_t index, CZvCommonGridData* record);

  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> traffic_resources_;
  std::vector<uint64_t> traffic_lookup_keys_;
  std::vector<uint64_t> traffic_request_keys_;
  std::vector<bool> traffic_request_flags_;
  std::vector<uint32_t> traffic_level_flags_;
  // Engine states 52 and 210 as the task was made (logic thread).
  uint32_t traffic_version_mark_ = 0;
  bool force_traffic_ = false;
  // Touched by the task's worker only.
  std::unordered_map<uint64_t, vitrel::SmartPtr<CZvCommonGridData>> road_data_;
};

}  // namespace maco
