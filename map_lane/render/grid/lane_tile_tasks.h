// The two background tasks of a lane tile: the load task fetches the lane
// grid data records of a group of grid resources through the lane local
// data provider and hands every resource that got one to an expand task;
// the expand task runs the grid's parser over the record and the resource.
// A resource moves 0 -> 5 (loaded) -> 6 (expanding) -> 7 (expanded), to 10
// when the tile has no data, and back to 0 whenever a task gives up on it,
// so that its grid asks for it again.
//
// Threads: made and filled on the logic thread, run once on a worker of
// the view's task proxy 0. The owner id is looked up in the attached lane
// scenes (LaneAttachedScenes) before any work.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/local_data_provider.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_data/provider/lnds_tile_types.h"
#include "map_lane/data/lane_tile_data.h"
#include "map_lane/data/lane_tile_data_loader.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace lane {

// Task identities.
inline constexpr uint32_t kLaneLoadTaskCategory = 1;
inline constexpr uint32_t kLaneExpandTaskCategory = 4;
inline constexpr int32_t kLaneTaskPriority = 64;
inline constexpr int32_t kLaneLoadTaskKind = 602;
inline constexpr int32_t kLaneExpandTaskKind = 601;
// A load task older than this loads nothing.
inline constexpr int64_t kLaneLoadTaskLifetimeMs = 1000;
// The render request reason of an expanded tile.
inline constexpr int32_t kLaneExpandRenderReason = 3000;
// Resource states of the lane tile road.
inline constexpr int32_t kLaneResourceRequest = 0;
inline constexpr int32_t kLaneResourceLoaded = 5;
inline constexpr int32_t kLaneResourceExpanding = 6;
inline constexpr int32_t kLaneResourceExpanded = 7;
inline constexpr int32_t kLaneResourceNoFile = 10;

// Whether the lane code accepts a data type (12, 13, 14, 15, 56).
bool IsLaneDataType(int32_t dataType);

// How long a tile-state entry of the provider is kept.
inline constexpr int64_t kLaneTileStateLifetimeMicros = 7500000;

// The lane tile id of a grid key: mortonTileId of its column, row and
// level.
uint32_t LaneTileIdOfKey(uint64_t key);

// The record of one lane tile: its data is the 4-byte lane tile id
// (little-endian); it keeps the tile's data handle. An empty record (the
// server has no such tile, or there is no lane store to ask yet) is marked
// as having no data.
class CZvLaneRenderGridData : public CZvCommonGridData {
 public:
  CZvLaneRenderGridData(int32_t dataType, uint32_t tileId, const LaneTileData& tile, bool empty);
  ~CZvLaneRenderGridData() override;
  uint32_t GetTileId() const { return m_tileId; }
  const LaneTileData& GetTile() const { return m_tile; }
  // An empty record made while there was no lane store: its resource waits
  // for one (store generation `generation`) instead of asking every frame.
  void MarkAwaitsStore(uint32_t generation) {
    m_awaitsStore = true;
    m_storeGeneration = generation;
  }
  bool AwaitsStore() const { return m_awaitsStore; }
  uint32_t GetStoreGeneration() const { return m_storeGeneration; }

 private:
  uint32_t m_tileId;
  LaneTileData m_tile;
  bool m_awaitsStore = false;
  uint32_t m_storeGeneration = 0;
};

// Turns grid keys into lane grid data records, one record per lane tile,
// through a lane tile data loader over the lane data service.
class CZvLaneRenderLocalDataProvider : public maco::LocalDataProvider {
 public:
  using Records = std::map<int64_t, vitrel::SmartPtr<CZvCommonGridData>>;
  struct TileState {
    int64_t micros = 0;
    uint8_t loaded = 0;
    uint8_t failed = 0;
  };

  CZvLaneRenderLocalDataProvider(int32_t dataType, vitrel::Framework* framework);
  ~CZvLaneRenderLocalDataProvider() override;

  // Fills `out` with one record per lane tile of `keys`, inserted under
  // every key of that tile: cached and stored tiles first, then one request
  // per missing tile; a tile the server lacks (status 4 or 6) gets an empty
  // record. With no lane store to ask (the service answers no manager) the
  // missing tiles get empty records that await the store. False without a
  // lane data service: the data service of the framework's lane service
  // (lane_framework_service.h), held for the whole load. `flag` is not
  // used.
  virtual bool loadTileData(const std::set<int64_t>& keys, Records* out, bool flag);
  // Forgets the tile states older than their lifetime at `nowMicros`, and
  // the waiting resources nobody else holds any more.
  virtual void Expire(int64_t nowMicros);

  // A resource whose record awaits the store (state 10) rests until the
  // store appears. Made before a store appeared that the record did not
  // see (an older generation), it goes back to state 0 at once.
  void ParkUntilStore(CZvCommonGridResource* resource, uint32_t generation);
  // The lane store is there now: every waiting resource still in state 10
  // goes back to state 0 and a frame is asked for, so that its grid asks
  // again. Any thread.
  void LaneStoreAppeared();
  uint32_t GetStoreGeneration() const { return m_storeGeneration.load(std::memory_order_acquire); }
  size_t ParkedCount();
  // The state the provider keeps of a tile it asked for (none: false).
  bool GetTileState(uint32_t tileId, TileState* state);
  void SetMicrosClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

 private:
  // `awaitGeneration` (not null): the record awaits the store of that
  // generation.
  void BuildRecord(uint32_t tileId, bool empty, const LaneTileData& tile,
                   const std::map<uint32_t, std::vector<int64_t>>& groups, Records* out,
                   const uint32_t* awaitGeneration = nullptr) const;
  void NoteTile(uint32_t tileId, int64_t now, bool failed);

  std::function<int64_t()> m_clock;
  qtk::Mutex m_statesLock;
  std::unordered_map<uint32_t, TileState> m_tileStates;
  qtk::Mutex m_otherStatesLock;
  std::unordered_map<uint32_t, TileState> m_otherTileStates;
  qtk::Mutex m_parkedLock;
  std::atomic<uint32_t> m_storeGeneration{0};
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> m_parked;
};

class CZvLoadLaneRenderTileTask : public maco::TileLoadTaskBase {
 public:
  // The wall clock in milliseconds.
  using MillisClock = std::function<int64_t()>;

  // The creation time and the data level are taken now (with `clock`, the
  // wall clock by default).
  CZvLoadLaneRenderTileTask(vitrel::Framework* framework, int32_t dataType, uint32_t ownerId,
                            MillisClock clock = nullptr);
  // Gives every resource still held back to the request path.
  ~CZvLoadLaneRenderTileTask() override;

  void Run() override;
  // A resource to load (null is ignored), with a reference.
  void AddItem(vitrel::GraphicsResource* resource);
  // The map core's hand-over: its resources go to the lane list (AddItem);
  // a lane local data provider becomes the task's provider as well.
  void AddResource(vitrel::GraphicsResource* resource) override { AddItem(resource); }
  void SetProvider(maco::LocalDataProvider* provider) override;
  void SetDataProvider(CZvLaneRenderLocalDataProvider* provider) { m_provider = provider; }
  // A lane data type and younger than kLaneLoadTaskLifetimeMs.
  bool IsValid() const;
  // Loaded (state 5) and handed to an expand task on task proxy 0; with no
  // record, a refused record or no proxy the resource goes back to 0, with
  // an empty record to 10.
  void SetStateAndCreateTask(CZvCommonGridData* record, CZvCommonGridResource* resource);

  int32_t GetDataLevel() const { return m_dataLevel; }
  size_t ItemCount() const;

 private:
  // Every held resource back to state 0, and the list emptied.
  void GiveBackAll();
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> TakeItems();

  uint32_t m_ownerId;
  MillisClock m_clock;
  int64_t m_createTime;
  int32_t m_dataLevel;
  vitrel::SmartPtr<CZvLaneRenderLocalDataProvider> m_provider;
  mutable qtk::Mutex m_itemsLock;
  std::vector<vitrel::SmartPtr<CZvCommonGridResource>> m_lrGroup;
};

class CZvExpandLRTileTask : public maco::TileLoadTaskBase {
 public:
  CZvExpandLRTileTask(vitrel::Framework* framework, int32_t dataType, uint32_t ownerId);
  // A task that still holds its resource (it never ran, or gave up) gives
  // the tile back to the request path (state 0).
  ~CZvExpandLRTileTask() override;

  void Run() override;
  // Takes a resource in state 5 (others are ignored): state 6, named after
  // its key. False when it was not taken.
  bool AttachResource(CZvCommonGridResource* resource);
  void AttachGridData(CZvCommonGridData* record) { m_record = record; }
  CZvCommonGridResource* GetResource() const { return m_resource.Get(); }

 private:
  uint32_t m_ownerId;
  vitrel::SmartPtr<CZvCommonGridData> m_record;
  vitrel::SmartPtr<CZvCommonGridResource> m_resource;
};

}  // namespace lane
