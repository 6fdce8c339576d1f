/*
 * Joins one map view to its smart-map controller and answers what that controller asks of its
 * host. Set-up starts the controller first and then hooks it into the view's scene styles, label
 * scene and style framework; releasing the resources undoes these links before the scene objects
 * go. The host of the scene objects is made on demand, when the controller first asks for a scene
 * and the view's dynamic scene exists. Style switches reach the controller's interface directly on
 * the logic thread and as posted work from other threads. Queries mostly read the view's current
 * state at each call and answer with null, false or defaults when a part is absent.
 */
#include "map_modules/framework/view/smart/map_view_smart_controller.h"

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "labels/scene/label_scene.h"
#include "map_base/core/style/style_manager.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "map_data/provider/data_manager.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/animation/map_json_create_animations.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view/smart/map_view_smart_touch.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_load_services.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "map_modules/framework/view_framework/zv_style_framework_host_impl.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "scene/animation/json_animation_document.h"
#include "smartmap/dynamic_scene.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"

namespace veld {

namespace {
constexpr const char* kSmartControllerTag = "MapViewSmartController";
}  // namespace

// The view's style state for its smart map: the static style manager's id
// and the style bundle version go to the smart-map interface.
class MapViewSmartStyleListener : public IStyleListener {
 public:
  explicit MapViewSmartStyleListener(smartmap::CZvSmartInterfaceImpl* smart) : m_smart(smart) {}
  void OnStaticStyleChanged(maco::StyleManager* manager) override {
    if (m_smart != nullptr && manager != nullptr) m_smart->setStyleManagerGuid(manager->GetId());
  }
  void OnStyleStateText(const std::string* text) override {
    if (m_smart != nullptr && text != nullptr) m_smart->updateStyleBundleVersion(*text);
  }
  bool IsStyleListenerReady() override { return true; }
  // From here on both style callbacks do nothing. The pointer is a plain one without a lock of its
  // own, so the listener has to be off the style framework's list before this is called.
  void detach() { m_smart = nullptr; }

 private:
  smartmap::CZvSmartInterfaceImpl* m_smart;
};

namespace {

CZvStyleFramework* StyleFrameworkOf(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view->getFramework();
  return framework != nullptr ? framework->GetViewControlers()->GetStyleFramework() : nullptr;
}

CZvViewControlers* ViewControlersOf(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view->getFramework();
  return framework != nullptr ? framework->GetViewControlers() : nullptr;
}

CZvStyleFrameworkHost* StyleHostOf(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view->getFramework();
  return framework != nullptr ? framework->GetViewControlers()->GetStyleFrameworkHost() : nullptr;
}

}  // namespace

// The controller receives this object as its host and keeps calling back into it, which is why the
// destructor ends the controller explicitly while the other members still exist.
MapViewSmartController::MapViewSmartController(IMapViewOwner* view)
    : m_view(view), m_controller(std::make_unique<smartmap::CZvSmartMapController>(this)), m_selection(view) {}

// Also runs after releaseResources(): the listener and the scenes host are checked for null, so
// whatever was already taken down is passed over.
MapViewSmartController::~MapViewSmartController() {
  dropJsonAnimations();
  removeStyleListener();
  // The scenes host was given a plain pointer to the controller in scenes(); it is cleared before
  // the controller it points to is destroyed.
  if (m_scenes != nullptr) m_scenes->setController(nullptr);
  // The controller's scenes go before the hosts they use.
  m_controller.reset();
  m_scenes.reset();
}

// The order matters: the controller is initialised, gets the user key and is started before
// anything of the view is linked to it. A repeated call runs these steps again but keeps the style
// listener already registered.
void MapViewSmartController::setUp(bool needSmartMap) {
  m_needSmartMap = needSmartMap;
  m_controller->init(needSmartMap ? 1 : 0);
  m_controller->addUsrKeyWithDepsView(engineId(), smartmap::kSmartOwnUserKey);
  m_controller->start();
  m_controller->setTextureCache(m_view->getTextureCache());
  // The scene's Lottie objects count their displays in the controller's
  // frequency cache.
  if (vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(framework())) {
    styles->setFrequencyCache(m_controller->frequencyCache());
    // Arrows of the scenes are placed by this view's camera.
    styles->setView(m_view);
  }
  if (smartInterface() != nullptr) smartInterface()->setSelectionHandler(&m_selection);
  // The smart-map scenes' card labels go to the label collector.
  if (LabelScene* labels = FindViewLabelScene(framework())) {
    labels->SetSmartMapLabelSource(std::make_shared<MapViewSmartLabelSource>(m_view));
  }
  CZvViewControlers* controls = ViewControlersOf(m_view);
  if (controls != nullptr && m_styleListener == nullptr) {
    // Ready at once: the current style state arrives now. Added and removed
    // under the style framework's lock, which its notifications hold.
    auto listener = std::make_shared<MapViewSmartStyleListener>(smartInterface());
    // When the style framework can't be used, the member stays null and no rule sink is set. A
    // later setUp() can therefore try again, and removeStyleListener() has nothing to undo.
    if (!controls->UseStyleFramework([&listener](CZvStyleFramework* styles) { styles->AddStyleListener(listener); }))
      return;
    m_styleListener = std::move(listener);
    // Set and cleared with the listener.
    if (CZvStyleFrameworkHost* host = StyleHostOf(m_view)) {
      // The sink holds a bare `this`, so it must not outlive this object; removeStyleListener()
      // clears it, from releaseResources() or at the latest from the destructor.
      host->SetStyleRuleSink([this](uint64_t styleTableId, int32_t ruleGroupId, bool on) {
        onStyleRuleSwitched(styleTableId, ruleGroupId, on);
      });
    }
  }
}

// A null listener means that set-up never completed the registration or that it was already
// undone, so the call can be repeated.
void MapViewSmartController::removeStyleListener() {
  if (m_styleListener == nullptr) return;
  if (CZvStyleFrameworkHost* host = StyleHostOf(m_view)) host->SetStyleRuleSink(nullptr);
  // Out of the list before it lets go of the interface: a style applied on
  // another thread notifies the listeners under the same lock.
  if (CZvViewControlers* controls = ViewControlersOf(m_view)) {
    controls->UseStyleFramework([this](CZvStyleFramework* styles) { styles->RemoveStyleListener(m_styleListener); });
  }
  m_styleListener->detach();
  m_styleListener.reset();
}

void MapViewSmartController::closeCommands() {
  if (smartmap::CZvSmartInterfaceImpl* smart = smartInterface()) smart->closeCommands();
}

// Commands close first, so that no posted work meets scenes that are half taken down. The links
// from the view's labels and styles are cut next, then the scenes are reset and stopped, and the
// scene objects and their host go last. The controller object itself remains until the destructor.
void MapViewSmartController::releaseResources() {
  closeCommands();
  dropJsonAnimations();
  if (LabelScene* labels = FindViewLabelScene(framework())) labels->SetSmartMapLabelSource(nullptr);
  removeStyleListener();
  m_controller->resetScenes();
  m_controller->stopScenes();
  if (vitrel::SmartPtr<SmartSceneStyles> styles = SmartSceneStylesOf(framework())) {
    styles->setFrequencyCache(nullptr);
    // The styles object is reached through the framework and may by now name another view as its
    // camera; only this view's own entry is cleared.
    if (styles->view() == m_view) styles->setView(nullptr);
  }
  m_controller->uninit();
  // The view's framework goes next, with its dynamic scene: the scene
  // objects and their hosts go first.
  m_controller->releaseSceneObjects();
  if (m_scenes != nullptr) m_scenes->setController(nullptr);
  m_scenes.reset();
}

// False leaves the message to the caller, and nothing has been dispatched then. True means that
// the opcode belongs here and was passed on; the controller's reaction is not reported.
bool MapViewSmartController::takeDeviceMessage(int32_t opcode, int32_t engine) {
  smartmap::SmartMapMessage message;
  message.type = opcode;
  message.engineId = static_cast<uint32_t>(engine);
  // The device's map-active opcode carries no flag: it reports the map as
  // active.
  if (opcode == kDeviceOpcodeSmartMapSecond) message.value = 1;
  if (opcode != kDeviceOpcodeSmartMapFirst && opcode != kDeviceOpcodeSmartMapSecond &&
      opcode != kDeviceOpcodeFirstFrameComplete && opcode != kDeviceOpcodeSmartMapScene) {
    return false;
  }
  m_controller->dispatchMessage(message, 0);
  return true;
}

// Keeps just the address and the two sizes. The bytes are not copied, so the buffer has to stay
// valid for as long as getTouchData() is used.
void MapViewSmartController::setTouchBuffer(void* data, int32_t size, int32_t capacity) {
  m_touchData = data;
  m_touchSize = size;
  m_touchCapacity = capacity;
}

void MapViewSmartController::prepareComponents() {}

// Replaces the whole content of `out` whatever group is asked for, starting from the fixtures and
// appending each scene's components under its scene key. With 2 fixture components under a key and
// a scene of that key whose grids collect 3, the list holds 5, fixtures first.
void MapViewSmartController::fillComponents(const std::string& groupKey, MapComponentGroups& out) {
  (void)groupKey;
  out = m_fixtureComponents;
  m_controller->forEachScene([&out](smartmap::SmartSceneNode& node) {
    smartmap::CZvSmartKMLScene* scene = node.scene();
    if (scene == nullptr) return;
    MapComponentList components;
    for (const auto& entry : scene->grids()) {
      if (entry.second != nullptr) entry.second->CollectComponents(components);
    }
    // Indexing `out` creates the key, so a scene without components is skipped to avoid leaving an
    // empty group behind.
    if (!components.empty()) {
      MapComponentList& list = out[node.config().sceneKey];
      list.insert(list.end(), components.begin(), components.end());
    }
  });
}

// Appends one rule on success and leaves `out` untouched on failure. The static style manager is
// tried first, and the table's own manager is looked up only when the static one is absent or has
// another id.
bool MapViewSmartController::findStyleRules(uint64_t styleTableId, uint32_t ruleGroupId,
                                            std::vector<smartmap::SmartStyleRule>& out) {
  CZvStyleFramework* styles = StyleFrameworkOf(m_view);
  CMapStyleControlerImpl* controler = styles != nullptr ? styles->GetStyleControler() : nullptr;
  // The group id is cast to a signed 32-bit value below: 2147483647 still fits, while 2147483648
  // would turn negative, so it is refused here.
  if (controler == nullptr || styleTableId == 0 || ruleGroupId > static_cast<uint32_t>(INT32_MAX)) return false;
  maco::StyleManager* manager = controler->GetStaticStyleMgr();
  if (manager == nullptr || manager->GetId() != styleTableId) manager = controler->GetStyleMgr(styleTableId);
  maco::StyleRecordGroup group;
  if (manager == nullptr || !manager->GetRecordGroup(static_cast<int32_t>(ruleGroupId), &group)) return false;
  smartmap::SmartStyleRule rule;
  rule.styleKeys = std::move(group.recordIds);
  rule.styleValue = static_cast<uint16_t>(group.level);
  rule.flag = group.value;
  out.push_back(std::move(rule));
  return true;
}

// Negative groups are dropped before the cast to unsigned, which would turn -1 into 4294967295 and
// name a group that was never switched.
void MapViewSmartController::onStyleRuleSwitched(uint64_t styleTableId, int32_t ruleGroupId, bool on) {
  if (ruleGroupId < 0) return;
  const uint32_t group = static_cast<uint32_t>(ruleGroupId);
  if (m_view->isOnLogicThread()) {
    if (smartmap::CZvSmartInterfaceImpl* smart = smartInterface()) smart->updateComponentStyle(styleTableId, group, on);
    return;
  }
  // Under the interface's command gate, as its own commands: it does not
  // run once the view's teardown closed the commands.
  if (smartmap::CZvSmartInterfaceImpl* smart = smartInterface()) {
    // The task captures plain values and not `this`; the interface to work on is handed in when
    // the task runs.
    smart->postWork([styleTableId, group, on](smartmap::CZvSmartInterfaceImpl& target) {
      target.updateComponentStyle(styleTableId, group, on);
    });
  }
}

uint32_t MapViewSmartController::engineId() { return static_cast<uint32_t>(m_view->getEngineId()); }

uint64_t MapViewSmartController::logicThreadId() { return m_view->getLogicThreadId(); }

// The result is only good for comparing with logicThreadId(). Flipping every bit can never give
// the same number back, for example 5 becomes 18446744073709551610. Two different threads other
// than the logic thread get the same id, so it can't tell them apart.
uint64_t MapViewSmartController::currentThreadId() {
  // The view knows whether the caller is its logic thread; any other
  // thread answers an id that differs from it.
  const uint64_t logic = logicThreadId();
  return m_view->isOnLogicThread() ? logic : ~logic;
}

vitrel::Framework* MapViewSmartController::framework() { return m_view->GetMapEnv(); }

fsdata::MapDataLoader* MapViewSmartController::recordStore() {
  DataManagerImp* data = FindEngineDataManager();
  fsdata::RuntimeCacheLoaderImp* loaders = data != nullptr ? data->getRuntimeCacheLoader() : nullptr;
  return loaders != nullptr ? loaders->loaderFor(smartmap::kSmartRecordStoreKind) : nullptr;
}

// Makes the scenes host on first success and returns the same one afterwards. A failed attempt is
// not remembered: while the framework, its scene manager or the dynamic scene is absent the answer
// is null, and the next call looks again.
MapViewSmartScenes* MapViewSmartController::scenes() {
  if (m_scenes != nullptr) return m_scenes.get();
  vitrel::Framework* render = framework();
  vitrel::SceneManager* manager = render != nullptr ? render->GetSceneManager() : nullptr;
  if (manager == nullptr) return nullptr;
  // The cast gives null both for a scene that is not there and for one of another type, so the one
  // check below covers both.
  auto* dynamic = dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kViewDynamicSceneId).Get());
  if (dynamic == nullptr) return nullptr;
  CZvInnerMapEnv* env = m_view->getInnerMapEnv();
  std::string base = env != nullptr ? env->GetMpsServer() : std::string();
  // The base is made to end in exactly the slash that paths can be appended to: `host/a` becomes
  // `host/a/`, and `host/a/` stays as it is. An empty base stays empty, so that it does not turn
  // into a lone slash.
  if (!base.empty() && base.back() != '/') base.push_back('/');
  // The callback returns its own copy of the base, so a server change in the map environment after
  // this point does not reach an existing scenes host.
  m_scenes = std::make_unique<MapViewSmartScenes>(render, dynamic, m_view->parts().observerMgr.get(),
                                                  m_view->getEngineId(), [base] { return base; });
  m_scenes->setController(m_controller.get());
  m_scenes->setJsonAnimationPlayer([this](const std::string& text) { return playJsonAnimations(text); });
  m_scenes->setTileStore(tileStore());
  m_scenes->setClickStore(recordStore());
  return m_scenes.get();
}

// The steps are read only to check and count them, then thrown away; the view's reader gets the
// original text and its result is returned. The size is tested before parsing, so an oversized
// text is never parsed. Exactly 1048576 bytes and 256 steps still pass; one more of either is
// refused.
bool MapViewSmartController::playJsonAnimations(const std::string& text) {
  std::vector<JsonAnimationStep> steps;
  if (text.empty() || text.size() > kMaxContentAnimationBytes ||
      !ReadAnimationSteps(text.data(), text.size(), &steps) || steps.empty()) {
    VELD_LOGW(kSmartControllerTag, "[this=%p]content animations refused: %zu bytes without animation steps",
              static_cast<void*>(this), text.size());
    return false;
  }
  if (steps.size() > kMaxContentAnimationSteps) {
    VELD_LOGW(kSmartControllerTag, "[this=%p]content animations refused: %zu steps, at most %zu play",
              static_cast<void*>(this), steps.size(), kMaxContentAnimationSteps);
    return false;
  }
  // Held as a raw pointer because the object is ended through its class's Delete function and not
  // by a unique_ptr. After dropJsonAnimations() the member is null, so a later call makes a new
  // reader.
  if (m_jsonAnimations == nullptr) m_jsonAnimations = std::make_unique<CMapJSONCreateAnimations>(m_view).release();
  return m_jsonAnimations->AddMapAnimations(text.data(), static_cast<uint32_t>(text.size()), nullptr);
}

void MapViewSmartController::dropJsonAnimations() {
  CMapJSONCreateAnimations::Delete(m_jsonAnimations);
  m_jsonAnimations = nullptr;
}

// Null is a normal answer for the controller: it comes back before set-up, after release, and
// while scenes() can't find the view's dynamic scene.
std::unique_ptr<smartmap::CZvSmartKMLScene> MapViewSmartController::createScene(const smartmap::SceneConfig& config) {
  // After the view released its resources no scene object is made.
  if (!m_controller->isInitialised()) return nullptr;
  MapViewSmartScenes* host = scenes();
  return host != nullptr ? host->makeScene(config) : nullptr;
}

orvo_app::IAppStorage* MapViewSmartController::tileStore() {
  return m_tileStore != nullptr ? m_tileStore : m_view->getSmartTileStore();
}

// An existing scenes host is told at once; one made later picks the store up through tileStore().
void MapViewSmartController::setTileStore(orvo_app::IAppStorage* store) {
  m_tileStore = store;
  if (m_scenes != nullptr) m_scenes->setTileStore(store);
}

bool MapViewSmartController::addOpenLayer(smartmap::SmartSceneNode* globalScene, const uint8_t* data, uint32_t size) {
  // The parser takes a signed 32-bit length, so larger sizes are refused before the cast could
  // make them negative.
  if (globalScene == nullptr || data == nullptr || size == 0 || size > static_cast<uint32_t>(INT32_MAX)) return false;
  smartmap::TileSourceConfig config;
  if (!config.ParserJsonBuffer(data, static_cast<int32_t>(size))) return false;
  // The host's layers are world tiles of the global scene.
  config.layerType = smartmap::kOpenLayerTypeSmart;
  // Both fields are set after parsing on purpose: in this order they override whatever layer type
  // the buffer carried.
  config.typeForced = true;
  return globalScene->addTileSource(config);
}

// Without a map environment the caller gets a default-constructed state, not an error.
smartmap::SmartModeState MapViewSmartController::currentModeState() {
  smartmap::SmartModeState state;
  if (CZvInnerMapEnv* env = m_view->getInnerMapEnv()) {
    const MapModeState& mode = env->getCurrentModeState();
    state.mapMode = mode.mapMode;
    state.mapTime = mode.mapTime;
    state.mapState = mode.mapState;
  }
  return state;
}

bool MapViewSmartController::smartMapFlag() {
  vitrel::StateMachine* states = m_view->getStateMachine();
  return states != nullptr && states->GetBool(vitrel::kBoolStateSmartMap);
}

bool MapViewSmartController::loadCostTraces() {
  vitrel::StateMachine* states = m_view->getStateMachine();
  return states != nullptr && states->GetBool(kBoolStateLoadCostTraces);
}

// False means that the view has no message proxy and the task was not queued, so the caller must
// not wait for it. True says only that it was handed to the view's logic executor with no delay
// argument beyond 0, not that it has run.
bool MapViewSmartController::postToLogic(std::function<void()> task) {
  if (m_view->parts().posting.messageProxy() == nullptr) return false;
  m_view->postTask(kExecutorLogical, std::move(task), 0, nullptr);
  return true;
}

}  // namespace veld
