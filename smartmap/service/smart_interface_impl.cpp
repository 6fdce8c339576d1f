// The smart-map interface of a view (CZvSmartInterfaceImpl): its commands
// applied to the controller and the scenes, read off the controller that
// owns it; the class is declared below the controller, its body built on
// it.
#include <inttypes.h>
#include <stdio.h>

#include <set>
#include <utility>

#include "render/system/technique.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_map_helper.h"

namespace smartmap {

namespace {

// The low bits of a style kind a business block keeps.
constexpr int32_t kStyleKindMask = 3;
// The style state of a card whose rule group was switched off.
constexpr int32_t kSmartStyleValueOff = -1;

// Callers pair the code with the record type by hand. handleCommand later downcasts on the code
// alone with static_cast, so a code created with a different record type than its case expects
// would read the wrong fields. A new command needs the same type in both places.
template <typename T>
std::shared_ptr<T> MakeCommand(int32_t code) {
  return std::make_shared<T>(code);
}

}  // namespace

// --- the handle ----------------------------------------------------------------

void SmartInterfaceHandle::setShowContent(bool show) {
  // Every forwarder tests m_target, which is how a handle a host still holds after the interface
  // is destroyed turns into a no-op instead of a call through a dead pointer.
  if (m_target != nullptr) m_target->setShowContent(show);
}

void SmartInterfaceHandle::openScene(const std::string& sceneKey, const std::string& param) {
  if (m_target != nullptr) m_target->openScene(sceneKey, param);
}

void SmartInterfaceHandle::removeSceneWithKey(const std::string& sceneKey) {
  if (m_target != nullptr) m_target->removeSceneWithKey(sceneKey);
}

void SmartInterfaceHandle::setSceneVisible(const std::string& sceneKey, bool visible) {
  if (m_target != nullptr) m_target->setSceneVisible(sceneKey, visible);
}

void SmartInterfaceHandle::changeScene(const std::string& sceneKey) {
  if (m_target != nullptr) m_target->changeScene(sceneKey);
}

void SmartInterfaceHandle::refreshScene(const std::string& sceneKey, const std::string& param) {
  if (m_target != nullptr) m_target->refreshScene(sceneKey, param);
}

uint32_t SmartInterfaceHandle::setSelectedContent(const std::string& inputJson, const std::string& sceneKey) {
  // Zero is the answer of a detached handle. A live target returns the id it drew for this
  // selection, even though the selection itself is applied later.
  return m_target != nullptr ? m_target->setSelectedContent(inputJson, sceneKey) : 0;
}

void SmartInterfaceHandle::cleanCache(const std::string& sceneKey) {
  if (m_target != nullptr) m_target->cleanCache(sceneKey);
}

void SmartInterfaceHandle::setAlphaContent(double alpha, const std::string& sceneKey) {
  if (m_target != nullptr) m_target->setAlphaContent(alpha, sceneKey);
}

void SmartInterfaceHandle::setFeatureDataOn(const std::string& strJson, const std::string& sceneKey) {
  if (m_target != nullptr) m_target->setFeatureDataOn(strJson, sceneKey);
}

void SmartInterfaceHandle::setFeatureDataOff(const std::string& strJson, const std::string& sceneKey) {
  if (m_target != nullptr) m_target->setFeatureDataOff(strJson, sceneKey);
}

void SmartInterfaceHandle::setFilterItem(const std::string& featureCode, const std::string& jsonData,
                                         const std::string& sceneKey) {
  if (m_target != nullptr) m_target->setFilterItem(featureCode, jsonData, sceneKey);
}

void SmartInterfaceHandle::setTimeLineAnimationParam(const std::string& strJson, const std::string& sceneKey) {
  if (m_target != nullptr) m_target->setTimeLineAnimationParam(strJson, sceneKey);
}

// --- the interface -------------------------------------------------------------

CZvSmartInterfaceImpl::CZvSmartInterfaceImpl(CZvSmartMapController* controller)
    : m_controller(controller),
      m_handle(vitrel::MakeSmart<SmartInterfaceHandle>(this)),
      m_gate(std::make_shared<SmartCommandGate>(this)) {
  // The engine id is read once here and copied into the scene configs built below, so lookups stay
  // bound to this engine. With a null controller the member keeps its declared value, and the
  // operations that need a controller return early.
  if (m_controller != nullptr) m_engineId = m_controller->getEngineId();
}

// The order matters. The handle is cut off first so that no new host call can arrive, then the
// gate is closed so that no posted work is running or can start, and only then are the timers and
// the controller pointer, which that work uses, let go.
CZvSmartInterfaceImpl::~CZvSmartInterfaceImpl() {
  // Hosts may still hold the handle: it forwards nothing from now on.
  m_handle->detach();
  m_handle.Reset();
  // A command running on the logic thread finishes first.
  closeCommands();
  m_immersiveTimers.reset();
  m_controller = nullptr;
}

bool CZvSmartInterfaceImpl::initialise() {
  // This guid names the default scene. Commands with an empty scene key fall back to it through
  // namedScene, so initialise has to run before such commands are handled.
  m_kmlSceneGuid = SmartMapHelper::NextSceneGuid();
  m_objectId = vitrel::NextUniqueId();
  return true;
}

// Guards most of the synchronous operations. They do not hop threads: off the logic thread they
// return at once with false, null or untouched output. A null controller also yields false, so
// code after a passed check may dereference m_controller without testing it again.
bool CZvSmartInterfaceImpl::onLogicThread() const {
  if (m_controller == nullptr) return false;
  SmartControllerHost* host = m_controller->host();
  return host->currentThreadId() == host->logicThreadId();
}

// Common exit of the asynchronous setters. The result of postWork is dropped, so a command refused
// because the gate is closed or the controller is gone disappears without any signal to the
// caller.
void CZvSmartInterfaceImpl::post(std::shared_ptr<SmartCommand> command) {
  if (command == nullptr) return;
  // The caller's reference goes when this returns; the posted function
  // keeps the record until it has run.
  postWork([command](CZvSmartInterfaceImpl& smart) { smart.handleCommand(command); });
}

bool CZvSmartInterfaceImpl::postWork(std::function<void(CZvSmartInterfaceImpl&)> work) {
  // The isOpen test only avoids queueing work that is already pointless. The gate can still close
  // between posting and running, so the decision that counts is the one gate->run makes on the
  // logic thread.
  if (m_controller == nullptr || !work || !m_gate->isOpen()) return false;
  // The function holds the gate, which outlives the interface: the work
  // runs under the gate's lock, so the interface (and its controller)
  // cannot go while it runs, and nothing runs once they went.
  std::shared_ptr<SmartCommandGate> gate = m_gate;
  // The lambda captures the gate and the work but not this, because it may still sit in the host's
  // queue after the interface has been destroyed. The result tells whether the host took the
  // function, not whether the work ran.
  return m_controller->host()->postToLogic([gate, work]() { gate->run(work); });
}

void CZvSmartInterfaceImpl::closeCommands() { m_gate->close(); }

// --- posted operations ------------------------------------------------------

void CZvSmartInterfaceImpl::setShowContent(bool show) {
  auto command = MakeCommand<SmartFlagCommand>(kSmartCommandShowContent);
  command->show = show;
  post(std::move(command));
  // Logging after the post is fine because it reads the arguments and members, not the command,
  // whose pointer was moved away. The other operations log the lengths of keys and payloads rather
  // than their text, and new ones should do the same.
  SMART_LOGI("[this=%p]SetShowContent m_nKmlSceneGuid: %d, bShow: %d \n", static_cast<void*>(this), m_kmlSceneGuid,
             show ? 1 : 0);
}

void CZvSmartInterfaceImpl::openScene(const std::string& sceneKey, const std::string& param) {
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandOpenScene);
  command->sceneKey = sceneKey;
  command->param = param;
  post(std::move(command));
  SMART_LOGI("[this=%p]openScene sceneKey length: %zu \n", static_cast<void*>(this), sceneKey.size());
}

void CZvSmartInterfaceImpl::openScene(const veld::SmartBusiHandledSceneParams& params) {
  // A business scene is found again by its key alone, so an empty key is refused here. The handler
  // refuses it as well, which covers the plain overload that posts without checking.
  if (params.sceneKey.empty()) return;
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandOpenScene);
  command->sceneKey = params.sceneKey;
  // The presence of this block, not any value in it, is what makes the handler open a package
  // scene. The plain overload leaves it null.
  command->business = std::make_unique<SmartBusinessBlock>();
  // Only the two lowest bits survive: a kind of 5 is stored as 1, and a kind of 4 becomes 0, which
  // the handler treats as no style kind given.
  command->business->styleKind = params.styleKind & kStyleKindMask;
  command->business->flag = params.flag;
  command->business->styleManagerGuid = params.styleManagerGuid;
  command->business->coordinateMode = params.coordinateMode;
  command->business->collisionSwitch = params.collisionSwitch;
  post(std::move(command));
  SMART_LOGI("[this=%p]Open business hanlded scene sceneKey length: %zu \n", static_cast<void*>(this),
             params.sceneKey.size());
}

// Although it must be called on the logic thread, the origin still goes through the queue, so it
// takes effect behind commands already posted, such as the openScene that creates the scene. True
// means the command was passed to post. The handler may still skip it when the scene is absent or
// is not a package scene with a local converter.
bool CZvSmartInterfaceImpl::setSceneOrigin(const std::string& sceneKey, double longitude, double latitude,
                                           double height) {
  if (sceneKey.empty() || !onLogicThread()) return false;
  auto command = MakeCommand<SmartSceneOriginCommand>(kSmartCommandSceneOrigin);
  command->sceneKey = sceneKey;
  command->x = longitude;
  command->y = latitude;
  command->z = height;
  post(std::move(command));
  return true;
}

void CZvSmartInterfaceImpl::removeSceneWithKey(const std::string& sceneKey) {
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandRemoveScene);
  command->sceneKey = sceneKey;
  post(std::move(command));
  SMART_LOGI("[this=%p]removeSceneWithKey sceneKey length: %zu, \n", static_cast<void*>(this), sceneKey.size());
}

void CZvSmartInterfaceImpl::setSceneVisible(const std::string& sceneKey, bool visible) {
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandSceneVisible);
  command->sceneKey = sceneKey;
  command->visible = visible;
  post(std::move(command));
  SMART_LOGI("[this=%p]setSceneVisible sceneKey length: %zu, bShow: %d \n", static_cast<void*>(this), sceneKey.size(),
             visible ? 1 : 0);
}

void CZvSmartInterfaceImpl::changeScene(const std::string& sceneKey) {
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandChangeScene);
  command->sceneKey = sceneKey;
  post(std::move(command));
  SMART_LOGI("[this=%p]changeScene sceneKey length: %zu, \n", static_cast<void*>(this), sceneKey.size());
}

void CZvSmartInterfaceImpl::refreshScene(const std::string& sceneKey, const std::string& param) {
  auto command = MakeCommand<SmartSceneTextCommand>(kSmartCommandRefreshScene);
  command->sceneKey = sceneKey;
  command->text = param;
  post(std::move(command));
  SMART_LOGI("[this=%p]refreshScene sceneKey length: %zu, refresh param length: %zu. \n", static_cast<void*>(this),
             sceneKey.size(), param.size());
}

void CZvSmartInterfaceImpl::openSceneWithPBData(const std::string& sceneKey, const std::string& data, int32_t value1,
                                                int32_t value2) {
  // Both the key and the data are required. Dropping the call here means an empty payload never
  // creates a scene that would have nothing to show.
  if (sceneKey.empty() || data.empty()) return;
  auto command = MakeCommand<SmartSceneContentCommand>(kSmartCommandOpenSceneWithData);
  command->sceneKey = sceneKey;
  command->content = data;
  command->value1 = value1;
  command->value2 = value2;
  post(std::move(command));
  SMART_LOGI("[this=%p]openSceneWithPBData sceneKey length:%zu, dataLen:%zu \n", static_cast<void*>(this),
             sceneKey.size(), data.size());
}

void CZvSmartInterfaceImpl::changeCardAnimationState(const std::string& poiId, int32_t state, int32_t type) {
  if (poiId.empty()) return;
  auto command = MakeCommand<SmartCardAnimationCommand>(kSmartCommandCardAnimation);
  command->param.poiId = poiId;
  command->param.state = state;
  command->param.changeType = type;
  post(std::move(command));
  SMART_LOGI("[this=%p]ImmersiveEnter state %d,poi length: %zu,type:%d", static_cast<void*>(this), state, poiId.size(),
             type);
}

uint32_t CZvSmartInterfaceImpl::setSelectedContent(const std::string& inputJson, std::string sceneKey) {
  // The id is drawn on the calling thread before posting, so the caller has it at once and the
  // scene receives the same number with the content later. It is returned even when no scene
  // matches the key, so it does not confirm a selection.
  const uint32_t guid = vitrel::NextUniqueId();
  auto command = MakeCommand<SmartSceneContentCommand>(kSmartCommandSelectedContent);
  command->sceneKey = std::move(sceneKey);
  command->content = inputJson;
  command->guid = guid;
  // The length must be taken before the post: the string was moved into the command, and the
  // command pointer is moved away on the next line, so neither can be read for the log afterwards.
  const size_t keyLength = command->sceneKey.size();
  post(std::move(command));
  SMART_LOGI("[this=%p]setSelectedContent sceneKey length: %zu, guid: %u, inputJson length:%zu \n",
             static_cast<void*>(this), keyLength, guid, inputJson.size());
  return guid;
}

void CZvSmartInterfaceImpl::cleanCache(std::string sceneKey) {
  // Read before the key is moved into the command, because a moved-from string has no dependable
  // size. The other setters that take the key by value follow the same order.
  const size_t keyLength = sceneKey.size();
  auto command = MakeCommand<SmartSceneCommand>(kSmartCommandCleanCache);
  command->sceneKey = std::move(sceneKey);
  post(std::move(command));
  SMART_LOGI("[this=%p]cleanCache sceneKey length: %zu \n", static_cast<void*>(this), keyLength);
}

void CZvSmartInterfaceImpl::cleanAllCache() {
  // No key is filled in, since the handler for this code clears the controller's tile cache and
  // never looks at one.
  post(MakeCommand<SmartSceneCommand>(kSmartCommandCleanAllCache));
  SMART_LOGI("[this=%p]cleanAllCache\n", static_cast<void*>(this));
}

void CZvSmartInterfaceImpl::setAlphaContent(double alpha, std::string sceneKey) {
  const size_t keyLength = sceneKey.size();
  auto command = MakeCommand<SmartSceneContentCommand>(kSmartCommandAlphaContent);
  command->sceneKey = std::move(sceneKey);
  // The command stores a float, so the double is narrowed here, while the log line prints the
  // value as it was passed in.
  command->alpha = static_cast<float>(alpha);
  post(std::move(command));
  SMART_LOGI("[this=%p]setAlphaContent sceneKey length: %zu, Alpha: %f\n", static_cast<void*>(this), keyLength, alpha);
}

void CZvSmartInterfaceImpl::setFeatureDataOn(const std::string& strJson, std::string sceneKey) {
  const size_t keyLength = sceneKey.size();
  auto command = MakeCommand<SmartSceneTextCommand>(kSmartCommandFeatureOn);
  command->sceneKey = std::move(sceneKey);
  command->text = strJson;
  post(std::move(command));
  SMART_LOGI("[this=%p]setFeatureDataOn sceneKey length: %zu, strJson length: %zu \n", static_cast<void*>(this),
             keyLength, strJson.size());
}

void CZvSmartInterfaceImpl::setFeatureDataOff(const std::string& strJson, std::string sceneKey) {
  const size_t keyLength = sceneKey.size();
  auto command = MakeCommand<SmartSceneTextCommand>(kSmartCommandFeatureOff);
  command->sceneKey = std::move(sceneKey);
  command->text = strJson;
  post(std::move(command));
  SMART_LOGI("[this=%p]setFeatureDataOff sceneKey length: %zu, strJson length: %zu \n", static_cast<void*>(this),
             keyLength, strJson.size());
}

void CZvSmartInterfaceImpl::updateStyleBundleVersion(const std::string& version) {
  auto command = MakeCommand<SmartStyleVersionCommand>(kSmartCommandStyleVersion);
  command->version = version;
  post(std::move(command));
}

void CZvSmartInterfaceImpl::setFilterItem(const std::string& featureCode, const std::string& jsonData,
                                          const std::string& sceneKey) {
  auto command = MakeCommand<SmartFilterItemCommand>(kSmartCommandFilterItem);
  command->sceneKey = sceneKey;
  command->featureCode = featureCode;
  command->jsonData = jsonData;
  post(std::move(command));
  SMART_LOGI("[this=%p]setFilterItem sceneKey length: %zu, featureCode length: %zu, jsonData length: %zu \n",
             static_cast<void*>(this), sceneKey.size(), featureCode.size(), jsonData.size());
}

void CZvSmartInterfaceImpl::setTimeLineAnimationParam(const std::string& strJson, const std::string& sceneKey) {
  auto command = MakeCommand<SmartSceneTextCommand>(kSmartCommandTimeLine);
  command->sceneKey = sceneKey;
  command->text = strJson;
  post(std::move(command));
  SMART_LOGE("[this=%p]setTimeLineAnimationParam sceneKey length: %zu, strJson length: %zu \n",
             static_cast<void*>(this), sceneKey.size(), strJson.size());
}

// --- synchronous operations -------------------------------------------------

void CZvSmartInterfaceImpl::setSceneVisibleSync(const std::string& sceneKey, bool visible) {
  // Unlike the posted setSceneVisible, this form does not fall back to the default scene: an empty
  // key does nothing. Off the logic thread the call is dropped rather than queued.
  if (sceneKey.empty() || !onLogicThread()) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = m_engineId;
  SmartSceneNode* node = m_controller->findScene(config);
  if (node == nullptr) return;
  node->UpdateState(kSceneStateVisible, &visible);
  // The labels are refreshed after the state change so that the refresh works from the new
  // visibility. The posted command uses the same two steps in the same order, and the two paths
  // should stay alike.
  m_controller->host()->refreshLabelsImmediately(kSmartLabelRefreshSource);
}

void CZvSmartInterfaceImpl::updateParamFocusId(const std::string& sceneKey, const std::string& param) {
  if (m_controller == nullptr) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = m_engineId;
  if (!sceneKey.empty()) m_controller->updateParamFocusId(config, param);
  SMART_LOGI("[this=%p]updateParamFocusId sceneKey length: %zu, refresh param length: %zu. \n",
             static_cast<void*>(this), sceneKey.size(), param.size());
}

void CZvSmartInterfaceImpl::UpdatePoiClickInfo(const std::string& sceneKey, const std::string& poiClickInfo) {
  if (m_controller == nullptr) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = m_engineId;
  m_controller->UpdatePoiClickInfo(config, poiClickInfo);
  SMART_LOGI("[this=%p]sceneKey length: %zu, poiClickInfo length: %zu\n", static_cast<void*>(this), sceneKey.size(),
             poiClickInfo.size());
}

// Drops only the grids of the scene's tile sources and does so before returning. The posted
// cleanCache goes through invalidateContent instead, so the two are not interchangeable. An empty
// key selects the default scene in both.
void CZvSmartInterfaceImpl::cleanTileCacheSync(std::string sceneKey) {
  if (!onLogicThread()) return;
  SMART_LOGI("[this=%p]cleanCacheSync sceneKey length: %zu", static_cast<void*>(this), sceneKey.size());
  SceneConfig config;
  if (SmartSceneNode* node = namedScene(sceneKey, config)) node->clearTileSourceGrids();
}

void CZvSmartInterfaceImpl::getMapDataByFeatureCodes(const std::vector<std::string>& featureCodes,
                                                     std::vector<veld::MapDataPtr>& out, int32_t lowestZoom,
                                                     int32_t highestZoom) {
  if (!onLogicThread() || featureCodes.empty()) return;
  // The set removes repeated codes, so a code listed twice is looked for once, and it is built a
  // single time for all scenes. The output vector is handed to each scene in turn and is not
  // cleared here.
  const std::set<std::string> features(featureCodes.begin(), featureCodes.end());
  m_controller->forEachScene([&](SmartSceneNode& node) {
    if (CZvSmartKMLScene* scene = node.scene()) CollectSceneRenderItems(*scene, features, out, lowestZoom, highestZoom);
  });
}

std::shared_ptr<CZvSmartMapCloneObject> CZvSmartInterfaceImpl::pickBusinessScene(const std::string& sceneKey, int32_t x,
                                                                                 int32_t y, int32_t radius) {
  if (!onLogicThread() || sceneKey.empty() || m_selectionHandler == nullptr) return nullptr;
  SceneConfig config;
  SmartSceneNode* node = namedScene(sceneKey, config);
  // Only package scenes, the type openScene assigns when a business block is present, can be
  // picked. A key that names another kind of scene gives null, the same answer as an unknown key.
  if (node == nullptr || node->config().sceneType != kSceneTypePackage) return nullptr;
  return m_selectionHandler->pickClone(*node, x, y, radius);
}

bool CZvSmartInterfaceImpl::onTouchToSelectRenderObjs(int32_t winx, int32_t winy, int32_t radius,
                                                      std::string& mapEvents, bool& isClicked, int32_t* outIndex,
                                                      std::unique_ptr<veld::MapPoi>& poi) {
  // Cleared before any check, so the caller reads false instead of a stale value when the touch is
  // refused for a wrong thread or a missing selection handler.
  isClicked = false;
  if (!onLogicThread() || m_selectionHandler == nullptr) return false;
  std::vector<int32_t> guids;
  m_controller->collectSceneGuids(m_engineId, guids);
  SMART_LOGI("[this=%p] smartmap SelectRenderObjs vecGuid.size = %zu \n", static_cast<void*>(this), guids.size());
  return m_selectionHandler->selectRenderObjs(guids, winx, winy, radius, mapEvents, isClicked, outIndex, poi);
}

void CZvSmartInterfaceImpl::updateComponentStyle(uint64_t styleTableId, uint32_t ruleGroupId, bool on) {
  if (!onLogicThread()) return;
  std::vector<SmartStyleRule> rules;
  // Finding the rules comes first because it is the cheap way out: with no rule for the table and
  // group there is no need to walk the scenes and gather their components.
  if (!m_controller->host()->findStyleRules(styleTableId, ruleGroupId, rules) || rules.empty()) return;
  // The cards of all scenes are gathered once and then tested against every rule, so the scenes
  // are not walked again per rule. The shared pointers keep the components alive for the whole
  // loop.
  std::vector<std::shared_ptr<veld::MapComponent>> cards;
  const float zoom = ViewCameraZoom(m_controller->host()->framework());
  m_controller->forEachScene([&cards, zoom](SmartSceneNode& node) {
    if (CZvSmartKMLScene* scene = node.scene()) CollectSceneComponents(*scene, zoom, cards);
  });
  for (const SmartStyleRule& rule : rules) {
    const std::set<uint64_t> keys(rule.styleKeys.begin(), rule.styleKeys.end());
    // Switching off does not restore an earlier style; it sets the off state -1 on the matching
    // cards. For example, a rule with value 2 gives its cards state 2 when on and -1 when off.
    const int32_t state = on ? static_cast<int32_t>(rule.styleValue) : kSmartStyleValueOff;
    for (const auto& component : cards) {
      if (component == nullptr || component->getKind() != veld::kComponentKindStandardCard) continue;
      const veld::MapData* item = component->getData();
      // Rules are applied in list order, so when two of them contain the same style key the later
      // one decides the card's final state. Components without data have no key to match and are
      // left alone.
      if (item != nullptr && keys.count(item->getStyleRuleKey()) != 0) component->UpdateStyleData(state);
    }
  }
}

void CZvSmartInterfaceImpl::collectCollisionRenderObjs(std::vector<std::shared_ptr<veld::MapComponent>>& out) {
  if (!onLogicThread()) return;
  vitrel::Framework* framework = m_controller->host()->framework();
  const float zoom = ViewCameraZoom(framework);
  m_controller->forEachScene([&](SmartSceneNode& node) {
    CZvSmartKMLScene* scene = node.scene();
    // Collision is a per-scene switch, set from the business block when the scene is opened, so
    // scenes that have it off contribute nothing and their components are not even collected.
    if (scene == nullptr || !node.collisionOn()) return;
    std::vector<std::shared_ptr<veld::MapComponent>> components;
    CollectSceneComponents(*scene, zoom, components);
    for (auto& component : components) {
      if (component == nullptr || component->getKind() != veld::kComponentKindStandardCard) continue;
      const veld::MapData* item = component->getData();
      if (item == nullptr || !item->isVisible() || !component->CanCollision(framework)) continue;
      // The local list is fresh for each scene and is thrown away after the loop, so the pointer
      // can be moved out of it. Results are appended, and whatever the caller already had in the
      // vector stays.
      out.push_back(std::move(component));
    }
  });
}

void CZvSmartInterfaceImpl::collectFrequencyKeys(SmartFrequencyKeys& perTile, std::vector<uint64_t>& others) {
  if (!onLogicThread()) return;
  const float zoom = ViewCameraZoom(m_controller->host()->framework());
  m_controller->forEachScene([&](SmartSceneNode& node) {
    if (CZvSmartKMLScene* scene = node.scene()) CollectSceneFrequencyKeys(*scene, zoom, perTile, others);
  });
}

void CZvSmartInterfaceImpl::clearSelectedAliasId() {
  if (!onLogicThread()) return;
  m_controller->forEachScene([](SmartSceneNode& node) { node.clearSelectedAliasId(); });
}

bool CZvSmartInterfaceImpl::setMapPosture(veld::SmartPostureDesc& desc, const std::string& sceneKey) {
  if (!onLogicThread()) return false;
  return m_controller->setMapPosture(desc, sceneKey);
}

void CZvSmartInterfaceImpl::setDataStateBatch(int32_t type, void* value, std::vector<std::string>* placemarkIds,
                                              const std::string& sceneKey) {
  if (!onLogicThread()) return;
  m_controller->setDataStateBatch(type, value, placemarkIds, sceneKey);
}

bool CZvSmartInterfaceImpl::handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents) {
  if (poi == nullptr || m_selectionHandler == nullptr) return false;
  return m_selectionHandler->handleSelectedPoi(poi, mapEvents);
}

SmartGpsPosition CZvSmartInterfaceImpl::getGPSLocation() {
  // Without a controller the caller gets a default-constructed position, not an error, so a
  // default value may simply mean that no source was available.
  return m_controller != nullptr ? m_controller->getGPSLocation() : SmartGpsPosition();
}

void CZvSmartInterfaceImpl::setStyleManagerGuid(uint64_t guid) {
  if (!onLogicThread()) return;
  m_controller->setStyleManagerGuid(guid);
}

void CZvSmartInterfaceImpl::dispatchSceneMessage(const SmartMapMessage& message, int32_t guid) {
  // The cast keeps the bit pattern, so a negative guid arrives as a large unsigned one: -1 becomes
  // 4294967295.
  if (m_controller != nullptr) m_controller->dispatchMessage(message, static_cast<uint32_t>(guid));
}

void CZvSmartInterfaceImpl::refreshSceneParams(const std::string& sceneKey) {
  if (m_controller == nullptr || sceneKey.empty()) return;
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = m_engineId;
  if (SmartSceneNode* node = m_controller->findScene(config)) node->refreshAllTileSources();
}

bool CZvSmartInterfaceImpl::isAllScenesReady() {
  // With no controller, or with no scenes at all, nothing is pending and the answer is true, so a
  // caller waiting for readiness is not held up forever.
  if (m_controller == nullptr) return true;
  bool ready = true;
  // The short circuit means that once one scene is unfinished the remaining ones are visited but
  // no longer asked, so isRenderComplete must not be relied on to run for each scene.
  m_controller->forEachScene([&ready](SmartSceneNode& node) { ready = ready && node.isRenderComplete(); });
  return ready;
}

void CZvSmartInterfaceImpl::changeMapModeState(const SmartModeState& state) {
  if (!onLogicThread()) return;
  m_controller->changeMapModeState(state);
}

// --- the logic thread's side --------------------------------------------------

ImmersiveCardTimers::Reporter CZvSmartInterfaceImpl::reporter() {
  SmartControllerHost* host = m_controller->host();
  // An empty reporter stands for nobody listening. Callers pass it on as it is, so the timers have
  // to cope with a function that cannot be called.
  if (!host->hasHostEventSink()) return ImmersiveCardTimers::Reporter();
  const uint32_t engineId = m_engineId;
  // The lambda holds the host pointer and a copy of the engine id rather than this, so it does not
  // depend on the interface, but it is valid only as long as the host is.
  return [host, engineId](int32_t code, int32_t state, const std::string& poiId) {
    host->reportCardAnimation(engineId, code, state, poiId);
  };
}

void CZvSmartInterfaceImpl::onLogicFrame(int32_t code) {
  // The timers exist only after the first card animation command, so until then frames end here.
  // Frames with another code are ignored.
  if (code != kSmartLogicFrameCode || m_controller == nullptr || m_immersiveTimers == nullptr) return;
  // With no timer running, the frame ends before a reporter is built, which keeps the idle case
  // cheap on a path that runs per frame.
  if (m_immersiveTimers->size() == 0) return;
  m_immersiveTimers->onFrame(reporter());
}

void CZvSmartInterfaceImpl::handleCardAnimation(const veld::CardAnimationStateChangeMsgParam& param) {
  SmartControllerHost* host = m_controller->host();
  // A card that is not found, or an empty id, is passed on as null, so the timers still see the
  // state change and must accept a missing card.
  std::shared_ptr<ImmersiveCard> card = param.poiId.empty() ? nullptr : host->findImmersiveCard(param.poiId);
  if (m_immersiveTimers == nullptr) {
    // The clock comes from the host, so the timers share its notion of now. The lambda captures
    // only the host pointer, and the timers keep it for as long as they live.
    m_immersiveTimers = std::make_unique<ImmersiveCardTimers>([host]() { return host->nowMillis(); });
  }
  m_immersiveTimers->handle(param, card, reporter());
}

// Resolves a command's target: a non-empty key selects by key, an empty one selects the default
// scene by guid, and only one of the two is filled in. The config is an output too, since callers
// go on to use it for creating or removing the scene. m_controller must not be null here, which
// callers ensure beforehand.
SmartSceneNode* CZvSmartInterfaceImpl::namedScene(const std::string& sceneKey, SceneConfig& config) {
  config.engineId = m_engineId;
  if (!sceneKey.empty()) {
    config.sceneKey = sceneKey;
  } else {
    config.guid = m_kmlSceneGuid;
  }
  return m_controller->findScene(config);
}

// Completes a config and creates the node from it. The guid, and for openScene the parameter and
// scene type, must already be set by the caller, because this method fills in only the key, the
// values derived from it, the controller's storage names and the engine id. The result can be
// null, and callers check for that.
SmartSceneNode* CZvSmartInterfaceImpl::createScene(SceneConfig& config, const std::string& sceneKey) {
  config.sceneKey = sceneKey;
  const uint32_t hash = SmartMapHelper::SceneKeyHash(sceneKey);
  // The id is derived from the key's hash, so the same key gives the same id each time the scene
  // is opened, whereas the guid is drawn anew. Widening to 64 bits keeps the unsigned hash from
  // turning negative.
  config.sceneId = static_cast<int64_t>(hash);
  char text[256];
  snprintf(text, sizeof text, "%ld", static_cast<long>(hash));
  config.sceneIdText = text;
  config.clickStoreName = m_controller->clickStoreName();
  config.fileCachePrefix = m_controller->fileCachePrefix();
  config.engineId = m_engineId;
  return m_controller->createKMLSceneNode(config);
}

void CZvSmartInterfaceImpl::invalidate(SmartSceneNode& node) { node.invalidateContent(); }

void CZvSmartInterfaceImpl::handleCommand(const std::shared_ptr<SmartCommand>& command) {
  // Runs on the logic thread under the gate's lock, reached through post. The null test of the
  // controller here covers all the cases below, including handleSceneCommand and namedScene, which
  // use the pointer unchecked.
  if (m_controller == nullptr || command == nullptr || command->type > kSmartCommandLast) return;
  switch (command->type) {
    case kSmartCommandShowContent: {
      const auto& flag = static_cast<const SmartFlagCommand&>(*command);
      if (flag.show) return;
      SceneConfig config;
      config.engineId = m_engineId;
      config.guid = m_kmlSceneGuid;
      // The config carries the engine id and the default guid but no key, so hiding the content
      // removes the default scene only and leaves scenes opened by key alone.
      m_controller->RemoveSceneNode(config);
      return;
    }
    case kSmartCommandSceneVisible:
    case kSmartCommandChangeScene:
    case kSmartCommandCleanCache:
    case kSmartCommandCleanAllCache:
    case kSmartCommandRemoveScene:
    case kSmartCommandOpenScene:
      // These six codes share one record type, which is what makes the single downcast valid. A
      // code whose command uses another record must not be added to this group.
      handleSceneCommand(static_cast<const SmartSceneCommand&>(*command));
      return;
    case kSmartCommandRefreshScene: {
      const auto& text = static_cast<const SmartSceneTextCommand&>(*command);
      SceneConfig config;
      config.engineId = m_engineId;
      config.sceneKey = text.sceneKey;
      m_controller->refreshSceneData(config, text.text);
      return;
    }
    case kSmartCommandCardAnimation:
      handleCardAnimation(static_cast<const SmartCardAnimationCommand&>(*command).param);
      return;
    case kSmartCommandAlphaContent: {
      // What alpha does to a scene is not settled: the scene is looked up
      // and nothing is applied.
      SceneConfig config;
      namedScene(static_cast<const SmartSceneContentCommand&>(*command).sceneKey, config);
      return;
    }
    case kSmartCommandSelectedContent:
    case kSmartCommandFullContent: {
      const auto& content = static_cast<const SmartSceneContentCommand&>(*command);
      SceneConfig config;
      SmartSceneNode* node = namedScene(content.sceneKey, config);
      if (node == nullptr) return;
      if (command->type == kSmartCommandSelectedContent) {
        node->setSelectedContent(content.guid, content.content);
      } else {
        node->setFullContent(content.fullContent);
      }
      return;
    }
    case kSmartCommandSceneOrigin: {
      const auto& origin = static_cast<const SmartSceneOriginCommand&>(*command);
      SceneConfig config;
      config.engineId = m_engineId;
      config.sceneKey = origin.sceneKey;
      if (origin.sceneKey.empty()) return;
      SmartSceneNode* node = m_controller->findScene(config);
      // Only a package scene with a local east-north-up converter takes an
      // origin.
      if (node == nullptr || node->config().sceneType != kSceneTypePackage || node->scene() == nullptr) return;
      const std::shared_ptr<SmartCoordinateConverter> converter = SceneCoordinateConverter(*node->scene());
      // The cast is checked at run time because a scene may use some other converter. It yields
      // null both for that case and for a scene without a converter, and the origin is then
      // ignored.
      auto* local = dynamic_cast<SmartEnuConverter*>(converter.get());
      if (local != nullptr) local->setOrigin(origin.x, origin.y, origin.z);
      return;
    }
    case kSmartCommandFeatureOn:
    case kSmartCommandFeatureOff: {
      const auto& text = static_cast<const SmartSceneTextCommand&>(*command);
      SceneConfig config;
      config.engineId = m_engineId;
      // The same choice as in namedScene, key first and default guid otherwise, but without the
      // lookup: the controller receives the config and resolves the scene itself.
      if (!text.sceneKey.empty()) {
        config.sceneKey = text.sceneKey;
      } else {
        config.guid = m_kmlSceneGuid;
      }
      m_controller->setFeatureCodeSwitch(config, text.text, command->type == kSmartCommandFeatureOn);
      return;
    }
    case kSmartCommandFilterItem: {
      const auto& filter = static_cast<const SmartFilterItemCommand&>(*command);
      SceneConfig config;
      config.engineId = m_engineId;
      if (!filter.sceneKey.empty()) {
        config.sceneKey = filter.sceneKey;
      } else {
        config.guid = m_kmlSceneGuid;
      }
      m_controller->setFilterItem(config, filter.featureCode, filter.jsonData);
      return;
    }
    case kSmartCommandStyleVersion:
      m_controller->updateStyleBundleVersion(static_cast<const SmartStyleVersionCommand&>(*command).version);
      return;
    case kSmartCommandOpenSceneWithData: {
      const auto& content = static_cast<const SmartSceneContentCommand&>(*command);
      SceneConfig config;
      config.engineId = m_engineId;
      config.sceneKey = content.sceneKey;
      // An open scene with this key wins: the new data is dropped, not merged. To load other data
      // under the same key the scene has to be removed first.
      if (content.sceneKey.empty() || m_controller->findScene(config) != nullptr) return;
      config.guid = SmartMapHelper::NextSceneGuid();
      if (SmartSceneNode* node = createScene(config, content.sceneKey)) {
        node->openSceneWithData(config, content.content, content.value1, content.value2);
      }
      return;
    }
    default:
      // 18, 33 and the codes without a case.
      return;
  }
}

void CZvSmartInterfaceImpl::handleSceneCommand(const SmartSceneCommand& command) {
  SceneConfig config;
  switch (command.type) {
    case kSmartCommandSceneVisible: {
      SmartSceneNode* node = namedScene(command.sceneKey, config);
      if (node == nullptr) return;
      // The command is const, so a local copy supplies the writable bool whose address UpdateState
      // receives.
      bool visible = command.visible;
      node->UpdateState(kSceneStateVisible, &visible);
      m_controller->host()->refreshLabelsImmediately(kSmartLabelRefreshSource);
      return;
    }
    case kSmartCommandChangeScene: {
      // The empty key is deliberate: changeScene works on the default scene, and the command's key
      // is the content to switch to, not the scene to look for. When the default scene does not
      // exist yet it is created under the default guid with that key, and changeScene is then
      // called on it as on an existing one.
      SmartSceneNode* node = namedScene(std::string(), config);
      if (node == nullptr) {
        config.guid = m_kmlSceneGuid;
        node = createScene(config, command.sceneKey);
      }
      if (node != nullptr) node->changeScene(command.sceneKey);
      return;
    }
    case kSmartCommandCleanCache: {
      if (SmartSceneNode* node = namedScene(command.sceneKey, config)) invalidate(*node);
      return;
    }
    case kSmartCommandCleanAllCache:
      m_controller->cleanTileCache();
      return;
    case kSmartCommandRemoveScene: {
      // Without this check an empty key would resolve to the default scene through namedScene and
      // remove it.
      if (command.sceneKey.empty()) return;
      SmartSceneNode* node = namedScene(command.sceneKey, config);
      if (node == nullptr) return;
      invalidate(*node);
      // The guid is copied out of the node while it still exists, so that the removal names
      // exactly the scene found. Invalidating has to come earlier for the same reason: the node
      // must not be used after RemoveSceneNode.
      config.guid = node->guid();
      m_controller->RemoveSceneNode(config);
      return;
    }
    case kSmartCommandOpenScene: {
      if (command.sceneKey.empty()) return;
      config.engineId = m_engineId;
      config.sceneKey = command.sceneKey;
      // Opening a key that is already open does nothing, and its new parameter and business block
      // are ignored. The guid is drawn only after this test, so repeated opens do not use up
      // numbers.
      if (m_controller->findScene(config) != nullptr) return;
      config.guid = SmartMapHelper::NextSceneGuid();
      config.sceneParam = command.param;
      const SmartBusinessBlock* block = command.business.get();
      if (block != nullptr) {
        config.sceneType = kSceneTypePackage;
        // Modes 0 and 1 pass through and everything else becomes -1, so a coordinate mode of 2
        // ends as strategy -1.
        config.coordinateStrategy = block->coordinateMode == 0 ? 0 : block->coordinateMode == 1 ? 1 : -1;
        config.serviceFlag = block->flag != 0;
      }
      SmartSceneNode* node = createScene(config, command.sceneKey);
      if (node == nullptr) return;
      if (block != nullptr) {
        if (block->styleKind != 0) node->setStyleKind(block->styleKind);
        // The bit is read back from the node rather than from the block, because setStyleKind is
        // skipped for a kind of 0 and the node then keeps the kind it already had. A block kind of
        // 2 leads to no style manager here, while 1 and 3 do.
        if ((node->styleKind() & 1) != 0) node->SetStyleManagerGuid(static_cast<uint64_t>(block->styleManagerGuid));
        node->setCollisionOn(block->collisionSwitch == 1);
      }
      // Opening comes last, so the style kind, style manager and collision switch are already on
      // the node when the scene starts to open.
      node->openScene(config);
      return;
    }
    default:
      return;
  }
}

}  // namespace smartmap
