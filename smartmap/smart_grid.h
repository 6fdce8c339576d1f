// The smart grid: the map-core grid that holds the content of one smart-map
// tile or one data source of a KML scene: its scene data items, open layers,
// bound scene requests, postures, template animations and filters, and the
// bookkeeping that ties its items to the view's scene components. A tile
// grid takes its record from the loader's data cache and entrusts the
// expansion to the pool; every frame it is visible it publishes its items to
// the frame's collector.
//
// Threads: the logic thread; the expand task on the pool touches the grid
// only through its resource and SetExpiry (atomics).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_modules/components/map_data_items.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/smart_data_cache.h"
#include "smartmap/smart_heat_layer.h"
#include "smartmap/smart_scene_records.h"

namespace smartmap {

// The smart map's data type, and the type code of its grid resources.
inline constexpr int32_t kSmartDataType = 11;
inline constexpr int32_t kSmartGridResourceType = 45;
// High flight above this skips a grid that would request its tile.
inline constexpr float kHighFlightRequestSkip = 0.199f;
// The boolean state that logs load costs.
inline constexpr int32_t kBoolStateLoadCostLog = 324;
// The longest quadtree path of a resource name, and the name's buffer.
inline constexpr int32_t kGridPathChars = 21;
inline constexpr int32_t kGridNameBytes = 64;
// A grid's expiry that never runs out (compared unsigned).
inline constexpr int32_t kNeverExpires = -1;

class SmartCoordinateConverter;
class SmartGrid;

// What the grids of a frame publish to: their items and the grids shown
// again after culling hid them.
struct SmartCullFrame {
  vitrel::Framework* framework = nullptr;
  std::vector<veld::MapDataPtr> items;
  std::vector<vitrel::SmartPtr<SmartGrid>> reshownGrids;
  // Cleared by what is not ready for this frame (a tiled layer's tiles).
  bool ready = true;
  // The scene's styles changed since its last culling.
  bool styleChanged = false;
  // The scene's coordinate converter as it stood when this culling began
  // (empty: none).
  std::shared_ptr<SmartCoordinateConverter> converter;
};

class SmartGridResource : public CZvCommonGridResource {
 public:
  int32_t GetType() const { return kSmartGridResourceType; }
  int32_t GetKind() const { return 1; }
  // The quadtree path of the grid key (at most 21 characters).
  std::string GetName() const;
  // The grid's content is its items' components, which the scene draws:
  // the resource itself holds nothing for the GPU, so its creation always
  // completes it.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
};

class SmartGrid : public CZvCommonGrid {
 public:
  // Wall-clock seconds.
  using Clock = std::function<int64_t()>;

  // `source` may be null (a data source grid of a KML scene).
  SmartGrid(maco::TileSource* source, vitrel::Framework* framework);
  // Removes the components of its items.
  ~SmartGrid() override;

  // The view's scene component manager; null leaves the component steps
  // and queries empty.
  void SetComponentApi(DynamicSceneApi* api) { m_components = api; }
  DynamicSceneApi* ComponentApi() const { return m_components; }
  // Asked for when a released grid had points (the labels refresh).
  void SetLabelRefresh(std::function<void()> refresh) { m_labelRefresh = std::move(refresh); }
  // The clock of the expiry check (the wall clock unless replaced).
  void SetClock(Clock clock) { m_clock = std::move(clock); }
  void SetTileTag(uint16_t tag) { m_tileTag = tag; }
  // Told the items of the grid when it is released (the filters' state
  // collectors and the feature-code registry let them go).
  void SetReleaseListener(std::function<void(const std::vector<veld::MapDataPtr>&)> listener) {
    m_releaseListener = std::move(listener);
  }

  // Publishes the grid's items for the frame: shows them, records their
  // ids, merges pending resources into the view's cache.
  void OnCulled(SmartCullFrame& frame);
  // Removes every item's component and empties the items.
  void ReleaseComponents();
  // (Not Release: that name is the reference count's.) Releases the
  // components' resources, unmerges the grid's resources,
  // removes the components and drops the cache and the framework.
  void ReleaseContent();
  void SetComponentsVisible(bool visible);
  // Marks items coarse when the grid's level is below `level` (0: the data
  // level at the camera's integer zoom).
  void UpdateLevelFlags(int32_t level);

  void SetExpiry(int32_t loadTimeSec, int32_t expirySec);
  void MarkExpired();
  // Expired when the load time is known and the clock went back or moved
  // on by more than the expiry (unsigned); without a load time only when
  // marked.
  bool IsDataExpired() override;

  // Queries over the grid's components (empty without the manager).
  void CollectComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out);
  void CollectComponentsByKind(std::map<uint64_t, std::shared_ptr<veld::MapComponent>>& out, int32_t kindMask);
  void CollectByNames(const std::set<std::string>& names, std::vector<veld::MapDataPtr>& out, int32_t lowestLevel,
                      int32_t highestLevel);
  // The same window and group rule over the items' feature codes.
  void CollectByFeatureCodes(const std::set<std::string>& featureCodes, std::vector<veld::MapDataPtr>& out,
                             int32_t lowestLevel, int32_t highestLevel);
  // The data keys of the items whose level range holds `level`: points go
  // to the entry of `tileKey` in `perTile`, lines to `others`.
  void CollectFrequencyKeys(uint64_t tileKey, int32_t level, std::map<uint64_t, std::vector<uint64_t>>& perTile,
                            std::vector<uint64_t>& others);
  // `itemId` (when given) receives the id of the item found.
  std::shared_ptr<veld::MapComponent> FindComponentByName(const std::string& idText, int32_t* itemId = nullptr);
  // The item hit at (x, y) among the components published this frame.
  veld::MapDataPtr PickComponent(vitrel::Framework* framework, int32_t pickId, float x, float y);
  // Whether `item` is one of the grid's items or a child of one (what the
  // grid publishes to its frames and picks).
  bool HoldsItem(const veld::MapData* item) const;
  // Starts the idle display animation of every particle component whose
  // object plays by itself.
  void StartAutoAnimations();
  // Reloads the listed components (all with an empty list).
  void RunListedComponents(const std::vector<std::string>& idTexts);

  // The content the grid was filled with.
  std::string m_dataSourceId;
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> m_templateAnimations;
  std::vector<vitrel::SmartPtr<CZvSmartSceneConfigData>> m_boundDataItems;
  std::vector<vitrel::SmartPtr<CZvSmartMapFilterData>> m_filterData;
  std::vector<vitrel::SmartPtr<CZvSmartMapOpenLayerData>> m_openLayers;
  std::vector<vitrel::SmartPtr<CZvSmartMapPostureData>> m_postureData;
  // Heat items by heat-style key, one per point of the heat records.
  HeatItemMap m_heatItems;
  // Resources of the data source waiting to be merged into the view's.
  SmartResourceManagerPtr m_pendingResources;
  // The manager the pending resources are merged through (the scene's).
  SmartResourceManagerPtr m_sceneResources;
  int32_t m_minZoom = 0;
  int32_t m_maxZoom = 20;
  bool m_hiddenByCulling = false;
  // A data source's bounds in world units (from the bound scene that asked
  // for it); empty (left = right): culled by zoom only.
  maco::GridRect m_sourceBounds = {0, 0, 0, 0};
  std::vector<std::string> m_animationNames;
  SmartDataCachePtr m_dataCache;
  std::vector<veld::MapDataPtr> m_items;
  std::vector<int32_t> m_frameItemIds;
  std::vector<std::string> m_resourceKeys;
  int32_t m_layerId = 0;
  int32_t m_subLayerId = 0;

  int32_t loadTimeSec() const { return m_loadTimeSec.load(std::memory_order_acquire); }
  vitrel::Framework* framework() const { return m_framework; }

 protected:
  // High flight over a requesting grid skips the frame; a record in the
  // loader's data cache is taken and entrusted to the pool; then the base.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  void Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);
  // An item's published state: shown, id recorded, coarse cleared, in the
  // frame's list with the grid's display keys.
  void Publish(const veld::MapDataPtr& item, SmartCullFrame& frame);
  // The item and the children it owns (border lines, surface).
  static void WithChildren(const veld::MapDataPtr& item, const std::function<void(const veld::MapDataPtr&)>& visit);
  int64_t NowSec() const;

  vitrel::Framework* m_framework;
  DynamicSceneApi* m_components = nullptr;
  std::function<void()> m_labelRefresh;
  std::function<void(const std::vector<veld::MapDataPtr>&)> m_releaseListener;
  Clock m_clock;
  uint16_t m_tileTag = 0;
  std::atomic<int32_t> m_loadTimeSec{0};
  std::atomic<int32_t> m_expirySec{kNeverExpires};
  std::atomic<bool> m_forcedExpired{false};
};

// Fills `grid` (made when null) with a parsed cache: its items, filters,
// postures, open layers, bound scenes, heat items, template animations and pending
// resources; a data source name "text&min-max" sets the grid's zoom range.
void FillGrid(vitrel::Framework* framework, vitrel::SmartPtr<SmartGrid>& grid, CZvSmartMapDataCache* cache,
              const std::string& dataSourceName);

// The zoom range of a data source name "text&min-max"; false (unchanged)
// for any other form.
bool DataSourceZoomRange(const std::string& name, int32_t& minZoom, int32_t& maxZoom);

}  // namespace smartmap
