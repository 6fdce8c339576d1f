/*
 * Owns the scenes of one map view and routes messages, settings and data to them. m_sceneConfigs
 * lists configurations in order of creation and m_scenes holds the nodes by guid; findScene goes
 * from a key through the first to the second. Mode changes, map-active messages and start build a
 * configuration for createKMLSceneNode, which restores closed cards and hands over settings that
 * arrived before the scene existed. The scene containers have no lock and rely on the logic
 * thread, while the GPS position and open-layer parameters have mutexes. init must supply the
 * record store before start creates the first scene.
 */
#include "smartmap/service/smart_map_controller.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "map_data/loader/map_data_loader.h"
#include "qtk/clock.h"
#include "qtk/dyobj.h"
#include "render/base/message_queue.h"
#include "render/system/technique.h"
#include "smartmap/map_frequency_cache.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_map_helper.h"

namespace smartmap {

namespace {

// The level of timing traces.
constexpr uint32_t kSmartLogLevelTrace = 128;

using FilterTable = std::map<std::string, std::vector<std::string>>;

// Gives the same on value to each feature code found and skips entries without a text code: codes
// "a" and 7 with on=false yield only a=false. The result tests the whole table, so out has to come
// in empty.
bool ParseSwitches(const std::string& json, bool on, FeatureSwitches& out) {
  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  if (!qtk::dyobj::ParseObject(json, &document)) return false;
  qtk::dyobj::Dyobj list = document.GetMember("filterConfig");
  if (list.Kind() != qtk::dyobj::kDyobjArray) return false;
  for (int32_t i = 0; i < list.Size(); ++i) {
    qtk::dyobj::Dyobj element = list.At(static_cast<uint32_t>(i));
    if (element.Kind() != qtk::dyobj::kDyobjObject) continue;
    qtk::dyobj::Dyobj code = element.GetMember("featureCode");
    std::string text;
    if (code.Kind() != qtk::dyobj::kDyobjString || !code.GetString(text)) continue;
    out[text] = on;
  }
  return !out.empty();
}

// Keeps order and duplicates. An array without usable ids counts as failure, and setFilterItem
// then leaves the scene's filters as they are.
bool ParsePlacemarkIds(const std::string& json, std::vector<std::string>& out) {
  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  if (!qtk::dyobj::ParseObject(json, &document)) return false;
  qtk::dyobj::Dyobj list = document.GetMember("placemarkId");
  if (list.Kind() != qtk::dyobj::kDyobjArray) return false;
  // Elements that are not strings are skipped.
  for (int32_t i = 0; i < list.Size(); ++i) {
    qtk::dyobj::Dyobj element = list.At(static_cast<uint32_t>(i));
    std::string text;
    if (element.Kind() == qtk::dyobj::kDyobjString && element.GetString(text)) out.push_back(text);
  }
  return !out.empty();
}

bool SameTriple(const SmartModeState& a, const SmartModeState& b) {
  return a.mapMode == b.mapMode && a.mapTime == b.mapTime && a.mapState == b.mapState;
}

// Smart-map test: not an excluded state or triple.
bool IsSmartMapState(const SmartModeState& state, const SmartModeLists& lists) {
  // A listed state excludes the map whatever its mode and time; a triple excludes only when all
  // three values match.
  if (std::find(lists.excludedStates.begin(), lists.excludedStates.end(), state.mapState) !=
      lists.excludedStates.end()) {
    return false;
  }
  for (const SmartModeState& triple : lists.excludedTriples) {
    if (SameTriple(triple, state)) return false;
  }
  return true;
}

// Service test: a service state or triple.
bool IsServiceState(const SmartModeState& state, const SmartModeLists& lists) {
  // Tested apart from IsSmartMapState, so one state can open a smart-map scene, a service scene,
  // both or neither.
  if (std::find(lists.serviceStates.begin(), lists.serviceStates.end(), state.mapState) != lists.serviceStates.end()) {
    return true;
  }
  for (const SmartModeState& triple : lists.serviceTriples) {
    if (SameTriple(triple, state)) return true;
  }
  return false;
}

}  // namespace

uint64_t SmartControllerHost::currentThreadId() { return vitrel::CurrentThreadId(); }

int64_t SmartControllerHost::nowMillis() { return qtk::WallClockMillis(); }

// The records start without a store and read or write nothing until init sets one.
CZvSmartMapController::CZvSmartMapController(SmartControllerHost* host) : m_host(host), m_records(nullptr) {}

CZvSmartMapController::~CZvSmartMapController() {
  // The interface goes first: its frame hook and posted commands name the
  // controller.
  m_interface.reset();
  m_scenes.clear();
}

// Stands in for a lock on the scene containers: methods that get false give up without touching
// them. A refusal is logged with both thread ids.
bool CZvSmartMapController::CheckThread() const {
  const uint64_t logic = m_host->logicThreadId();
  const uint64_t current = m_host->currentThreadId();
  if (logic == current) return true;
  SMART_LOGI("[this=%p]logicThreadId=%ld, currentThreadId=%ld", static_cast<const void*>(this),
             static_cast<long>(logic), static_cast<long>(current));
  return false;
}

uint32_t CZvSmartMapController::getEngineId() const { return m_host->engineId(); }

// --- life -------------------------------------------------------------------

bool CZvSmartMapController::init(int32_t needSmartMap) {
  // A repeated init first drops the cache tied to the earlier store.
  if (m_initialised) uninit();
  m_fileCachePrefix = kSmartFileCachePrefix;
  fsdata::MapDataLoader* store = m_host->recordStore();
  // Set before scenes are created, because the purge of old records makes its single pass on the
  // first request even without a store.
  m_records.setStore(store);
  m_frequencyCache = std::make_unique<veld::MapFrequencyCache>(store);
  // Zero is the value that lets GPS updates, map-active messages and ordinary mode changes
  // through; any other value holds them back.
  m_needSmartMap = needSmartMap;
  m_initialised = true;
  return true;
}

bool CZvSmartMapController::uninit() {
  // Scenes and the interface stay; the destructor drops both, and releaseSceneObjects drops the
  // scene nodes.
  m_initialised = false;
  m_textureCache = nullptr;
  m_frequencyCache.reset();
  return true;
}

void CZvSmartMapController::start() {
  // Made once and kept, so a later start does not initialise a second interface.
  if (m_interface == nullptr) {
    m_interface = std::make_unique<CZvSmartInterfaceImpl>(this);
    m_interface->initialise();
  }
  SceneConfig config;
  config.sceneKey = SmartMapHelper::GlobalSceneKey();
  config.engineId = getEngineId();
  config.guid = SmartMapHelper::NextSceneGuid();
  // Both forms of the scene id come from the hash of the key, while the guid is drawn anew for
  // each creation.
  const uint32_t hash = SmartMapHelper::SceneKeyHash(config.sceneKey);
  config.sceneId = static_cast<int64_t>(hash);
  config.sceneIdText = std::to_string(hash);
  config.logicThreadId = m_host->logicThreadId();
  config.clickStoreName = m_clickStoreName;
  config.fileCachePrefix = m_fileCachePrefix;
  config.sceneType = kSceneTypeKml;
  createKMLSceneNode(config);
}

void CZvSmartMapController::resetScenes() {
  if (!CheckThread()) return;
  forEachScene([](SmartSceneNode& node) { node.resetData(); });
}

void CZvSmartMapController::stopScenes() {
  // The nodes are stopped but stay listed and can still be found.
  forEachScene([](SmartSceneNode& node) { node.stop(); });
}

void CZvSmartMapController::addUsrKeyWithDepsView(uint32_t uDepsMapEngineId, const std::string& strUsrKey) {
  // The first user key of an engine stays; later ones are ignored. An entry here is also the
  // condition for openModeScene and onMapActive to create a scene.
  if (m_depsViewUserKeys.count(uDepsMapEngineId) != 0) return;
  SMART_LOGI("[this=%p]uDepsMapEngineId: %u, strUsrKey length: %zu \n", static_cast<void*>(this), uDepsMapEngineId,
             strUsrKey.size());
  m_depsViewUserKeys[uDepsMapEngineId] = strUsrKey;
  m_clickStoreName = kSmartClickStoreName;
  m_records.setTable(m_clickStoreName);
}

// --- GPS and open layers (shared with other threads) ------------------------

void CZvSmartMapController::updateGPSLocation(const SmartGpsPosition& position) {
  // Positions are dropped until the first frame is done, and also while m_needSmartMap is not
  // zero.
  if (m_needSmartMap != 0 || !m_firstFrameDone) return;
  {
    std::lock_guard<std::mutex> lock(m_gpsLock);
    m_gpsPosition = position;
  }
  // The position itself is not logged.
  SMART_LOGI("[this=%p]updateGPSLocation \n", static_cast<void*>(this));
}

SmartGpsPosition CZvSmartMapController::getGPSLocation() {
  std::lock_guard<std::mutex> lock(m_gpsLock);
  return m_gpsPosition;
}

veld::SetOpenlayerParam CZvSmartMapController::getOpenLayerParam(int32_t nLayerId) {
  std::lock_guard<std::mutex> lock(m_openLayerLock);
  // An unknown layer gives default parameters that carry the requested id.
  auto it = m_openLayerParams.find(nLayerId);
  veld::SetOpenlayerParam result;
  result.layerId = nLayerId;
  if (it != m_openLayerParams.end()) {
    result.minZoom = it->second.minZoom;
    result.maxZoom = it->second.maxZoom;
    result.alpha = it->second.alpha;
  }
  return result;
}

void CZvSmartMapController::setOpenLayerParam(const veld::SetOpenlayerParam& param) {
  {
    // Kept even when no global scene takes it, so getOpenLayerParam still reports it. The block
    // ends the lock before any scene is called.
    std::lock_guard<std::mutex> lock(m_openLayerLock);
    m_openLayerParams[param.layerId] = param;
  }
  // Also null off the logic thread, in which case the parameters are stored but not applied.
  SmartSceneNode* global = globalScene();
  if (global == nullptr) {
    SMART_LOGI("[this=%p]NULL == kmlScene, nLayerId = %d, minZoom = %d, maxZoom = %d, alpha = %f",
               static_cast<void*>(this), param.layerId, param.minZoom, param.maxZoom, param.alpha);
    return;
  }
  SMART_LOGI("[this=%p]setOpenLayerParam nLayerId = %d, minZoom = %d, maxZoom = %d, alpha = %f",
             static_cast<void*>(this), param.layerId, param.minZoom, param.maxZoom, param.alpha);
  global->setTileSourceZoom(param.layerId, param.minZoom, param.maxZoom, param.alpha);
}

void CZvSmartMapController::appendOpenLayer(const uint8_t* data, uint32_t nSize) {
  // Null or empty data is treated like a missing scene, so the host is not called with it.
  SmartSceneNode* global = data != nullptr && nSize != 0 ? globalScene() : nullptr;
  if (global == nullptr) {
    SMART_LOGI("[this=%p]NULL == kmlScene, nSize = %u", static_cast<void*>(this), nSize);
    return;
  }
  if (!m_host->addOpenLayer(global, data, nSize)) {
    SMART_LOGI("[this=%p]false == success, nSize = %u", static_cast<void*>(this), nSize);
    return;
  }
  SMART_LOGI("[this=%p]addTileSouce nSize = %u", static_cast<void*>(this), nSize);
}

void CZvSmartMapController::deleteOpenLayer(int32_t nLayerId) {
  if (nLayerId == kTrafficLayerId || nLayerId == kTrafficEventLayerId) {
    SMART_LOGI("[this=%p]is Traffic, nLayerId = %d", static_cast<void*>(this), nLayerId);
    return;
  }
  SmartSceneNode* global = globalScene();
  if (global == nullptr) {
    SMART_LOGI("[this=%p]NULL == kmlScene, nLayerId = %d", static_cast<void*>(this), nLayerId);
    return;
  }
  SMART_LOGI("[this=%p]removeTileSouce nLayerId = %d", static_cast<void*>(this), nLayerId);
  global->removeTileSourcesOfLayer(nLayerId);
}

void CZvSmartMapController::setOpenlayerOn(int32_t nLayerId, bool bOn) {
  // Layer 0 is refused as well here, unlike in deleteOpenLayer.
  if (nLayerId == 0 || nLayerId == kTrafficLayerId || nLayerId == kTrafficEventLayerId) {
    SMART_LOGI("[this=%p]is Traffic, nLayerId = %d, bOn = %d", static_cast<void*>(this), nLayerId, bOn ? 1 : 0);
    return;
  }
  SmartSceneNode* global = globalScene();
  if (global == nullptr) {
    SMART_LOGI("[this=%p]NULL == kmlScene, nLayerId = %d, bOn = %d", static_cast<void*>(this), nLayerId, bOn ? 1 : 0);
    return;
  }
  SMART_LOGI("[this=%p]setTileSouceOn nLayerId = %d, bOn = %d", static_cast<void*>(this), nLayerId, bOn ? 1 : 0);
  global->setTileSourceVisible(nLayerId, bOn);
}

// --- look-ups ---------------------------------------------------------------

SmartSceneNode* CZvSmartMapController::findSceneByGuid(int32_t guid) {
  if (guid == 0) return nullptr;
  auto it = m_scenes.find(guid);
  return it != m_scenes.end() ? it->second.get() : nullptr;
}

SmartSceneNode* CZvSmartMapController::findScene(const SceneConfig& config) {
  // The key takes precedence and the guid is used only when the key is empty; findConfigIndex does
  // the opposite. With guid 5 and key "a", this looks for "a" and findConfigIndex for 5.
  if (config.sceneKey.empty()) return findSceneByGuid(config.guid);
  if (!CheckThread()) return nullptr;
  for (const SceneConfig& recorded : m_sceneConfigs) {
    // The first configuration with the key decides, so the answer is null if its node is gone.
    if (recorded.sceneKey == config.sceneKey) return findSceneByGuid(recorded.guid);
  }
  return nullptr;
}

int32_t CZvSmartMapController::findConfigIndex(const SceneConfig& config) {
  // -1 stands for a wrong thread as well as for no match. The index holds only until the list
  // changes.
  if (!CheckThread()) return -1;
  for (size_t i = 0; i < m_sceneConfigs.size(); ++i) {
    const SceneConfig& recorded = m_sceneConfigs[i];
    if (config.guid != 0 ? recorded.guid == config.guid
                         : !config.sceneKey.empty() && recorded.sceneKey == config.sceneKey) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

SmartSceneNode* CZvSmartMapController::findSceneForEvent(const SceneConfig& config) {
  // Unlike findScene, this checks the engine and compares the key with the node's own
  // configuration.
  if (config.engineId != getEngineId()) return nullptr;
  if (config.guid != 0) return findSceneByGuid(config.guid);
  if (config.sceneKey.empty() || !CheckThread()) return nullptr;
  SmartSceneNode* found = nullptr;
  forEachScene([&](SmartSceneNode& node) {
    // The walk cannot be stopped early, so the test for null keeps the first match.
    if (found == nullptr && node.config().sceneKey == config.sceneKey) found = &node;
  });
  return found;
}

SmartSceneNode* CZvSmartMapController::globalScene() {
  SceneConfig config;
  config.sceneKey = SmartMapHelper::GlobalSceneKey();
  config.engineId = getEngineId();
  return findScene(config);
}

void CZvSmartMapController::forEachScene(const std::function<void(SmartSceneNode&)>& visit) {
  // A copy of the guids: a visit may create or remove scenes.
  std::vector<int32_t> guids;
  guids.reserve(m_sceneConfigs.size());
  for (const SceneConfig& recorded : m_sceneConfigs) guids.push_back(recorded.guid);
  for (int32_t guid : guids) {
    // Looked up again for each guid, because an earlier visit may have removed the node. Scenes
    // created during the walk are not visited.
    if (SmartSceneNode* node = findSceneByGuid(guid)) visit(*node);
  }
}

void CZvSmartMapController::releaseSceneObjects() {
  std::unordered_map<int32_t, std::unique_ptr<SmartSceneNode>> scenes;
  // Swapped out first, so a lookup made while the nodes stop finds none of them. The nodes are
  // destroyed when the local map ends, after the last stop; the configurations stay listed.
  scenes.swap(m_scenes);
  for (auto& entry : scenes) entry.second->stop();
}

void CZvSmartMapController::collectSceneGuids(uint32_t engineId, std::vector<int32_t>& out) {
  if (!CheckThread() || engineId != getEngineId()) return;
  // Appends without clearing out, and lists recorded configurations whether or not a node is
  // alive.
  for (const SceneConfig& recorded : m_sceneConfigs) out.push_back(recorded.guid);
}

// --- creation and removal ---------------------------------------------------

SmartSceneNode* CZvSmartMapController::createKMLSceneNode(SceneConfig& config) {
  // The caller's configuration is completed here with position and thread id; openModeScene and
  // onMapActive pass that same object to openScene afterwards.
  if (config.engineId != getEngineId()) return nullptr;
  if (!CheckThread()) return nullptr;
  // A guid names one live scene: a second creation under it would destroy the first scene and list its
  // configuration twice.
  if (m_scenes.count(config.guid) != 0) {
    SmartLog(vitrel::kLogLevelWarn, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
             "[this=%p]scene guid %d already in use, not created", static_cast<void*>(this),
             static_cast<int32_t>(config.guid));
    return nullptr;
  }
  m_sceneConfigs.push_back(config);
  {
    // One lock for all three values, so they come from the same update.
    std::lock_guard<std::mutex> lock(m_gpsLock);
    config.gpsLongitude = m_gpsPosition.longitude;
    config.gpsLatitude = m_gpsPosition.latitude;
    config.gpsHeight = m_gpsPosition.height;
  }
  config.logicThreadId = m_host->logicThreadId();
  if (config.sceneType != kSceneTypeKml && config.sceneType != kSceneTypeConfig &&
      config.sceneType != kSceneTypePackage) {
    return nullptr;
  }
  // Runs before restoreClosedCards, so that expired cards are not hidden again.
  m_records.purgeExpiredOnce();
  auto node = std::make_unique<SmartSceneNode>(config, m_host->createScene(config));
  node->bindFramework(m_host->framework());
  node->SetStyleManagerGuid(m_styleManagerGuid);
  node->setStyleBundleVersion(m_styleBundleVersion);
  // Moving the unique_ptr into the map leaves the node where it is, so this pointer remains valid
  // for the visitor and the return value.
  SmartSceneNode* created = node.get();
  m_records.restoreClosedCards(config.sceneKey, [created](const std::string& packed, const std::string& value) {
    created->rememberClosedCard(packed, value);
  });
  deliverPending(*created);
  if (m_host->loadCostTraces()) {
    SmartLog(kSmartLogLevelTrace, kSmartLogTag, __PRETTY_FUNCTION__, __LINE__,
             "[this=%p]load_cost create_sceneNode engineID: %d, sceneKey length: %zu", static_cast<void*>(this),
             static_cast<int32_t>(config.engineId), config.sceneKey.size());
  }
  // Entered last: until here a lookup by guid does not find the scene, which is why deliverPending
  // is given the node itself.
  m_scenes[config.guid] = std::move(node);
  return created;
}

void CZvSmartMapController::deliverPending(SmartSceneNode& node) {
  const std::string& key = node.config().sceneKey;
  auto switches = m_pendingFeatureSwitches.find(key);
  if (switches != m_pendingFeatureSwitches.end()) {
    // Moved out and erased before the call, so the entry is delivered once and no iterator is held
    // while the node works.
    FeatureSwitches taken = std::move(switches->second);
    m_pendingFeatureSwitches.erase(switches);
    node.setFeatureCodeSwitch(taken);
  }
  auto refresh = m_pendingRefreshData.find(key);
  if (refresh != m_pendingRefreshData.end()) {
    // A scene that is still being created gets the data as a parameter; a live one gets it through
    // refreshData.
    node.setRefreshParam(refresh->second);
    m_pendingRefreshData.erase(refresh);
  }
  // Handed over after the scene's own switches and not erased, since later scenes need them too.
  if (!m_globalFeatureSwitches.empty()) node.setFeatureCodeSwitch(m_globalFeatureSwitches);
  auto filters = m_pendingFilterItems.find(key);
  if (filters != m_pendingFilterItems.end()) {
    FilterTable taken = std::move(filters->second);
    m_pendingFilterItems.erase(filters);
    for (const auto& entry : taken) node.setFilterItem(entry.first, entry.second);
  }
}

void CZvSmartMapController::RemoveSceneNode(const SceneConfig& config) {
  // A key alone is not enough for removal.
  if (config.guid == 0) return;
  const int32_t index = findConfigIndex(config);
  if (index < 0) return;
  m_sceneConfigs.erase(m_sceneConfigs.begin() + index);
  auto it = m_scenes.find(config.guid);
  if (it != m_scenes.end()) {
    // Both the list and the map have let go of the node before it stops, so a lookup during stop
    // does not find it; the node is destroyed at the end of this block.
    std::unique_ptr<SmartSceneNode> node = std::move(it->second);
    m_scenes.erase(it);
    node->stop();
  }
  SMART_LOGI("[this=%p]nGuid: %u sceneKey length=%zu \n", static_cast<void*>(this), static_cast<uint32_t>(config.guid),
             config.sceneKey.size());
}

// --- scene operations -------------------------------------------------------

void CZvSmartMapController::setSceneActive(uint32_t engineId, const std::string& sceneKey, bool active) {
  if (!CheckThread()) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = engineId;
  if (findConfigIndex(config) < 0) return;
  if (SmartSceneNode* node = findScene(config)) node->UpdateState(kSceneStateVisible, &active);
}

void CZvSmartMapController::dispatchMessage(const SmartMapMessage& message, uint32_t guid) {
  if (message.type == 0 || message.type == kSmartMessageMapActive || message.type == kSmartMessageFirstFrame ||
      message.type == kSmartMessageBundleTheme) {
    onMessage(message);
    return;
  }
  // Other messages concern the scenes' content; the scenes take theirs from
  // their loaders, so nothing here reads them yet.
  (void)guid;
}

void CZvSmartMapController::clearSelection() {
  if (!CheckThread()) return;
  forEachScene([](SmartSceneNode& node) {
    // Each scene gets its own copy, since UpdateState receives an address.
    int32_t value = kSmartSelectionClearValue;
    node.UpdateState(kSceneStateDropActions, &value);
  });
  m_host->clearSelectedAlias();
}

void CZvSmartMapController::setFeatureCodeSwitch(const SceneConfig& config, const std::string& json, bool on) {
  if (config.engineId != getEngineId()) return;
  FeatureSwitches switches;
  if (!ParseSwitches(json, on, switches)) return;
  // The global key reaches the live scenes and is remembered for later ones; another key goes to
  // its scene, or waits in the pending table if there is no such scene.
  if (config.sceneKey == kSmartGlobalSwitchKey) {
    if (!CheckThread()) return;
    forEachScene([&switches](SmartSceneNode& node) { node.setFeatureCodeSwitch(switches); });
    for (const auto& entry : switches) m_globalFeatureSwitches[entry.first] = entry.second;
    return;
  }
  if (SmartSceneNode* node = findScene(config)) {
    node->setFeatureCodeSwitch(switches);
    return;
  }
  if (config.sceneKey.empty()) return;
  FeatureSwitches& pending = m_pendingFeatureSwitches[config.sceneKey];
  // Merged by code: a=on, b=on followed by a=off leaves a off and b on.
  for (const auto& entry : switches) pending[entry.first] = entry.second;
}

void CZvSmartMapController::setFilterItem(const SceneConfig& config, const std::string& featureCode,
                                          const std::string& json) {
  std::vector<std::string> ids;
  if (!ParsePlacemarkIds(json, ids)) return;
  if (SmartSceneNode* node = findScene(config)) {
    node->setFilterItem(featureCode, ids);
    return;
  }
  if (config.sceneKey.empty()) return;
  // Replaces the ids for this code as a whole: 1, 2 followed by 3 leaves 3. deliverPending passes
  // them on when the scene is created.
  m_pendingFilterItems[config.sceneKey][featureCode] = std::move(ids);
}

void CZvSmartMapController::refreshSceneData(const SceneConfig& config, const std::string& data) {
  if (SmartSceneNode* node = findScene(config)) {
    node->refreshData(data);
    return;
  }
  if (config.sceneKey.empty()) return;
  // Only the latest data is kept for a scene that does not exist yet.
  m_pendingRefreshData[config.sceneKey] = data;
}

void CZvSmartMapController::updateParamFocusId(const SceneConfig& config, const std::string& value) {
  // Nothing is kept for a missing scene, in contrast to refreshSceneData.
  if (SmartSceneNode* node = findScene(config)) node->setFocusPoiId(value);
}

void CZvSmartMapController::UpdatePoiClickInfo(const SceneConfig& config, const std::string& info) {
  // Kept even without a matching scene: changeMapModeState gives it to the next smart-map scene it
  // opens.
  m_poiClickInfo = info;
  if (SmartSceneNode* node = findScene(config)) node->setRefreshExtra(info);
}

void CZvSmartMapController::cleanTileCache() {
  if (!CheckThread()) return;
  forEachScene([](SmartSceneNode& node) { node.clearTileSourceGrids(); });
}

void CZvSmartMapController::setDataStateBatch(int32_t type, void* value, std::vector<std::string>* placemarkIds,
                                              const std::string& sceneKey) {
  // The value is read as a 32-bit integer, so the caller must point to one. Null is logged as 0
  // and refused below.
  const int32_t state = value != nullptr ? *static_cast<const int32_t*>(value) : 0;
  SMART_LOGI("[this=%p]setDataStateBatch type:%d value:%d placeMarkCount:%zu sceneKey length:%zu\n",
             static_cast<void*>(this), type, state, placemarkIds != nullptr ? placemarkIds->size() : size_t{0},
             sceneKey.size());
  if (!CheckThread() || value == nullptr || placemarkIds == nullptr) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  if (sceneKey.empty()) return;
  if (SmartSceneNode* node = findScene(config)) node->setDataStateBatch(type, &state, *placemarkIds);
}

bool CZvSmartMapController::setMapPosture(veld::SmartPostureDesc& desc, const std::string& sceneKey) {
  SMART_LOGI("[this=%p]setMapPosture attribute:%d sceneKey length:%zu\n", static_cast<void*>(this), desc.nPostureAttr,
             sceneKey.size());
  if (!CheckThread() || sceneKey.empty()) return false;
  SceneConfig config;
  config.sceneKey = sceneKey;
  SmartSceneNode* node = findScene(config);
  if (node == nullptr || node->scene() == nullptr) return false;
  node->scene()->setMapPosture(desc);
  return true;
}

void CZvSmartMapController::setStyleManagerGuid(uint64_t guid) {
  if (!CheckThread()) return;
  // Remembered as well, because createKMLSceneNode gives it to scenes made later.
  m_styleManagerGuid = guid;
  forEachScene([guid](SmartSceneNode& node) {
    // A scene whose business parameters bring their own style manager
    // keeps it.
    if ((node.styleKind() & 1) != 0) return;
    node.SetStyleChanged(true);
    node.SetStyleManagerGuid(guid);
  });
}

void CZvSmartMapController::updateStyleBundleVersion(const std::string& version) {
  SMART_LOGI("[this=%p]update bundle version length: %zu", static_cast<void*>(this), version.size());
  if (!CheckThread()) return;
  m_styleBundleVersion = version;
  forEachScene([&version](SmartSceneNode& node) { node.setStyleBundleVersion(version); });
}

// --- map modes --------------------------------------------------------------

SceneConfig CZvSmartMapController::newConfigScene(const std::string& key, uint32_t engineId) {
  // Fills what mode scenes and the map-active scene share; openModeScene adds the scene id and the
  // map mode itself.
  SceneConfig config;
  config.sceneKey = key;
  config.engineId = engineId;
  config.guid = SmartMapHelper::NextSceneGuid();
  config.logicThreadId = m_host->logicThreadId();
  auto userKey = m_depsViewUserKeys.find(engineId);
  // Here the id text is the user key, whereas start uses the hash of the scene key.
  if (userKey != m_depsViewUserKeys.end()) config.sceneIdText = userKey->second;
  config.clickStoreName = m_clickStoreName;
  config.fileCachePrefix = m_fileCachePrefix;
  config.sceneType = kSceneTypeConfig;
  return config;
}

SmartSceneNode* CZvSmartMapController::openModeScene(const std::string& key, uint32_t engineId, bool service,
                                                     bool timeChanged) {
  SceneConfig lookup;
  lookup.sceneKey = key;
  lookup.engineId = engineId;
  if (SmartSceneNode* node = findScene(lookup)) {
    // The map time is not part of the scene key, so one scene serves all times of a mode and state
    // and has to refresh its tile sources when the time changes.
    if (timeChanged) node->refreshAllTileSources();
    bool visible = true;
    node->UpdateState(kSceneStateVisible, &visible);
    return node;
  }
  m_records.purgeExpiredOnce();
  if (m_depsViewUserKeys.count(engineId) == 0) return nullptr;
  SceneConfig config = newConfigScene(key, engineId);
  config.sceneId = static_cast<int64_t>(SmartMapHelper::SceneKeyHash(key));
  // Taken from the members, which changeMapModeState must therefore set before it calls this.
  config.mapMode = m_mapMode;
  config.mapTime = m_mapTime;
  config.mapState = m_mapState;
  config.modeStateValid = m_modeStateValid;
  config.serviceFlag = service;
  if (service) config.renderOrder = -1.0f;
  SmartSceneNode* node = createKMLSceneNode(config);
  if (node != nullptr) node->openScene(config);
  return node;
}

void CZvSmartMapController::changeMapModeState(const SmartModeState& state) {
  // Before the first frame nothing passes. After it, a non-zero m_needSmartMap lets only
  // kSmartMapStateAlways through.
  if (!(state.mapState == kSmartMapStateAlways || m_needSmartMap == 0) || !m_firstFrameDone) return;
  const SmartModeLists lists = m_host->modeLists();
  const uint32_t engineId = getEngineId();
  const SmartModeState old{m_mapMode, m_mapTime, m_mapState};
  std::string oldKey;
  // -1 means that no mode was set yet, so there is no old scene to hide.
  if (old.mapMode != -1) {
    oldKey = SmartMapHelper::ModeSceneKey(old.mapMode, old.mapState, false);
    SceneConfig lookup;
    lookup.sceneKey = oldKey;
    lookup.engineId = engineId;
    // Hidden even if the new key is the same: openModeScene then finds the scene and makes it
    // visible again. For a state that is not excluded, going from mode 1, time 0, state 2 to mode
    // 1, time 1, state 2 hides the scene, refreshes its tile sources and shows it.
    if (findConfigIndex(lookup) >= 0) setSceneActive(engineId, oldKey, false);
    if (IsServiceState(old, lists)) {
      lookup.sceneKey = SmartMapHelper::ModeSceneKey(old.mapMode, old.mapState, true);
      if (findConfigIndex(lookup) >= 0) setSceneActive(engineId, lookup.sceneKey, false);
    }
  }
  const std::string newKey = SmartMapHelper::ModeSceneKey(state.mapMode, state.mapState, false);
  SMART_LOGI("[this=%p]ChangeMapModeState uMapEngineID:%u, oldSceneKey:%s, newSceneKey:%s\n", static_cast<void*>(this),
             engineId, oldKey.c_str(), newKey.c_str());
  const bool timeChanged = old.mapTime != state.mapTime;
  m_mapMode = state.mapMode;
  m_mapTime = state.mapTime;
  m_mapState = state.mapState;
  m_modeStateValid = true;
  if (IsSmartMapState(state, lists)) {
    if (SmartSceneNode* node = openModeScene(newKey, engineId, false, timeChanged)) {
      // Only the smart-map scene gets the click information; the service scene below does not.
      node->setRefreshExtra(m_poiClickInfo);
    }
  }
  if (IsServiceState(state, lists)) {
    const std::string serviceKey = SmartMapHelper::ModeSceneKey(state.mapMode, state.mapState, true);
    openModeScene(serviceKey, engineId, true, timeChanged);
    SMART_LOGI("[this=%p]ChangeMapModeState uMapEngineID:%u, oldSceneKey:%s, ozkSceneKey:%s\n",
               static_cast<void*>(this), engineId, oldKey.c_str(), serviceKey.c_str());
  }
}

// --- messages ---------------------------------------------------------------

void CZvSmartMapController::onMessage(const SmartMapMessage& message) {
  if (message.type > kSmartMessageLast) return;
  switch (message.type) {
    case kSmartMessageMapActive:
      onMapActive(message);
      break;
    case kSmartMessageFirstFrame:
      if (message.engineId != getEngineId()) return;
      // Set before the call, which returns at once without it. Mode changes that came earlier were
      // dropped, so the host is asked for the current state.
      m_firstFrameDone = true;
      changeMapModeState(m_host->currentModeState());
      SMART_LOGI("[this=%p]FirstFrameComplete uEngineID: %u ", static_cast<void*>(this), message.engineId);
      break;
    case kSmartMessageBundleTheme:
      if (m_needSmartMap == 0 && m_host->smartMapFlag()) {
        m_host->updateCloudBundle(kSmartBundleRequestMode, message.text);
      }
      break;
    default:
      break;
  }
}

void CZvSmartMapController::onMapActive(const SmartMapMessage& message) {
  if (message.engineId != getEngineId() || m_needSmartMap != 0) return;
  const std::string key = SmartMapHelper::MapActiveSceneKey();
  SceneConfig lookup;
  lookup.sceneKey = key;
  lookup.engineId = message.engineId;
  if (findConfigIndex(lookup) >= 0) {
    // A scene that is already recorded is only shown or hidden.
    setSceneActive(message.engineId, key, message.value != 0);
    return;
  }
  m_records.purgeExpiredOnce();
  // A message that switches the map off does not create a scene.
  if (message.value == 0 || m_depsViewUserKeys.count(message.engineId) == 0) return;
  SceneConfig config = newConfigScene(key, message.engineId);
  if (SmartSceneNode* node = createKMLSceneNode(config)) node->openScene(config);
}

// --- records ----------------------------------------------------------------

bool CZvSmartMapController::save2LevelKvDBRecord(const std::string& section, const std::string& type,
                                                 const vitrel::Variants& content, int32_t mode) {
  // The records have no lock of their own, so false can also mean the wrong thread.
  if (!CheckThread()) return false;
  return m_records.save2Level(section, type, content, mode);
}

bool CZvSmartMapController::save1LevelKvDBRecord(const std::string& section, const vitrel::Variants& item,
                                                 int32_t mode) {
  if (!CheckThread()) return false;
  return m_records.save1Level(section, item, mode);
}

}  // namespace smartmap
