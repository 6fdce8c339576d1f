// The smart map of one map view: its smart-map controller, created by the
// view's set-up when the view allows it, with the view's side of what the
// controller needs (threads, posting, the key-value store, map modes, the
// scene objects over the view's smart-map scenes). The view's collision
// mediator reads the components of the controller's scenes through it.
//
// Threads: the view's logic thread; posted commands and GPS updates may
// come from other threads (the controller guards those).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/smart_map_component_source.h"
#include "map_modules/framework/view/smart/map_view_smart_touch.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_map_controller.h"

namespace orvo_app {
class IAppStorage;
}

namespace veld {

class CMapJSONCreateAnimations;

class IMapViewOwner;
class MapViewSmartScenes;
class MapViewSmartStyleListener;

// The most a scene's content may ask the view's JSON animation reader to
// play: its text and its animation steps.
inline constexpr size_t kMaxContentAnimationBytes = 1u << 20;
inline constexpr size_t kMaxContentAnimationSteps = 256;

class MapViewSmartController : public smartmap::SmartControllerHost,
                               public SmartMapComponentSource,
                               public IMapViewSmartSide {
 public:
  // `view` outlives this object.
  explicit MapViewSmartController(IMapViewOwner* view);
  ~MapViewSmartController() override;
  MapViewSmartController(const MapViewSmartController&) = delete;
  MapViewSmartController& operator=(const MapViewSmartController&) = delete;

  // The view's set-up: init, the view's own user key, start, the texture
  // cache.
  void setUp(bool needSmartMap);
  // The view's teardown begins (on its GL thread): no posted smart-map
  // command runs from here on, and one running on the logic thread has
  // finished when this returns.
  void closeCommands();
  // The view releases its resources (before its framework goes): the
  // commands close, the scenes reset and stop, the controller is
  // uninitialised and the scene objects are dropped.
  void releaseResources();

  smartmap::CZvSmartMapController* controller() override { return m_controller.get(); }
  smartmap::CZvSmartInterfaceImpl* smartInterface() { return m_controller->getSmartInterface(); }
  // The view's smart scenes when they exist (null before the first scene).
  MapViewSmartScenes* existingScenes() const override { return m_scenes.get(); }
  bool isNeedSmartMap() const { return m_needSmartMap; }
  uint32_t getEngineId() { return engineId(); }

  // A device message of the smart-map opcodes (0, 1, 2, 32); true when the
  // controller took it.
  bool takeDeviceMessage(int32_t opcode, int32_t engineId);
  // The view's touch buffer (kept for the touch selection).
  void setTouchBuffer(void* data, int32_t size, int32_t capacity);
  void* getTouchData() const { return m_touchData; }

  // The store of the tiled layers' tiles (store type 78; null: none); the
  // view's own (set by its owner) unless one is set here. It outlives this
  // object.
  void setTileStore(orvo_app::IAppStorage* store);
  orvo_app::IAppStorage* tileStore();
  // Fixture components served with the scenes' own (tests and the host
  // stand-in).
  void setSceneComponents(MapComponentGroups groups) { m_fixtureComponents = std::move(groups); }

  // SmartMapComponentSource: the components of every scene, by scene key.
  void prepareComponents() override;
  void fillComponents(const std::string& groupKey, MapComponentGroups& out) override;

  // smartmap::SmartControllerHost
  uint32_t engineId() override;
  uint64_t logicThreadId() override;
  uint64_t currentThreadId() override;
  vitrel::Framework* framework() override;
  fsdata::MapDataLoader* recordStore() override;
  std::unique_ptr<smartmap::CZvSmartKMLScene> createScene(const smartmap::SceneConfig& config) override;
  bool addOpenLayer(smartmap::SmartSceneNode* globalScene, const uint8_t* data, uint32_t size) override;
  smartmap::SmartModeState currentModeState() override;
  bool smartMapFlag() override;
  bool loadCostTraces() override;
  bool postToLogic(std::function<void()> task) override;
  // The rule group `ruleGroupId` of the view's style manager with id
  // `styleTableId`: one rule of the group's record keys, level and value;
  // false when the manager or the group is unknown.
  bool findStyleRules(uint64_t styleTableId, uint32_t ruleGroupId, std::vector<smartmap::SmartStyleRule>& out) override;

 private:
  MapViewSmartScenes* scenes();
  void removeStyleListener();
  // A switched rule group of the view's style restyles the scenes' cards
  // on the logic thread.
  void onStyleRuleSwitched(uint64_t styleTableId, int32_t ruleGroupId, bool on);
  // A scene's content animations: refused (logged) unless the view's JSON
  // animation reader reads steps from the text, at most
  // kMaxContentAnimationSteps of them in at most kMaxContentAnimationBytes;
  // then played by the view's reader, made on first use.
  bool playJsonAnimations(const std::string& text);
  void dropJsonAnimations();

  IMapViewOwner* m_view;
  bool m_needSmartMap = false;
  std::unique_ptr<MapViewSmartScenes> m_scenes;
  std::unique_ptr<smartmap::CZvSmartMapController> m_controller;
  void* m_touchData = nullptr;
  int32_t m_touchSize = 0;
  int32_t m_touchCapacity = 0;
  MapComponentGroups m_fixtureComponents;
  orvo_app::IAppStorage* m_tileStore = nullptr;
  // Registered with the view's style framework while set up.
  std::shared_ptr<MapViewSmartStyleListener> m_styleListener;
  MapViewSmartSelection m_selection;
  // Ended through CMapJSONCreateAnimations::Delete (on the logic thread).
  CMapJSONCreateAnimations* m_jsonAnimations = nullptr;
};

}  // namespace veld
