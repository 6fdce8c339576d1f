// A tiled smart-map layer (open layer) of a scene: turns the visible area
// into grid keys of the layer, keeps one smart grid per visible tile, swaps
// a refreshed tile in without a gap once its replacement is built, loads
// tiles from the layer's cache store and the map service (the stream goes
// through the layer's receiver into the store), and answers the scene's
// queries from its ready grids.
//
// Use: construct with the coordinate type, Initialize(scene),
// SetServices, SetConfig, set dbCacheName, refresh(appendParam, false).
// Each frame: PrepareFrame, then Update (or CullArea with a visible area),
// then the framework runs the loader (LoadRequests) and its tasks.
//
// Threads: everything on the view's logic thread, except the load and
// expansion tasks (the pool's workers) and the stream answers (the data
// service's threads), which reach the source only through its locked
// arrival list and its reference count.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/visible_area.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tile/smart_tile_receiver.h"
#include "smartmap/tile/smart_tile_source_core.h"
#include "smartmap/tile/tile_source_config.h"

namespace orvo_app {
class IAppStorage;
}

namespace smartmap {

class CZvSmartDataProvider;

// Most tiles one culling places (a view never needs more).
inline constexpr size_t kMaxCulledKeys = 1024;
// The frequency key of a tile: the grid key's low 48 bits under a tag.
inline constexpr uint64_t kFrequencyTileKeyMask = (uint64_t{1} << 48) - 1;
inline constexpr uint64_t kFrequencyTileKeyTag = uint64_t{0x4DEF} << 48;

class CZvSmartTileSource;

// The data keys of the source's placemarks whose zoom window holds `zoom`:
// points by their tile's frequency key, lines in `others`.
void CollectTileFrequencyKeys(CZvSmartTileSource& source, float zoom,
                              std::map<uint64_t, std::vector<uint64_t>>& perTile, std::vector<uint64_t>& others);
// The request of the layer's stream: type, POST, normal priority.
inline constexpr uint16_t kSmartTileRequestType = 29;
inline constexpr uint8_t kSmartTileRequestPost = 1;
inline constexpr uint32_t kSmartTileRequestPriority = 300;
// Load-cost states: the POI resources of the visible tiles were asked
// for, and they are ready.
inline constexpr int32_t kBoolStatePoiResourceWanted = 325;
inline constexpr int32_t kBoolStatePoiResourceReady = 326;
// The preload chain covers zooms 0..15.
inline constexpr int32_t kPreloadChainEntries = 16;

// What the view gives a layer.
struct SmartTileServices {
  // The view's cache-store accessor (null: no tile is kept or read).
  orvo_app::IAppStorage* store = nullptr;
  // The map service (null: tiles come from the store only).
  SmartLoaderHost* host = nullptr;
  std::string deviceGrade;
  // Fills the view's part of a request: language, pitch, angle, mode,
  // time, state, GPS position and zoom (logic thread).
  std::function<void(TileRequestValues&)> viewValues;
  // The owning scene's style version text.
  std::function<std::string()> styleVersion;
  // Callable on any thread: a render request with a reason, and an
  // immediate label refresh posted to the view.
  std::function<void(int32_t)> renderRequest;
  std::function<void()> labelRefresh;
  // The view's frame stamp (milliseconds; the wall clock without one).
  std::function<int64_t()> frameTime;
  // The view's scene component manager (null: the layer's items get no
  // components); it outlives the layer.
  DynamicSceneApi* components = nullptr;
};

class CZvSmartTileSource : public SmartTileSourceCore, public SmartResponseListener {
 public:
  explicit CZvSmartTileSource(int32_t coordinateType);
  ~CZvSmartTileSource() override;

  bool Initialize(vitrel::Scene* scene) override;
  // Before SetConfig. Registers the source for the stream answers.
  void SetServices(SmartTileServices services);
  void SetConfig(const TileSourceConfig& config);
  // The frame's culling over the parameter's visible area; false when off
  // or out of the zoom window.
  bool Update(vitrel::VisitorParameter* param) override;
  // The same over `area` (a standalone view); grids are driven by the
  // parameter when one is given, else their requests go straight to the
  // loader.
  bool CullArea(const maco::VisibleArea& area, vitrel::VisitorParameter* param = nullptr);
  // Releases the retired grids' content; true.
  bool PrepareFrame(vitrel::VisitorParameter* param);
  // Runs the loader's queues (the framework's task runner does it each
  // frame in a view).
  void LoadRequests();
  // The visible grids' readiness; false when not every one is ready.
  bool CullingVisibleTiles();

  void refresh(const std::string& appendParam, bool clearCache);
  void clearDBCache();
  void SetZoomRangeAndAlpha(int32_t minZoom, int32_t maxZoom, float alpha);
  bool IsZoomInWindow(float zoom) const;
  void HideVisibleGrids();
  void ClearGrids(bool unload);
  // Deletes the source's own waiting load tasks (its expansion tasks, which
  // hold it, then do nothing), leaves the stream answers, drops its grids
  // and takes no new work; other layers' tasks go on.
  void Stop();

  vitrel::SmartPtr<maco::GridBase> CreateGrid(uint32_t dataType) override;
  vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t dataType) override;
  vitrel::SmartPtr<CZvSmartHttpReceiver> CreateReceiver() const { return MakeReceiver(LoadSnapshot()); }
  // A receiver into the snapshot's store (null for an unsupported layer).
  static vitrel::SmartPtr<CZvSmartHttpReceiver> MakeReceiver(const SmartLoadSnapshot& load);
  // The snapshot of the layer as it is now (logic thread).
  SmartLoadSnapshot LoadSnapshot() const;
  zrc::AsyncTask* CreateLoadTask(uint32_t dataType) override;
  zrc::AsyncTask* CreateExpandTask(uint32_t dataType) override;

  // Queries over the ready grids (enabled and in the zoom window).
  void CollectRenderItems(const std::set<std::string>& features, std::vector<veld::MapDataPtr>& out, int32_t lowestZoom,
                          int32_t highestZoom);
  // Visits the ready grids while the source is enabled and `zoom` is in
  // its window (the component and frequency-key queries).
  void ForReadyGridsAt(float zoom, const std::function<void(SmartGrid*)>& visit);
  // The item of the first visible grid with content whose published
  // components (this frame's) are hit at (x, y); null while disabled.
  veld::MapDataPtr Pick(int32_t pickId, float x, float y);
  std::shared_ptr<veld::MapComponent> FindComponent(const std::string& placemarkId, int32_t* itemId = nullptr);
  void HideAllGrids();
  void UnloadAllGrids();

  bool RequestOnline(const std::vector<uint64_t>& keys, const SmartLoadSnapshot& load) override;
  void OnResponseSmartmap(uint64_t requestFlag, const veld::mapdata::MapDataRequestBuffer& answer) override;

  // The query of the next request (logic thread).
  std::string RequestQuery() const;
  const TileSourceConfig& config() const { return m_config; }
  int32_t tileDataType() const { return m_tileDataType; }
  void SetSceneKey(const std::string& key, bool ozk) {
    m_sceneKey = key;
    m_sceneIsOzk = ozk;
  }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  int64_t OwnerId() const override;
  const std::vector<int32_t>& preloadChain() const { return m_preloadChain; }
  const SmartTileServices& services() const { return m_services; }

  // The grid shown for `key`, the replacement loading for it.
  vitrel::SmartPtr<SmartGrid> CurrentGrid(uint64_t key);
  vitrel::SmartPtr<SmartGrid> ReplacementGrid(uint64_t key);
  size_t CurrentCount() const { return m_current.Count(); }
  size_t ReplacementCount() const { return m_replacement.Count(); }
  size_t RetiredCount() const { return m_retired.Count(); }
  maco::TileGroup* PendingLoad() const { return m_pendingLoad.Get(); }
  // Tiles dropped for a failed check, over the source's life.
  int32_t CrcFailures() const { return m_crcFailures.load(std::memory_order_acquire); }

  // The file name of the layer's cache store.
  std::string dbCacheName;

 private:
  struct CullRecord {
    int32_t dataLevel = 0;
  };

  void BuildPreloadChain();
  // The keys of the visible area at `level`.
  void ComputeKeys(const maco::VisibleArea& area, int32_t level, std::vector<uint64_t>& keys) const;
  bool InsideBounds(uint64_t key) const;
  bool PlaceGrids(const std::vector<uint64_t>& keys, int64_t frame);
  void DriveGrid(SmartGrid* grid, vitrel::VisitorParameter* param);
  // Grids whose tiles arrived (or failed) since the last frame ask again.
  void TakeArrivals();
  // Hands one answer's stream to a new receiver.
  void ReceiveStream(const SmartLoadSnapshot& load, int32_t status, const uint8_t* bytes, int32_t length);
  vitrel::SmartPtr<SmartGrid> MakeGrid(uint64_t key);
  int64_t FrameTime() const;
  template <typename Visit>
  void ForReadyGrids(const Visit& visit);
  template <typename Visit>
  void ForAllGrids(const Visit& visit);

  TileSourceConfig m_config;
  SmartTileServices m_services;
  maco::GridTable m_current{nullptr, false, false};
  maco::GridTable m_replacement{nullptr, false, false};
  maco::GridTable m_retired{nullptr, false, false};
  vitrel::SmartPtr<maco::TileGroup> m_pendingLoad;
  bool m_sceneIsOzk = false;
  bool m_tilesReadyLogged = false;
  bool m_poiReadyLogged = false;
  int32_t m_tileDataType = kNoTileDataType;
  std::string m_requestHead;
  std::string m_appendParam;
  std::vector<int32_t> m_preloadChain;
  CullRecord m_cullRecord;
  // The frame's visible grid keys, kept to reuse their storage.
  std::vector<uint64_t> m_cullKeys;
  // The frame the visible grids publish their items into, kept likewise.
  SmartCullFrame m_cullFrame;
  bool m_enabled = true;
  bool m_listening = false;
  std::atomic<int32_t> m_crcFailures{0};

  // Stream answers: the flags in flight, answers that came while a request
  // was being sent (its flag not known yet), and the keys whose tiles
  // arrived or failed, taken by the next frame.
  struct EarlyAnswer {
    int32_t status = 0;
    std::vector<uint8_t> bytes;
  };
  std::mutex m_arrivalMutex;
  std::unordered_map<uint64_t, SmartLoadSnapshot> m_inFlight;
  int32_t m_sending = 0;
  std::unordered_map<uint64_t, EarlyAnswer> m_early;
  std::vector<uint64_t> m_arrived;
};

// The style records and images a layer's own tiles carry (logic thread):
// looked up in its visible grids whose content is built (states 7 to 9);
// the first grid that lists the pair answers, as each tile holds the
// layer's whole style table.
void FindTileStyleRecords(CZvSmartTileSource& source, uint64_t mapKey, const std::string& pair,
                          std::vector<SmartStylePtr>& out);
std::shared_ptr<zrc::CZvMapImage> FindTileImage(CZvSmartTileSource& source, const std::string& name);
// Whether `item` is an item of a visible grid of `source` with content (one
// the source's Pick tests once the grid published it).
bool TileSourceHoldsItem(CZvSmartTileSource& source, const veld::MapData* item);

}  // namespace smartmap
