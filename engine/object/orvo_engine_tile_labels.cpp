#include "engine/object/orvo_engine_tile_labels.h"

#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/labels/tile_label_map_data.h"
#include "engine/map_state_accessor.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_task_worker.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "engine/orvo_engine_app.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/data_access/data_service_links.h"
#include "map_base/core/grid/load_services.h"
#include "map_data/accessor/adcode_service.h"
#include "map_data/accessor/data_map_accessor.h"
#include "map_data/provider/data_provider.h"
#include "map_data/tile/tile_constants.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/base/ref_counted.h"

namespace {

// Keys below this carry no level bits: they are mortonTileId keys.
constexpr uint64_t kLevelledKeyMin = uint64_t{1} << kTileKeyLevelShift;

// The view's map-data reads, on the task worker. The data access manager
// is counted, so it stays while loads use it.
class ViewTileLabelBlobs : public orvo_common::TileLabelBlobReader {
 public:
  explicit ViewTileLabelBlobs(vitrel::SmartPtr<DataAccessMgr> access) : m_access(std::move(access)) {}
  bool getMapDataBlobs(const veld::DataQueryParam& query, std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    return m_access != nullptr && m_access->GetMapDataBlobs(query, *blobs);
  }
  void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) override {
    if (m_access != nullptr) m_access->ReleaseMapDataBlobs(*blobs);
  }

 private:
  const vitrel::SmartPtr<DataAccessMgr> m_access;
};

// The data engine's tile reads: the standard map's data accessor behind
// the view's data access (looked up at each read, so a data manager made
// after the view is found).
class ViewTileLabelTiles : public orvo_common::TileLabelTileReader {
 public:
  explicit ViewTileLabelTiles(vitrel::SmartPtr<DataAccessMgr> access) : m_access(std::move(access)) {}
  int32_t readTile(uint32_t tileId, int32_t kind, bool withSearch, veld::TileDataSet* set, int32_t mode) override {
    maco::DataServiceLinks* links = m_access != nullptr ? m_access->GetDataService() : nullptr;
    veld::DataMapAccessorImp* accessor = links != nullptr ? links->getMapAccessor() : nullptr;
    if (accessor == nullptr) return veld::kTileDataFlagNothing;
    return accessor->getMapTileData(tileId, kind, withSearch, set, mode);
  }
  const orvo_common::TileLabelListData* labelListOf(const veld::TileData& item) override {
    return veld::DataMapAccessorImp::poiSearchResultOf(item);
  }

 private:
  const vitrel::SmartPtr<DataAccessMgr> m_access;
};

// The admin-code look-up of the engine application's data service, which
// lives as long as the process.
class AppLabelAdminCodes : public orvo_common::TileLabelAdminCodes {
 public:
  explicit AppLabelAdminCodes(data_engine::DataAdcodeAccessorImp* accessor) : m_accessor(accessor) {}
  int32_t getAdmincodes(const veld::AdMapPoint& point, veld::AdminCodeArray& array) override {
    return m_accessor->getAdmincodes(point, array);
  }

 private:
  data_engine::DataAdcodeAccessorImp* const m_accessor;
};

DataAccessMgr* ViewDataAccess(const OrvoEngineViewBinding& binding) {
  veld::MapViewEntry* entry = binding.viewEntry();
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr ? maco::GetDataAccessMgr(framework->GetRenderFramework()) : nullptr;
}

}  // namespace

// The view's zoom as the engine's thread last saw it, for the loads on the
// worker.
class OrvoEngineTileLabels::ZoomSource : public orvo_common::TileLabelZoomSource {
 public:
  float currentZoom() const override { return m_zoom.load(std::memory_order_relaxed); }
  void set(float zoom) { m_zoom.store(zoom, std::memory_order_relaxed); }

 private:
  std::atomic<float> m_zoom{0.0f};
};

OrvoEngineTileLabels::OrvoEngineTileLabels(const OrvoEngineViewBinding& binding) : m_binding(binding) {}

OrvoEngineTileLabels::~OrvoEngineTileLabels() { release(); }

void OrvoEngineTileLabels::release() {
  m_lastItems.clear();
  // The loader first: a load under way holds it, and ends it on the worker
  // when it finishes; the worker then joins.
  m_loader.reset();
  m_worker.reset();
  m_zoom.reset();
}

qtk::GridKey OrvoEngineTileLabels::TileKeyOf(uint64_t key) {
  if (key == 0) return 0;
  // A levelled key names its tile whatever style level or data type it
  // carries above.
  if (key >= kLevelledKeyMin) return key & qtk::kBareGridKeyMask;
  int32_t column = 0, row = 0, level = 0;
  if (key > UINT32_MAX || !qtk::geo::MortonDecode(static_cast<uint32_t>(key), column, row, level)) return 0;
  return qtk::MakeGridKey(level, column, row);
}

bool OrvoEngineTileLabels::ensureLoader() {
  if (m_loader != nullptr) return true;
  DataAccessMgr* access = ViewDataAccess(m_binding);
  if (access == nullptr) return false;
  m_worker = std::make_shared<EngineTaskWorker>();
  m_zoom = std::make_shared<ZoomSource>();
  // Without the application's code look-up, POIs without an id are left
  // out.
  data_engine::DataProvider* provider = OrvoEngineApp::GetInstance()->getDataService();
  auto* accessor =
      provider != nullptr ? dynamic_cast<data_engine::DataAdcodeAccessorImp*>(provider->adcodeService()) : nullptr;
  if (accessor != nullptr && m_adminCodes == nullptr) m_adminCodes = std::make_unique<AppLabelAdminCodes>(accessor);
  auto data = std::make_shared<orvo_common::TileLabelMapData>(
      std::make_shared<ViewTileLabelTiles>(vitrel::SmartPtr<DataAccessMgr>(access)),
      std::make_shared<ViewTileLabelBlobs>(vitrel::SmartPtr<DataAccessMgr>(access)), m_adminCodes.get());
  m_loader = orvo_common::TileLabelLoader::create(std::move(data), m_worker, orvo_common::kTileLabelCacheCapacity);
  m_loader->setZoomSource(m_zoom);
  return true;
}

void OrvoEngineTileLabels::queryTileLabels(const std::vector<uint64_t>& keys, orvo_common::TileLabelList* labels) {
  if (keys.empty() || labels == nullptr || !ensureLoader()) return;
  if (orvo_app::MapStateAccessor* state = m_binding.currentMapState()) m_zoom->set(state->getMapZoomer());
  for (uint64_t key : keys) {
    const qtk::GridKey tile = TileKeyOf(key);
    if (tile == 0) continue;
    int32_t status = orvo_common::kTileLabelStatusPending;
    orvo_common::TileLabelList found;
    m_loader->requestTileLabels(tile, &status, &found);
    if (status != orvo_common::kTileLabelStatusReady) continue;
    labels->insert(labels->end(), found.begin(), found.end());
  }
}

bool OrvoEngineTileLabels::loadedTileLabels(qtk::GridKey tile, orvo_common::TileLabelList* labels) {
  if (tile == 0 || labels == nullptr || !ensureLoader()) return false;
  if (orvo_app::MapStateAccessor* state = m_binding.currentMapState()) m_zoom->set(state->getMapZoomer());
  int32_t status = orvo_common::kTileLabelStatusPending;
  m_loader->requestTileLabels(tile, &status, labels);
  return status == orvo_common::kTileLabelStatusReady;
}

void OrvoEngineTileLabels::getTileItems(std::vector<const OrvoTileItem*>* items, const std::vector<uint64_t>& keys) {
  if (items == nullptr || keys.empty()) return;
  orvo_common::TileLabelList answer;
  queryTileLabels(keys, &answer);
  for (const orvo_common::TileLabelPtr& label : answer) items->push_back(label.get());
  m_lastItems = std::move(answer);
}
