// The tiled layers of a KML scene: adding, removing, showing and tuning
// them, their refreshes, the per-frame culling and the traffic display that
// configuration scenes follow.
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

constexpr uint32_t kSceneLoadCostLogLevel = 128;
constexpr char kServiceCacheSuffix[] = "_ozk";
constexpr char kCacheExtension[] = ".kpz";

// Packs both ids into one comparable value, sub-layer id in the upper half. Each id passes through
// uint32_t first: without that a negative layerId would sign-extend over the upper half. Layer -1
// with sub-layer 2 gives 0x00000002FFFFFFFF.
uint64_t LayerKey(int32_t layerId, int32_t subLayerId) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(subLayerId)) << 32) | static_cast<uint32_t>(layerId);
}

}  // namespace

// The pointer is borrowed from m_tileSources, which keeps the reference; a caller must not hold it
// past the removal of that layer. Null means no layer has this pair of ids.
CZvSmartTileSource* CZvSmartKMLScene::findTileSource(int32_t layerId, int32_t subLayerId) {
  const uint64_t key = LayerKey(layerId, subLayerId);
  for (const auto& source : m_tileSources) {
    if (LayerKey(source->config().layerId, source->config().subLayerId) == key) return source.Get();
  }
  return nullptr;
}

bool CZvSmartKMLScene::addTileSouce(const TileSourceConfig& config) {
  // Refusing a second source for the same pair keeps pairs unique, which lets lookup and removal
  // stop at the first match.
  if (findTileSource(config.layerId, config.subLayerId) != nullptr) return false;
  int32_t coordinateType = kTileCoordinateNone;
  // Strategy 1 overrides the layer type. Otherwise the type decides, and a world layer falls back
  // to longitude/latitude when serviceFlag is set. Other layer types stay at kTileCoordinateNone.
  if (m_config.coordinateStrategy == 1) {
    coordinateType = kTileCoordinatePerScene;
  } else if (config.layerType == kSmartLayerTypeLonLat) {
    coordinateType = kTileCoordinateLonLat;
  } else if (config.layerType == kSmartLayerTypeWorld) {
    coordinateType = m_config.serviceFlag ? kTileCoordinateLonLat : kTileCoordinateWorld;
  }
  auto source = vitrel::MakeSmart<CZvSmartTileSource>(coordinateType);
  source->Initialize(m_host != nullptr ? m_host->tileScene() : nullptr);
  SmartTileServices services;
  if (m_host != nullptr) m_host->tileServices(services);
  source->SetServices(std::move(services));
  source->SetConfig(config);
  source->SetSceneKey(m_config.sceneKey, m_config.serviceFlag);
  // With prefix "p/" and layer 12 this gives "p/12.kpz", or "p/12_ozk.kpz" with serviceFlag set,
  // so the two kinds of scene do not share a name. The sub-layer id is not part of it.
  source->dbCacheName = m_config.fileCachePrefix + std::to_string(config.layerId) +
                        (m_config.serviceFlag ? kServiceCacheSuffix : "") + kCacheExtension;
  // A layer added late starts with the traffic state and refresh parameter already in force, so it
  // asks for the same data as the layers added before it.
  source->refresh(BuildAppendParam(m_traffic, m_refreshParam), false);
  m_tileSources.push_back(source);
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr && states->GetBool(kBoolStateLoadCostLog)) {
    SmartLog(kSceneLoadCostLogLevel, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
             "[this=%p]load_cost add_tileSource engineID: %u, sceneKey length: %zu, layerId: %d, subLayerId: %d",
             static_cast<void*>(this), m_config.engineId, m_config.sceneKey.size(), config.layerId, config.subLayerId);
  }
  if (m_host != nullptr) m_host->requireRender(kRenderReasonSmartTile);
  return true;
}

void CZvSmartKMLScene::removeTileSource(int32_t layerId, int32_t subLayerId) {
  const uint64_t key = LayerKey(layerId, subLayerId);
  for (auto it = m_tileSources.begin(); it != m_tileSources.end(); ++it) {
    // At most one source can match, so the loop returns right after erasing and never uses the
    // invalidated iterator. Hiding and stopping come first because the erase gives up the scene's
    // reference.
    if (LayerKey((*it)->config().layerId, (*it)->config().subLayerId) != key) continue;
    (*it)->HideAllGrids();
    (*it)->Stop();
    m_tileSources.erase(it);
    if (m_host != nullptr) m_host->requireRender(kRenderReasonSmartTile);
    return;
  }
}

// Removes every sub-layer of the layer. The iterator continues from what erase returns, and one
// frame is requested after the loop however many sources went.
void CZvSmartKMLScene::removeTileSourcesOfLayer(int32_t layerId) {
  bool removed = false;
  for (auto it = m_tileSources.begin(); it != m_tileSources.end();) {
    if ((*it)->config().layerId != layerId) {
      ++it;
      continue;
    }
    (*it)->HideAllGrids();
    (*it)->Stop();
    it = m_tileSources.erase(it);
    removed = true;
  }
  if (removed && m_host != nullptr) m_host->requireRender(kRenderReasonSmartTile);
}

// Ends at the first source with this layer id, whatever its sub-layer id. An unknown id changes
// nothing and requests no frame.
void CZvSmartKMLScene::setTileSourceVisible(int32_t layerId, bool visible) {
  for (const auto& source : m_tileSources) {
    if (source->config().layerId != layerId) continue;
    source->SetEnabled(visible);
    if (!visible) source->HideVisibleGrids();
    if (m_host != nullptr) {
      m_host->tileLayersChanged();
      m_host->requireRender(kRenderReasonSmartTile);
    }
    return;
  }
}

void CZvSmartKMLScene::setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha) {
  for (const auto& source : m_tileSources) {
    if (source->config().layerId != layerId) continue;
    source->SetZoomRangeAndAlpha(minZoom, maxZoom, alpha);
    if (m_host != nullptr) {
      m_host->tileLayersChanged();
      m_host->requireRender(kRenderReasonSmartTile);
    }
    return;
  }
}

void CZvSmartKMLScene::refreshData(const std::string& param) {
  // Stored before the append text is built, and kept: later traffic refreshes and newly added
  // layers build their text from it too.
  m_refreshParam = param;
  const std::string append = BuildAppendParam(m_traffic, m_refreshParam);
  // The host's texts are not logged: their lengths are.
  SMART_LOGI("[this=%p]refreshScene param length:%zu append length:%zu\n", static_cast<void*>(this),
             m_refreshParam.size(), append.size());
  // Counts refresh rounds, not sources, and goes up even when the scene has no tiled layer; the
  // frame request below does need one.
  ++m_tileRefreshes;
  for (const auto& source : m_tileSources) source->refresh(append, true);
  if (m_host != nullptr && !m_tileSources.empty()) m_host->requireRender(kRenderReasonSmartTile);
}

void CZvSmartKMLScene::clearTileSourceGrids() {
  for (const auto& source : m_tileSources) source->ClearGrids(false);
}

bool CZvSmartKMLScene::setRefreshExtra(const std::string& extra) {
  // An unchanged extra text returns false before any refresh, so a host may set it repeatedly
  // without reloading the layers.
  if (extra == m_traffic.GetExtra()) return false;
  m_traffic.SetExtra(extra);
  refreshAllTileSources();
  return true;
}

// Repeats the refresh with the last stored parameter after a traffic change. Unlike refreshData it
// passes false to the sources and also sends the scene a drop-highlight action.
void CZvSmartKMLScene::refreshAllTileSources() {
  const std::string append = BuildAppendParam(m_traffic, m_refreshParam);
  ++m_tileRefreshes;
  for (const auto& source : m_tileSources) source->refresh(append, false);
  int32_t flags = kDropHighlight;
  UpdateState(kSceneStateDropActions, &flags);
  if (m_host != nullptr && !m_tileSources.empty()) m_host->requireRender(kRenderReasonSmartTile);
}

bool CZvSmartKMLScene::updateDynamicTraffic() {
  if (m_config.sceneType != kSceneTypeConfig || m_config.serviceFlag) return false;
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states == nullptr) return false;
  const int8_t point = states->GetBool(kTrafficBoolDynamic) ? 1 : 0;
  // The unsigned cast folds two range checks into one: modes 0 and 1 count as live, while -1
  // becomes 4294967295 and fails the test.
  const bool live =
      states->GetBool(kTrafficBoolTypeSwitch) && static_cast<uint32_t>(states->GetInt(kTrafficIntTypeMode)) < 2u;
  const int8_t type = live ? kTrafficTypeLive : kTrafficTypeNone;
  const int8_t tmc = states->GetBool(kTrafficBoolTmc) ? 1 : 0;
  const bool useTmc = states->GetInt(kTrafficIntTmcLevel) > kTrafficTmcLevelThreshold;
  // The layers are refreshed only when SetTrafficState returns true; otherwise the call ends here
  // and reports false.
  if (!m_traffic.SetTrafficState(point, type, tmc, useTmc)) return false;
  refreshAllTileSources();
  SMART_LOGI("[this=%p]updateDynamicTraffic [%d,%d,%d,%d]", static_cast<void*>(this), point, type, tmc, useTmc ? 1 : 0);
  return true;
}

void CullSceneTileSources(const std::vector<vitrel::SmartPtr<CZvSmartTileSource>>& sources, SmartSceneHost* host,
                          SmartCullFrame& frame) {
  if (sources.empty() || host == nullptr) return;
  maco::VisibleArea area;
  // Without a visible area the whole pass is skipped: no source is prepared, culled or asked to
  // load, and frame.ready keeps its value.
  if (!host->tileArea(area)) return;
  for (const auto& source : sources) {
    source->PrepareFrame(nullptr);
    // A layer in its zoom window whose visible tiles are not all ready
    // leaves the frame not ready.
    if (source->CullArea(area) && !source->CullingVisibleTiles()) frame.ready = false;
    // Runs for every source, including those CullArea turned down. The ready flag above is only
    // ever lowered, so one unfinished layer holds back the frame even if later ones are complete.
    source->LoadRequests();
  }
}

void StopSceneTileSources(std::vector<vitrel::SmartPtr<CZvSmartTileSource>>& sources) {
  // Every source is hidden and stopped while the vector still holds it; clearing first would drop
  // the references with nothing left to stop.
  for (const auto& source : sources) {
    source->HideAllGrids();
    source->Stop();
  }
  sources.clear();
}

void FindSceneStyleRecords(CZvSmartKMLScene& scene, uint64_t mapKey, const std::string& pair,
                           std::vector<SmartStylePtr>& out) {
  // The caller's vector may already hold records, so success is measured as growth. If it held 3
  // and the scene's resources add 2, the size 5 differs from 3 and no tiled layer is searched;
  // otherwise the first layer that adds a record ends the search.
  const size_t before = out.size();
  if (CZvSmartMapResourceManager* resources = scene.resources()) resources->FindStyleRecords(mapKey, pair, out);
  for (size_t i = 0; i < scene.tileSourceCount() && out.size() == before; ++i) {
    FindTileStyleRecords(*scene.tileSource(i), mapKey, pair, out);
  }
}

// The scene's own grids come before its tiled layers, and the first image with the name wins. The
// returned shared pointer keeps the image alive even if its grid goes away; null means no match.
std::shared_ptr<zrc::CZvMapImage> FindSceneImage(CZvSmartKMLScene& scene, const std::string& name) {
  for (const auto& entry : scene.grids()) {
    const SmartGrid* grid = entry.second.Get();
    if (grid == nullptr || !grid->m_dataCache) continue;
    for (const std::shared_ptr<zrc::CZvMapImage>& image : grid->m_dataCache->m_images) {
      if (image != nullptr && image->GetName() == name) return image;
    }
  }
  for (size_t i = 0; i < scene.tileSourceCount(); ++i) {
    if (std::shared_ptr<zrc::CZvMapImage> image = FindTileImage(*scene.tileSource(i), name)) return image;
  }
  return nullptr;
}

}  // namespace smartmap
