#include "smartmap/service/smart_scene_node.h"

#include <utility>

#include "smartmap/smart_log.h"

namespace smartmap {

SmartSceneNode::SmartSceneNode(const SceneConfig& config, std::unique_ptr<CZvSmartKMLScene> scene)
    : m_config(config), m_scene(std::move(scene)) {}

SmartSceneNode::~SmartSceneNode() { stop(); }

void SmartSceneNode::bindFramework(vitrel::Framework* framework) {
  if (m_scene != nullptr) m_scene->bindFramework(framework);
}

void SmartSceneNode::openScene(const SceneConfig& config) {
  (void)config;
  m_opened = true;
  if (m_scene != nullptr) m_scene->openScene();
}

bool SmartSceneNode::openSceneWithData(const SceneConfig& config, const std::string& data, int32_t value1,
                                       int32_t value2) {
  (void)config;
  SMART_LOGI("[this=%p]openSceneWithData dataLen:%zu, %d, %d: not read", static_cast<void*>(this), data.size(), value1,
             value2);
  return false;
}

void SmartSceneNode::UpdateState(int32_t op, void* arg) {
  if (op == kSceneStateVisible && arg != nullptr) {
    m_visible = *static_cast<bool*>(arg);
    ++m_visibilityUpdates;
  }
  // The cancel of a pending highlight (flag 1) or tween (flag 2).
  if (op == kSceneStateDropActions && arg != nullptr) {
    m_taps.cancel(*static_cast<int32_t*>(arg));
  }
  if (m_scene != nullptr) m_scene->UpdateState(op, arg);
}

void SmartSceneNode::stop() {
  if (m_stopped) return;
  m_stopped = true;
  if (m_scene != nullptr) m_scene->stop();
}

void SmartSceneNode::resetData() { invalidateContent(); }

bool SmartSceneNode::isRenderComplete() const { return m_scene == nullptr || m_scene->isRenderComplete(); }

void SmartSceneNode::changeScene(const std::string& sceneKey) { m_config.sceneKey = sceneKey; }

void SmartSceneNode::setFeatureCodeSwitch(const FeatureSwitches& switches) {
  ++m_switchCalls;
  for (const auto& entry : switches) m_switches[entry.first] = entry.second;
}

void SmartSceneNode::setFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds) {
  m_filterItems[featureCode] = placemarkIds;
}

void SmartSceneNode::refreshData(const std::string& text) {
  m_refreshParam = text;
  refreshAllTileSources();
}

bool SmartSceneNode::setRefreshExtra(const std::string& extra) {
  if (extra == m_refreshExtra) return false;
  m_refreshExtra = extra;
  refreshAllTileSources();
  return true;
}

void SmartSceneNode::rememberClosedCard(const std::string& packedPlacemarkId, const std::string& value) {
  m_closedCards[packedPlacemarkId] = value;
}

void SmartSceneNode::removeTileSourcesOfLayer(int32_t layerId) {
  ++m_layerRemovals;
  m_layers.erase(layerId);
}

void SmartSceneNode::setTileSourceVisible(int32_t layerId, bool visible) {
  auto it = m_layers.find(layerId);
  if (it != m_layers.end()) it->second.visible = visible;
}

void SmartSceneNode::setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha) {
  auto it = m_layers.find(layerId);
  if (it == m_layers.end()) return;
  it->second.minZoom = minZoom;
  it->second.maxZoom = maxZoom;
  it->second.alpha = alpha;
}

void SmartSceneNode::setSelectedContent(uint32_t guid, const std::string& content) {
  m_selected.emplace_back(guid, content);
}

void SmartSceneNode::invalidateContent() {
  if (m_scene != nullptr) m_scene->UpdateState(kSceneStateChange, nullptr);
}

bool SmartSceneTaps::touchPick(int32_t, int32_t, int32_t, int32_t, ClickData&) { return false; }

bool SmartSceneTaps::highlightCard(const std::string&, int32_t, bool, bool) { return false; }

bool SmartSceneTaps::selectPlacemark(const std::string&, int32_t, bool, bool) { return false; }

bool SmartSceneTaps::closeCardSection(const std::string&, const std::string&) { return false; }

bool SmartSceneTaps::closePointCard(const std::string&, const std::string&, const std::string&) { return false; }

bool SmartSceneTaps::applyMergeRule(const std::string&) { return false; }

bool SmartSceneTaps::parseJsonAnimations(const std::string&) { return false; }

bool SmartSceneTaps::postSceneEvent(int32_t, const double[3], const std::vector<std::string>&) { return false; }

bool SmartSceneTaps::placemarkPosition(const std::string&, double[3], bool& hasPosition) {
  hasPosition = false;
  return false;
}

std::string SmartSceneTaps::getActionValue(const std::string& name) const {
  auto it = m_actions.find(name);
  return it != m_actions.end() ? it->second : std::string();
}

bool SmartSceneTaps::isActionPending(const std::string& name, const std::string& value) const {
  auto it = m_actions.find(name);
  return it != m_actions.end() && !value.empty() && it->second == value;
}

void SmartSceneTaps::cancel(int32_t flag) {
  if (flag == kSceneCancelHighlight) m_actions.erase(kSceneActionHighlight);
  if (flag == kSceneCancelTween) m_actions.erase(kSceneActionTween);
  if (flag == kSceneCancelAll) m_actions.clear();
}

}  // namespace smartmap
