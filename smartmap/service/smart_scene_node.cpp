/*
 * Forwards a controller's calls to one scene and records what the scene was told, so settings can
 * be read back even when the node holds no scene. Setters with a record usually store first and
 * then forward; addTileSource asks the scene first, because a refusal must leave the record
 * unchanged. Taps go through SmartSceneTaps, which borrows the node's scene pointer and calls the
 * scene's selection or controller. bindFramework comes before openSceneWithData, which an unbound
 * scene refuses, and stop reaches the scene once, at the latest from the destructor.
 */
#include "smartmap/service/smart_scene_node.h"

#include <utility>

#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/smart_log.h"

namespace smartmap {

// Members initialise in declaration order: m_scene is declared before m_taps, so m_scene.get()
// already yields the moved-in scene. The same order destroys m_taps first, so its raw pointer does
// not outlive the scene.
SmartSceneNode::SmartSceneNode(const SceneConfig& config, std::unique_ptr<CZvSmartKMLScene> scene)
    : m_config(config), m_scene(std::move(scene)), m_taps(m_scene.get()) {}

// Stops the scene while it still exists; the members are destroyed only after this body.
SmartSceneNode::~SmartSceneNode() { stop(); }

void SmartSceneNode::bindFramework(vitrel::Framework* framework) {
  if (m_scene == nullptr) return;
  m_scene->bindFramework(framework);
  m_scene->registerWithFramework();
}

// The configuration passed here is not applied: m_config keeps the constructor's values, apart
// from the key changeScene sets. The node counts as opened even without a scene.
void SmartSceneNode::openScene(const SceneConfig& config) {
  (void)config;
  m_opened = true;
  if (m_scene != nullptr) m_scene->openScene();
}

bool SmartSceneNode::openSceneWithData(const SceneConfig& config, const std::string& data, int32_t value1,
                                       int32_t value2) {
  // The scene expands the data on the pool and takes it over like a loaded
  // answer; a node without a scene keeps nothing.
  const bool taken = m_scene != nullptr && m_scene->openSceneWithData(config, data, value1, value2);
  // Set only on success and not cleared on failure, so a refused call leaves an earlier open in
  // force.
  if (taken) m_opened = true;
  SMART_LOGI("[this=%p]openSceneWithData dataLen:%zu, %d, %d: %s", static_cast<void*>(this), data.size(), value1,
             value2, taken ? "taken" : "not taken");
  return taken;
}

void SmartSceneNode::UpdateState(int32_t op, void* arg) {
  // For this op `arg` must point to a bool. With a null `arg` the recorded visibility and its
  // count stay as they are, but the op is still forwarded.
  if (op == kSceneStateVisible && arg != nullptr) {
    m_visible = *static_cast<bool*>(arg);
    // Counts updates, not changes: visible, visible, hidden adds 3.
    ++m_visibilityUpdates;
  }
  if (m_scene != nullptr) m_scene->UpdateState(op, arg);
}

void SmartSceneNode::stop() {
  if (m_stopped) return;
  // Set before the scene is called, so a stop arriving again from inside that call returns at
  // once.
  m_stopped = true;
  if (m_scene != nullptr) m_scene->stop();
}

void SmartSceneNode::resetData() { invalidateContent(); }

// A node without a scene has nothing to draw, so it reports complete and does not hold up a caller
// waiting for the render.
bool SmartSceneNode::isRenderComplete() const { return m_scene == nullptr || m_scene->isRenderComplete(); }

// Changes only the node's copy of the configuration; the scene object is not called.
void SmartSceneNode::changeScene(const std::string& sceneKey) { m_config.sceneKey = sceneKey; }

void SmartSceneNode::setFeatureCodeSwitch(const FeatureSwitches& switches) {
  ++m_switchCalls;
  // Merges by code: {a: on, b: on} followed by {b: off} leaves a on and b off. The switches stay
  // in the node and are read through featureSwitches.
  for (const auto& entry : switches) m_switches[entry.first] = entry.second;
}

void SmartSceneNode::setFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds) {
  // Replaces the whole list of this feature code; earlier ids are not merged in.
  m_filterItems[featureCode] = placemarkIds;
  if (m_scene != nullptr) m_scene->controller().closedItems().SetFilterItem(featureCode, placemarkIds);
}

void SmartSceneNode::setRefreshParam(const std::string& text) {
  m_refreshParam = text;
  if (m_scene != nullptr) m_scene->setRefreshParam(text);
}

void SmartSceneNode::refreshData(const std::string& text) {
  m_refreshParam = text;
  // Counts the request even without a scene, as do the other methods that raise m_tileRequests.
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->refreshData(text);
}

bool SmartSceneNode::setRefreshExtra(const std::string& extra) {
  // An unchanged text must not trigger another request: after "a", the calls "a", "b", "b" return
  // false, true, false and add 1 to m_tileRequests.
  if (extra == m_refreshExtra) return false;
  m_refreshExtra = extra;
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->setRefreshExtra(extra);
  return true;
}

void SmartSceneNode::refreshAllTileSources() {
  ++m_tileRequests;
  if (m_scene != nullptr) m_scene->refreshAllTileSources();
}

void SmartSceneNode::setFocusPoiId(const std::string& id) {
  m_focusPoiId = id;
  if (m_scene != nullptr) m_scene->setFocusPoiId(id);
}

bool SmartSceneNode::addTileSource(const TileSourceConfig& config) {
  // A refusal returns before m_layers is touched. Without a scene there is nobody to refuse, so
  // the layer is recorded.
  if (m_scene != nullptr && !m_scene->addTileSouce(config)) return false;
  // Creates the entry or reuses the one of this layer id; a reused entry keeps its `visible`
  // value, since only zoom range and alpha are overwritten.
  SceneLayerState& state = m_layers[config.layerId];
  state.minZoom = config.minZoom;
  state.maxZoom = config.maxZoom;
  state.alpha = config.alpha;
  return true;
}

void SmartSceneNode::clearTileSourceGrids() {
  ++m_tileCacheClears;
  if (m_scene != nullptr) m_scene->clearTileSourceGrids();
}

void SmartSceneNode::rememberClosedCard(const std::string& packedPlacemarkId, const std::string& value) {
  m_closedCards[packedPlacemarkId] = value;
  if (m_scene != nullptr) m_scene->controller().closedItems().SetClosedCard(packedPlacemarkId, value);
}

void SmartSceneNode::removeTileSourcesOfLayer(int32_t layerId) {
  // Rises for an unknown layer id too, so it counts calls rather than layers removed.
  ++m_layerRemovals;
  m_layers.erase(layerId);
  if (m_scene != nullptr) m_scene->removeTileSourcesOfLayer(layerId);
}

void SmartSceneNode::setTileSourceVisible(int32_t layerId, bool visible) {
  if (m_scene != nullptr) m_scene->setTileSourceVisible(layerId, visible);
  // Looks up with find, because operator[] would add a record for a layer that was never added.
  // The scene has been told either way.
  auto it = m_layers.find(layerId);
  if (it != m_layers.end()) it->second.visible = visible;
}

void SmartSceneNode::setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha) {
  if (m_scene != nullptr) m_scene->setTileSourceZoom(layerId, minZoom, maxZoom, alpha);
  auto it = m_layers.find(layerId);
  if (it == m_layers.end()) return;
  it->second.minZoom = minZoom;
  it->second.maxZoom = maxZoom;
  it->second.alpha = alpha;
}

void SmartSceneNode::setSelectedContent(uint32_t guid, const std::string& content) {
  // Appends in call order without looking for duplicates: the same guid sent twice gives two
  // entries.
  m_selected.emplace_back(guid, content);
  if (m_scene != nullptr) m_scene->selection().setSelectedContent(guid, content);
}

void SmartSceneNode::setFullContent(const std::string& content) {
  m_fullContent = content;
  if (m_scene != nullptr) m_scene->selection().setFullContent(content);
}

void SmartSceneNode::setDataStateBatch(int32_t type, const int32_t* state, const std::vector<std::string>& ids) {
  // No copy is kept here, so without a scene the batch is dropped.
  if (m_scene != nullptr) m_scene->selection().setDataStateBatch(type, state, ids);
}

void SmartSceneNode::clearSelectedAliasId() {
  if (m_scene != nullptr) m_scene->selection().clearSelectedAliasId();
}

void SmartSceneNode::invalidateContent() {
  // Calls the scene directly instead of the node's own UpdateState; this op needs no argument.
  if (m_scene != nullptr) m_scene->UpdateState(kSceneStateChange, nullptr);
}

bool SmartSceneTaps::touchPick(int32_t mode, int32_t x, int32_t y, int32_t radius, ClickData& out) {
  // The argument order changes here: the selection takes the point first, then the mode and the
  // radius, with coordinates and radius as floats.
  return m_scene != nullptr && m_scene->selection().onTouchToSelectRenderObjs(
                                   static_cast<float>(x), static_cast<float>(y), mode, static_cast<float>(radius), out);
}

bool SmartSceneTaps::describePick(const veld::MapDataPtr& item, ClickData& out) {
  return m_scene != nullptr && m_scene->selection().describePick(item, out);
}

veld::MapDataPtr SmartSceneTaps::pickHook(int32_t mode, int32_t x, int32_t y, int32_t radius) const {
  return m_scene != nullptr ? m_scene->selection().pickHook(mode, x, y, radius) : veld::MapDataPtr();
}

bool SmartSceneTaps::highlightCard(const std::string& placemarkId, int32_t state, bool on, bool refresh) {
  return m_scene != nullptr && m_scene->selection().highlightCard(placemarkId, state, on, refresh);
}

// True means that the request reached a scene, not that a placemark was selected; the selection's
// outcome is not reported.
bool SmartSceneTaps::selectPlacemark(const std::string& selection, int32_t state, bool on, bool refresh) {
  if (m_scene == nullptr) return false;
  m_scene->selection().selectPlacemark(selection, state, on, refresh);
  return true;
}

bool SmartSceneTaps::closeCardSection(const std::string& placemarkId, const std::string& sectionId) {
  return m_scene != nullptr && m_scene->selection().closeCardSection(placemarkId, sectionId);
}

bool SmartSceneTaps::closePointCard(const std::string& dataSourceId, const std::string& placemarkId,
                                    const std::string& cardId) {
  // Point cards are closed through the controller, unlike card sections, which go through the
  // selection.
  return m_scene != nullptr && m_scene->controller().closePointCard(dataSourceId, placemarkId, cardId);
}

bool SmartSceneTaps::applyMergeRule(const std::string& mergeRuleJson) {
  return m_scene != nullptr && m_scene->selection().applyMergeRule(mergeRuleJson);
}

bool SmartSceneTaps::parseJsonAnimations(const std::string& text) {
  return m_scene != nullptr && m_scene->selection().playJsonAnimations(text);
}

bool SmartSceneTaps::postSceneEvent(int32_t code, const double position[3], const std::vector<std::string>& objectIds) {
  // Other codes are turned away before the controller sees them, so true means the placement event
  // was handed on.
  if (m_scene == nullptr || code != kSceneEventPlacement) return false;
  m_scene->controller().HandleEvent(code, position, &objectIds);
  return true;
}

bool SmartSceneTaps::placemarkPosition(const std::string& placemarkId, double position[3], bool& hasPosition) {
  // Cleared first so that both failure paths leave it false; they also leave `position` unwritten,
  // so read the coordinates only after a true result.
  hasPosition = false;
  if (m_scene == nullptr) return false;
  std::shared_ptr<veld::MapComponent> component = m_scene->selection().placemarkComponent(placemarkId);
  if (!component) return false;
  component->getPosition(position[0], position[1], position[2]);
  hasPosition = true;
  return true;
}

void SmartSceneTaps::setAction(const std::string& name, const std::string& value) {
  if (m_scene != nullptr) m_scene->selection().setAction(name, value);
}

// An empty result can mean no scene, no active action or an action stored with an empty value; the
// caller cannot tell these apart.
std::string SmartSceneTaps::getActionValue(const std::string& name) const {
  std::string value;
  if (m_scene != nullptr) m_scene->selection().getActionValue(name, value);
  return value;
}

bool SmartSceneTaps::isActionPending(const std::string& name, const std::string& value) const {
  return m_scene != nullptr && m_scene->selection().isActionPending(name, value);
}

}  // namespace smartmap
