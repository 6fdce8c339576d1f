// The smart-map interface of one map view: the single entry through which
// the host's command paths and the other engine modules reach the view's
// smart map. Most operations post a command record to the view's logic
// thread, where the command handler applies it to the controller and the
// scenes in the order of posting; the synchronous operations must be called
// on the logic thread (those that test it do nothing elsewhere).
//
// Threads: posted operations on any thread; the rest on the logic thread;
// getGPSLocation anywhere.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "smartmap/service/immersive_card_state.h"
#include "smartmap/service/smart_scene_node.h"

namespace veld {

struct MapPoi;

// The host's parameters of a scene it draws itself (a package scene).
struct SmartBusiHandledSceneParams {
  int32_t styleKind = 0;
  uint8_t flag = 0;
  int64_t styleManagerGuid = 0;
  // 0 the map's default converter, 1 a local east-north-up converter.
  int32_t coordinateMode = 0;
  // The collision switch is on when 1.
  int32_t collisionSwitch = 0;
  std::string sceneKey;
};

}  // namespace veld

namespace smartmap {

class CZvSmartMapCloneObject;
class CZvSmartMapController;
struct SmartGpsPosition;
struct SmartMapMessage;
struct SmartModeState;

// Command codes of the posted operations.
inline constexpr int32_t kSmartCommandShowContent = 5;
inline constexpr int32_t kSmartCommandSceneVisible = 6;
inline constexpr int32_t kSmartCommandChangeScene = 7;
inline constexpr int32_t kSmartCommandRefreshScene = 8;
inline constexpr int32_t kSmartCommandCardAnimation = 9;
inline constexpr int32_t kSmartCommandCleanCache = 10;
inline constexpr int32_t kSmartCommandCleanAllCache = 11;
inline constexpr int32_t kSmartCommandAlphaContent = 12;
inline constexpr int32_t kSmartCommandSelectedContent = 13;
inline constexpr int32_t kSmartCommandFullContent = 14;
inline constexpr int32_t kSmartCommandReserved18 = 18;
inline constexpr int32_t kSmartCommandRemoveScene = 23;
inline constexpr int32_t kSmartCommandOpenScene = 24;
inline constexpr int32_t kSmartCommandSceneOrigin = 25;
inline constexpr int32_t kSmartCommandFeatureOn = 28;
inline constexpr int32_t kSmartCommandFeatureOff = 29;
inline constexpr int32_t kSmartCommandFilterItem = 30;
inline constexpr int32_t kSmartCommandStyleVersion = 31;
inline constexpr int32_t kSmartCommandTimeLine = 33;
inline constexpr int32_t kSmartCommandOpenSceneWithData = 34;
inline constexpr int32_t kSmartCommandLast = 36;
// The label refresh source of visibility changes.
inline constexpr int32_t kSmartLabelRefreshSource = 4;
// A default scene's content invalidation: scene event 5 with value 1.
inline constexpr int32_t kSmartLogicFrameCode = 0;

// The record a posted command carries.
struct SmartCommand {
  explicit SmartCommand(int32_t code) : type(code) {}
  virtual ~SmartCommand() = default;
  int32_t type;
  int32_t reserved = 0;
};

struct SmartFlagCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  bool show = false;
};

// The business block of an open command: the host's parameters with the
// style kind reduced to its two low bits.
struct SmartBusinessBlock {
  int32_t styleKind = 0;
  uint8_t flag = 0;
  int64_t styleManagerGuid = 0;
  int32_t coordinateMode = 0;
  int32_t collisionSwitch = 0;
};

struct SmartSceneCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string sceneKey;
  std::string param;
  bool visible = false;
  std::unique_ptr<SmartBusinessBlock> business;
};

struct SmartSceneOriginCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string sceneKey;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct SmartSceneTextCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string sceneKey;
  std::string text;
};

struct SmartSceneContentCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string sceneKey;
  std::string content;
  std::string fullContent;
  uint32_t guid = 0;
  float alpha = 1.0f;
  int32_t value1 = 0;
  int32_t value2 = 0;
};

struct SmartFilterItemCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string sceneKey;
  std::string featureCode;
  std::string jsonData;
};

struct SmartStyleVersionCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  std::string version;
};

struct SmartCardAnimationCommand : SmartCommand {
  using SmartCommand::SmartCommand;
  veld::CardAnimationStateChangeMsgParam param;
};

class ISmartInterface;

// The counted facade of an interface that hosts hold instead of the
// interface: it forwards the scene operations while the interface lives
// and does nothing after it is gone.
class SmartInterfaceHandle : public vitrel::RefCounted {
 public:
  static constexpr int32_t kType = 5;
  explicit SmartInterfaceHandle(ISmartInterface* target) : m_target(target) {}
  int32_t type() const { return kType; }
  // The interface going away detaches its handle.
  void detach() { m_target = nullptr; }
  bool attached() const { return m_target != nullptr; }

  void setShowContent(bool show);
  void openScene(const std::string& sceneKey, const std::string& param);
  void removeSceneWithKey(const std::string& sceneKey);
  void setSceneVisible(const std::string& sceneKey, bool visible);
  void changeScene(const std::string& sceneKey);
  void refreshScene(const std::string& sceneKey, const std::string& param);
  // 0 once the interface is gone.
  uint32_t setSelectedContent(const std::string& inputJson, const std::string& sceneKey);
  void cleanCache(const std::string& sceneKey);
  void setAlphaContent(double alpha, const std::string& sceneKey);
  void setFeatureDataOn(const std::string& strJson, const std::string& sceneKey);
  void setFeatureDataOff(const std::string& strJson, const std::string& sceneKey);
  void setFilterItem(const std::string& featureCode, const std::string& jsonData, const std::string& sceneKey);
  void setTimeLineAnimationParam(const std::string& strJson, const std::string& sceneKey);

 private:
  ISmartInterface* m_target;
};

// Frequency keys of the tiled layers' placemarks: per tile frequency key,
// and the others.
using SmartFrequencyKeys = std::map<uint64_t, std::vector<uint64_t>>;

class ISmartInterface {
 public:
  virtual ~ISmartInterface() = default;
  virtual void setShowContent(bool show) = 0;
  virtual void openScene(const std::string& sceneKey, const std::string& param) = 0;
  virtual void openScene(const veld::SmartBusiHandledSceneParams& params) = 0;
  virtual bool setSceneOrigin(const std::string& sceneKey, double longitude, double latitude, double height) = 0;
  virtual void removeSceneWithKey(const std::string& sceneKey) = 0;
  virtual void setSceneVisible(const std::string& sceneKey, bool visible) = 0;
  virtual void setSceneVisibleSync(const std::string& sceneKey, bool visible) = 0;
  virtual void changeScene(const std::string& sceneKey) = 0;
  virtual void refreshScene(const std::string& sceneKey, const std::string& param) = 0;
  virtual void updateParamFocusId(const std::string& sceneKey, const std::string& param) = 0;
  virtual void UpdatePoiClickInfo(const std::string& sceneKey, const std::string& poiClickInfo) = 0;
  virtual void openSceneWithPBData(const std::string& sceneKey, const std::string& data, int32_t value1,
                                   int32_t value2) = 0;
  virtual void changeCardAnimationState(const std::string& poiId, int32_t state, int32_t type) = 0;
  virtual uint32_t setSelectedContent(const std::string& inputJson, std::string sceneKey) = 0;
  virtual void cleanCache(std::string sceneKey) = 0;
  virtual void cleanTileCacheSync(std::string sceneKey) = 0;
  virtual void cleanAllCache() = 0;
  virtual void setAlphaContent(double alpha, std::string sceneKey) = 0;
  virtual SmartGpsPosition getGPSLocation() = 0;
  virtual void setFeatureDataOn(const std::string& strJson, std::string sceneKey) = 0;
  virtual void setFeatureDataOff(const std::string& strJson, std::string sceneKey) = 0;
  virtual void setStyleManagerGuid(uint64_t guid) = 0;
  virtual void updateStyleBundleVersion(const std::string& version) = 0;
  virtual void setFilterItem(const std::string& featureCode, const std::string& jsonData,
                             const std::string& sceneKey) = 0;
  virtual void setTimeLineAnimationParam(const std::string& strJson, const std::string& sceneKey) = 0;
  virtual void dispatchSceneMessage(const SmartMapMessage& message, int32_t guid) = 0;
  virtual void refreshSceneParams(const std::string& sceneKey) = 0;
  virtual bool isAllScenesReady() = 0;
  virtual void changeMapModeState(const SmartModeState& state) = 0;
  virtual void clearSelectedAliasId() = 0;
  virtual bool setMapPosture(veld::SmartPostureDesc& desc, const std::string& sceneKey) = 0;
  virtual void setDataStateBatch(int32_t type, void* value, std::vector<std::string>* placemarkIds,
                                 const std::string& sceneKey) = 0;
  virtual bool handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents) = 0;
  virtual void getMapDataByFeatureCodes(const std::vector<std::string>& featureCodes,
                                        std::vector<veld::MapDataPtr>& out, int32_t lowestZoom,
                                        int32_t highestZoom) = 0;
  virtual std::shared_ptr<CZvSmartMapCloneObject> pickBusinessScene(const std::string& sceneKey, int32_t x, int32_t y,
                                                                    int32_t radius) = 0;
  virtual bool onTouchToSelectRenderObjs(int32_t winx, int32_t winy, int32_t radius, std::string& mapEvents,
                                         bool& isClicked, int32_t* outIndex, std::unique_ptr<veld::MapPoi>& poi) = 0;
  virtual void updateComponentStyle(uint64_t styleTableId, uint32_t ruleGroupId, bool on) = 0;
  virtual void collectCollisionRenderObjs(std::vector<std::shared_ptr<veld::MapComponent>>& out) = 0;
  virtual void collectFrequencyKeys(SmartFrequencyKeys& perTile, std::vector<uint64_t>& others) = 0;
  virtual vitrel::SmartPtr<SmartInterfaceHandle> getInterfaceHandle() = 0;
};

// What the interface's tap operations need of the view: the message
// proxy's handling of a selected POI's map events and the clone pick of a
// package scene.
class SmartSelectionHandler {
 public:
  virtual ~SmartSelectionHandler() = default;
  virtual bool handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents) = 0;
  // The clone of the placemark touched in the package scene of `node`;
  // empty when nothing was touched.
  virtual std::shared_ptr<CZvSmartMapCloneObject> pickClone(SmartSceneNode& node, int32_t x, int32_t y,
                                                            int32_t radius) {
    (void)node;
    (void)x;
    (void)y;
    (void)radius;
    return nullptr;
  }
  // The tap's POI over the scenes of `guids` (the view's touch selection,
  // then the package scenes' own picks) into `poi`; false when nothing was
  // hit. `isClicked` is set when the map events close a card.
  virtual bool selectRenderObjs(const std::vector<int32_t>& guids, int32_t winx, int32_t winy, int32_t radius,
                                std::string& mapEvents, bool& isClicked, int32_t* outIndex,
                                std::unique_ptr<veld::MapPoi>& poi) {
    (void)guids;
    (void)winx;
    (void)winy;
    (void)radius;
    (void)mapEvents;
    (void)isClicked;
    (void)outIndex;
    (void)poi;
    return false;
  }
};

class CZvSmartInterfaceImpl;

// What the interface's posted work runs under. A posted function holds the
// gate, not the interface, and runs its work under the gate's lock while
// the gate is open. close() takes the same lock: it waits for work that is
// running, and no work runs once it returned, so whoever tears the smart
// map down on another thread (the view's GL thread) never meets a command
// half-way. The lock is recursive: work may post more work.
class SmartCommandGate {
 public:
  explicit SmartCommandGate(CZvSmartInterfaceImpl* target) : m_target(target) {}
  SmartCommandGate(const SmartCommandGate&) = delete;
  SmartCommandGate& operator=(const SmartCommandGate&) = delete;

  // Runs `work` on the target; false (nothing run) once closed.
  bool run(const std::function<void(CZvSmartInterfaceImpl&)>& work) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_target == nullptr) return false;
    work(*m_target);
    return true;
  }
  void close() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_target = nullptr;
    m_open.store(false, std::memory_order_release);
  }
  // Without the lock: posters may hold locks that running work takes.
  bool isOpen() const { return m_open.load(std::memory_order_acquire); }

 private:
  std::recursive_mutex m_mutex;
  CZvSmartInterfaceImpl* m_target;
  std::atomic<bool> m_open{true};
};

class CZvSmartInterfaceImpl : public ISmartInterface {
 public:
  // `controller` outlives the interface (it owns it).
  explicit CZvSmartInterfaceImpl(CZvSmartMapController* controller);
  ~CZvSmartInterfaceImpl() override;
  CZvSmartInterfaceImpl(const CZvSmartInterfaceImpl&) = delete;
  CZvSmartInterfaceImpl& operator=(const CZvSmartInterfaceImpl&) = delete;

  // Draws the default scene's guid and the interface's id. True.
  bool initialise();

  void setShowContent(bool show) override;
  void openScene(const std::string& sceneKey, const std::string& param) override;
  void openScene(const veld::SmartBusiHandledSceneParams& params) override;
  bool setSceneOrigin(const std::string& sceneKey, double longitude, double latitude, double height) override;
  void removeSceneWithKey(const std::string& sceneKey) override;
  void setSceneVisible(const std::string& sceneKey, bool visible) override;
  void setSceneVisibleSync(const std::string& sceneKey, bool visible) override;
  void changeScene(const std::string& sceneKey) override;
  void refreshScene(const std::string& sceneKey, const std::string& param) override;
  void updateParamFocusId(const std::string& sceneKey, const std::string& param) override;
  void UpdatePoiClickInfo(const std::string& sceneKey, const std::string& poiClickInfo) override;
  void openSceneWithPBData(const std::string& sceneKey, const std::string& data, int32_t value1,
                           int32_t value2) override;
  void changeCardAnimationState(const std::string& poiId, int32_t state, int32_t type) override;
  uint32_t setSelectedContent(const std::string& inputJson, std::string sceneKey) override;
  void cleanCache(std::string sceneKey) override;
  void cleanTileCacheSync(std::string sceneKey) override;
  void cleanAllCache() override;
  void setAlphaContent(double alpha, std::string sceneKey) override;
  SmartGpsPosition getGPSLocation() override;
  void setFeatureDataOn(const std::string& strJson, std::string sceneKey) override;
  void setFeatureDataOff(const std::string& strJson, std::string sceneKey) override;
  void setStyleManagerGuid(uint64_t guid) override;
  void updateStyleBundleVersion(const std::string& version) override;
  void setFilterItem(const std::string& featureCode, const std::string& jsonData, const std::string& sceneKey) override;
  void setTimeLineAnimationParam(const std::string& strJson, const std::string& sceneKey) override;
  void dispatchSceneMessage(const SmartMapMessage& message, int32_t guid) override;
  void refreshSceneParams(const std::string& sceneKey) override;
  bool isAllScenesReady() override;
  void changeMapModeState(const SmartModeState& state) override;
  void clearSelectedAliasId() override;
  bool setMapPosture(veld::SmartPostureDesc& desc, const std::string& sceneKey) override;
  void setDataStateBatch(int32_t type, void* value, std::vector<std::string>* placemarkIds,
                         const std::string& sceneKey) override;
  // False without a handler (or for what the handler refuses).
  bool handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents) override;
  // Logic thread; the items of every scene of this view.
  void getMapDataByFeatureCodes(const std::vector<std::string>& featureCodes, std::vector<veld::MapDataPtr>& out,
                                int32_t lowestZoom, int32_t highestZoom) override;
  // Logic thread; the clone of the placemark touched in the package scene
  // of the key (empty for another scene kind, no scene or no handler).
  std::shared_ptr<CZvSmartMapCloneObject> pickBusinessScene(const std::string& sceneKey, int32_t x, int32_t y,
                                                            int32_t radius) override;
  // Logic thread (the tap path): the POI under the finger into `poi`;
  // false (and `poi` untouched) without a handler or a hit.
  bool onTouchToSelectRenderObjs(int32_t winx, int32_t winy, int32_t radius, std::string& mapEvents, bool& isClicked,
                                 int32_t* outIndex, std::unique_ptr<veld::MapPoi>& poi) override;
  // Logic thread: the standard cards of this view's scenes whose style
  // key a rule of the group names take the rule's style value (`on`) or
  // lose it (-1). Nothing when the view has no such table or group.
  void updateComponentStyle(uint64_t styleTableId, uint32_t ruleGroupId, bool on) override;
  // Logic thread: the visible standard cards of the scenes whose collision
  // switch is on that can take part in the view's collision now.
  void collectCollisionRenderObjs(std::vector<std::shared_ptr<veld::MapComponent>>& out) override;
  // Logic thread: the frequency keys of every scene's tiled layers.
  void collectFrequencyKeys(SmartFrequencyKeys& perTile, std::vector<uint64_t>& others) override;
  vitrel::SmartPtr<SmartInterfaceHandle> getInterfaceHandle() override { return m_handle; }
  // The view's handler of selected POIs (may be null; outlives the
  // interface otherwise).
  void setSelectionHandler(SmartSelectionHandler* handler) { m_selectionHandler = handler; }

  // The logic frame's hook (code 0 drives the immersive timers).
  void onLogicFrame(int32_t code);
  // Applies a command (the posted function's work; logic thread).
  void handleCommand(const std::shared_ptr<SmartCommand>& command);
  // Posts `work` to the logic thread, run there on this interface unless
  // the commands were closed first; false when nothing could be posted.
  bool postWork(std::function<void(CZvSmartInterfaceImpl&)> work);
  // From here on no posted command or work runs, and none is running when
  // this returns (any thread but the logic thread inside a command; the
  // view's teardown calls it before the smart map's resources go).
  void closeCommands();

  int32_t defaultSceneGuid() const { return m_kmlSceneGuid; }
  uint32_t objectId() const { return m_objectId; }
  ImmersiveCardTimers* immersiveTimers() { return m_immersiveTimers.get(); }

 private:
  bool onLogicThread() const;
  void post(std::shared_ptr<SmartCommand> command);
  SmartSceneNode* namedScene(const std::string& sceneKey, SceneConfig& config);
  SmartSceneNode* createScene(SceneConfig& config, const std::string& sceneKey);
  void handleSceneCommand(const SmartSceneCommand& command);
  void handleCardAnimation(const veld::CardAnimationStateChangeMsgParam& param);
  ImmersiveCardTimers::Reporter reporter();
  void invalidate(SmartSceneNode& node);

  CZvSmartMapController* m_controller;
  SmartSelectionHandler* m_selectionHandler = nullptr;
  uint32_t m_engineId = 0;
  uint32_t m_objectId = 0;
  int32_t m_kmlSceneGuid = -1;
  std::unique_ptr<ImmersiveCardTimers> m_immersiveTimers;
  vitrel::SmartPtr<SmartInterfaceHandle> m_handle;
  // Posted functions hold the gate, not the interface.
  std::shared_ptr<SmartCommandGate> m_gate;
};

}  // namespace smartmap
