// The view-side driver of screen-space collision. Every map view owns one.
// It owns the view's collision mediators (overlays, labels, grid lines,
// lanes, smart-map cards), obtains the view's own collision system and, once
// per logic frame, decides whether a collision pass is due: passes are held
// back while the map zooms in, re-run at once after a zoom-out of more than
// half a level, paced 400 ms apart unless a label refresh forces one, and
// wait for the results of the previous pass while the label mediator holds
// many labels. In the same frame step it hands the results delivered since
// the previous frame to the mediators.
//
// Labels come to rest by frames, not by time: once the camera has kept its
// state for kCollisionRestFrames frame steps and the labels of every
// visible tile are collected, the controller asks for one label refresh
// and, in the frame step after the pass that refresh forced, places the
// labels once more from scratch. The resting placement then depends only on
// the labels of the tiles in view, not on the order the tiles arrived in,
// on the wall clock of the paced passes or on how fast the collision thread
// answered the passes before it. A refresh while at rest (a tile's labels
// came later) places them from scratch again after its pass.
//
// The controller reads its view through MapCollisionControllerHost, which
// the map view implements (the view stands above the collision side).
//
// Threads: the view's logic thread. Results arrive on the collision thread
// into the mediators' pending queues; the controller only reads them through
// the mediators in its frame step.
#pragma once

#include <stdint.h>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "collision/core/collision_records.h"
#include "collision/core/map_collision_proxy.h"
#include "collision/mediator/collision_view_host.h"
#include "collision/preframe/map_preframe_data_source.h"
#include "map_modules/collision/controller/overlay_collision_mediator.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace veld {

namespace collision {
class MapCollisionSystem;
class MapCollisionTrigger;
}  // namespace collision

class CollisionBaseMediator;
class SmartMapCollisionMediator;
class OverlayCollisionTemplates;
struct MapOverlayCollisionGroupDef;
struct MapOverlayCollisionItemDef;
struct OverlayCollisionDefinition;
using MapOverlayCollisionLayerDef = OverlayCollisionDefinition;
class MapCollisionController;

// The pass interval and the backlog rule.
inline constexpr int64_t kCollisionExecuteIntervalMicros = 400000;
inline constexpr size_t kCollisionBusyLabelEntries = 1000;
// A pass made while busy is given up on after this long without a delivery.
inline constexpr int64_t kCollisionBusyTimeoutMicros = 2000000;
// A zoom-out by more than this re-runs the last pass at once.
inline constexpr float kCollisionZoomOutRerunLevels = 0.5f;
// Frame steps with the camera unchanged before the labels settle at rest,
// and at most this many frame steps waited for the rest refresh to be taken
// (its collect window closes within its own bound; this only guards a
// refresh that never comes).
inline constexpr int32_t kCollisionRestFrames = 2;
inline constexpr int32_t kCollisionRestRefreshFrames = 120;
// Camera comparisons.
inline constexpr double kCollisionSameStateEpsilon = 1e-8;
inline constexpr float kCollisionViewportDepthEpsilon = 1e-4f;
// Steep tilt: map state 0, elevation at most 30 degrees, integer level
// above 9.
inline constexpr float kCollisionSteepTiltElevation = 30.0f;
inline constexpr int32_t kCollisionSteepTiltLevel = 9;
// The main screen area id (also the label collision group).
inline constexpr int32_t kCollisionMainAreaId = static_cast<int32_t>(0xEFFFFFFFu);
// The collision system of a view: a private one (bit 0) with the type flag
// (bit 1).
inline constexpr int32_t kCollisionViewSystemType = 3;
// Engine parameters the controller reads: the stable flag, the collision
// system option, the label screen margins and the screen scale.
inline constexpr int32_t kCollisionStateMapStable = 209;
inline constexpr int32_t kCollisionStateSystemOption = 349;
inline constexpr int32_t kCollisionStateMarginX = 103;
inline constexpr int32_t kCollisionStateMarginY = 104;
inline constexpr int32_t kCollisionStateScale = 10;
// The empty task the system posts on shutdown.
inline constexpr int32_t kCollisionShutdownTaskValue = 0;
// The framework node list the frame step runs in.
inline constexpr int32_t kCollisionFrameNodeList = 0;
// The animation block word an item definition's value goes to.
inline constexpr size_t kOverlayItemAnimationWord = 38;
// Mediator kinds above this are refused by the listener operations.
inline constexpr int32_t kCollisionMediatorKindMax = 5;

// What the controller reads of the camera each frame.
struct CollisionCameraSample {
  double centerX = 0.0, centerY = 0.0, centerZ = 0.0;
  float level = 0.0f;
  // 90 minus the tilt, and the pitch, in degrees.
  float elevation = 90.0f;
  float pitch = 0.0f;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  float projectionCenterX = 0.5f, projectionCenterY = 0.5f;
  int16_t viewport[4] = {0, 0, 1, 1};
  float depthRange[2] = {0.0f, 1.0f};
};

// A camera snapshot compared from frame to frame.
struct CollisionMapState {
  double x = 0.0, y = 0.0, z = 0.0;
  float level = 0.0f;
  float elevation = 0.0f;
  float pitch = 0.0f;
  uint8_t stable = 0;
};

// x, y, z within 1e-8 (doubles); level, elevation and pitch within 1e-8
// (single precision). The stable byte is not compared.
bool isSameMapState(const CollisionMapState& a, const CollisionMapState& b);

// What the controller needs of its map view.
class MapCollisionControllerHost {
 public:
  virtual ~MapCollisionControllerHost() {}
  // The view as the mediators see it (outlives the controller).
  virtual CollisionViewHost* collisionViewHost() = 0;
  // The view's engine environment (may be null in a bare view).
  virtual vitrel::Framework* collisionMapEnv() = 0;
  // The view's typed engine states (null without a framework).
  virtual vitrel::StateMachine* collisionStates() = 0;
  // The view's integer id: the id of its collision system.
  virtual int32_t collisionSystemId() = 0;
  // The current camera; false without one (the frame step then does
  // nothing).
  virtual bool readCollisionCamera(CollisionCameraSample* out) = 0;
  // The visible grid keys of the framework's first scene, this frame.
  virtual void readVisibleGridKeys(std::vector<uint64_t>* keys) = 0;
  // The user parameters' collision level gate at an integer level.
  virtual bool isCollisionEnabledAtLevel(int32_t level) = 0;
  // The user parameters' current map state value.
  virtual int32_t currentMapStateValue() = 0;
  // The label refresh controller: its route-name override, its refreshed
  // flag (read, then clear) and whether its collect window is closed.
  virtual bool isRouteNameOverride() = 0;
  virtual bool isLabelRefreshed() = 0;
  virtual void clearLabelRefreshed() = 0;
  virtual bool isCollectWindowClosed() = 0;
  // Whether the labels manager has the labels of every visible tile
  // collected, and the label refresh asked for when the camera came to
  // rest (the refreshed flag follows once it collected).
  virtual bool isLabelCollectionComplete() = 0;
  virtual void requestRestLabelRefresh() = 0;
  // Brings the system proxy's camera copy to the view's camera.
  virtual void syncProxyCamera(ViewCollisionSystemProxy* proxy) = 0;
  // Right before every pass: hands the view's route lines over to the
  // route-aware proxy, which reads them on the collision thread. A view
  // without that proxy has nothing to hand over.
  virtual void publishRouteSnapshot() {}
  // The label mediator (kind 2) and what the controller calls on it: the
  // view makes it with the view's labels manager and engine environment.
  // Null: the view has none (the controller then skips kind 2).
  virtual std::unique_ptr<CollisionBaseMediator> createLabelMediator() = 0;
  virtual void labelLevelChanged(CollisionBaseMediator* label, float level) = 0;
  virtual void refreshLabelMediator(CollisionBaseMediator* label, MapPreframeDataSource* preframe) = 0;
  virtual size_t labelEntryCount(CollisionBaseMediator* label) = 0;
  // Installs or removes the frame callback in node list 0 of the
  // framework; false when the view cannot run one.
  virtual bool addFrameNodeCallback(MapCollisionController* controller) = 0;
  virtual void removeFrameNodeCallback(MapCollisionController* controller) = 0;
};

class MapCollisionController {
 public:
  explicit MapCollisionController(MapCollisionControllerHost* host);
  ~MapCollisionController();
  MapCollisionController(const MapCollisionController&) = delete;
  MapCollisionController& operator=(const MapCollisionController&) = delete;

  // The framework's node-list callback: list 0 runs the frame step and
  // hands the delivered results to the mediators; other lists do nothing.
  void onFrameNodeList(int32_t list);
  // The frame step: rebuilds the tile index and, when a pass is due,
  // builds and submits it.
  void doExecuteCollision();
  // Submits one pass made of `params` (nothing for an empty vector).
  void execute(std::vector<collision::MapCollisionExecuteParam>& params, vitrel::Framework* framework);
  // Submits the last pass again, placing every item afresh (nothing shown
  // before, no kept placement): with the same items it gives the same
  // placement whatever order they arrived in. False when no pass was sent
  // yet. On the thread that runs the frame step.
  bool executeFromScratch();

  // Mediators by kind (null when absent; a look-up never makes an entry).
  CollisionBaseMediator* getMediator(int32_t kind) const;
  // The label mediator (a LabelCollisionMediator made by the view).
  CollisionBaseMediator* getLabelMediator() const;
  OverlayCollisionMediator* getOverlayMediator() const;
  SmartMapCollisionMediator* getSmartMediator() const;

  // Collision proxies of the view (forwarded to the system; stage 0 runs
  // before the groups collide, 1 after).
  void addCollisionProxy(MapCollisionProxy* proxy, int32_t stage);
  void removeCollisionProxy(MapCollisionProxy* proxy, int32_t stage);
  // Result listeners of one mediator kind (kinds above 5 are ignored).
  void addMediatorListener(int32_t kind, IMapCollisionListener* listener);
  void removeMediatorListener(int32_t kind, IMapCollisionListener* listener);
  void enableCollisionThread();
  void stopCollisionThread();
  // Stops the collision thread and waits for a running pass (its delivery
  // reaches the view), for a view that is going.
  void drainCollisionThread();

  // Overlay collision definitions of the host's business-data messages.
  void addOverlayGroupDefinitions(const MapOverlayCollisionGroupDef& group,
                                  const std::vector<const MapOverlayCollisionLayerDef*>& definitions);
  void addOverlayItemDefinitions(const MapOverlayCollisionGroupDef& group,
                                 const std::vector<const MapOverlayCollisionItemDef*>& items);
  void removeOverlayCollisionDefinition(int32_t groupId, int32_t layerId, int32_t itemCategory, int32_t markerIndex);
  void setOverlayGroupActive(int32_t groupId, bool active);
  void setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size);

  // --- state, for the view and for tests ---
  collision::MapCollisionSystem* getCollisionSystem() const { return m_system; }
  ViewCollisionSystemProxy* getSystemProxy() const { return m_proxy.get(); }
  MapPreframeDataSource* getPreframeDataSource() const { return m_preframe.get(); }
  const CollisionViewArea& getMainArea() const { return m_mainArea; }
  CollisionViewArea& mainArea() { return m_mainArea; }
  const std::vector<collision::MapCollisionExecuteParam>& getLastExecutedParams() const { return m_lastParams; }
  const CollisionMapState& getPreviousState() const { return m_previousState; }
  bool isStableExecute() const { return m_isStableExecute != 0; }
  bool isZoomedIn() const { return m_zoomedIn != 0; }
  bool isBusy() const { return m_busy; }
  bool isZoomOutRerun() const { return m_zoomOutRerun != 0; }
  // Passes submitted since construction.
  uint64_t getExecuteCount() const { return m_executeCount; }
  // Whether the labels rest as placed from scratch: the camera kept its
  // state, the labels of every visible tile were collected and refreshed,
  // and the results of the pass from scratch after that refresh reached
  // the mediators (by the frame step that last ran). Cleared when the
  // camera moves, labels are missing again or another refresh comes.
  bool isSettledAtRest() const { return m_rest == RestStep::kSettled; }
  // Placements at rest the rest settling made (once its rest refresh was
  // taken or waited for long enough, and after each later refresh at
  // rest): each sends a pass from scratch, except while no pass was ever
  // sent (nothing to place: the view rests with nothing placed).
  uint64_t getRestPlacementCount() const { return m_restPlacements; }
  const std::vector<int32_t>& getMediatorOrder() const { return m_mediatorOrder; }

 private:
  void refreshMediators();
  void buildExecuteParams(const std::vector<CollisionViewArea*>& areas, const CollisionMapState& state, bool changed,
                          uint32_t width, uint32_t height);
  void dispatchResults();
  // Clears busy once a delivery followed the pass that set it, or once it
  // has waited too long.
  void updateBusy(int64_t nowMicros);
  // Deliveries the mediators have seen, empty ones included.
  uint64_t deliveryCount() const;
  void rebuildPreframe(int64_t nowMillis);
  // The rest settling of one frame step (after the results were handed
  // out); `scratchDelivered` tells whether the pass from scratch it sent had
  // delivered before they were.
  void settleAtRest(bool scratchDelivered);
  uint64_t scratchPassesRun() const;

  // Cleared early in destruction.
  MapCollisionControllerHost* m_host;
  collision::MapCollisionSystem* m_system = nullptr;
  std::unique_ptr<collision::MapCollisionTrigger> m_trigger;
  std::unordered_map<int32_t, std::unique_ptr<CollisionBaseMediator>> m_mediators;
  // The kinds in creation order.
  std::vector<int32_t> m_mediatorOrder;
  std::unique_ptr<ViewCollisionSystemProxy> m_proxy;
  int64_t m_lastExecuteMicros = 0;
  int32_t m_executeInterval = static_cast<int32_t>(kCollisionExecuteIntervalMicros);
  CollisionViewArea m_mainArea;
  CollisionMapState m_previousState;
  uint8_t m_lastSame = 0;
  uint8_t m_stableSeen = 0;
  std::unique_ptr<MapPreframeDataSource> m_preframe;
  float m_projectionCenter[2] = {0.0f, 0.0f};
  int16_t m_viewport[4] = {0, 0, 1, 1};
  float m_depthRange[2] = {0.0f, 1.0f};
  std::vector<collision::MapCollisionExecuteParam> m_params;
  std::vector<collision::MapCollisionExecuteParam> m_lastParams;
  uint8_t m_isStableExecute = 0;
  uint8_t m_zoomedIn = 0;
  bool m_busy = false;
  uint8_t m_zoomOutRerun = 0;
  std::unique_ptr<OverlayCollisionTemplates> m_templates;
  bool m_frameCallbackInstalled = false;
  uint64_t m_executeCount = 0;
  // Busy bookkeeping: when busy was set and the mediators' delivery count
  // then.
  int64_t m_busySinceMicros = 0;
  uint64_t m_busyDeliveries = 0;
  // The camera's level in the current frame step.
  float m_currentLevel = 0.0f;
  // The rest settling: the camera of the last frame step (valid once one
  // read it), the frame steps it stayed the same, the step reached, the
  // refreshes the frame step took (and their count when the step last
  // moved), the frame steps waited for the rest refresh and the system's
  // count of passes from scratch before the one sent.
  enum class RestStep : uint8_t { kMoving, kRefreshAsked, kPlaced, kSettled };
  CollisionMapState m_frameState;
  bool m_frameStateValid = false;
  CollisionMapState m_restCamera;
  bool m_restCameraValid = false;
  int32_t m_restFrames = 0;
  RestStep m_rest = RestStep::kMoving;
  uint64_t m_refreshesTaken = 0;
  uint64_t m_restRefreshMark = 0;
  int32_t m_restWaitFrames = 0;
  uint64_t m_restScratchMark = 0;
  uint64_t m_restPlacements = 0;
  // Scratch of the frame step, kept for its room.
  std::vector<uint64_t> m_gridKeys;
  std::vector<CollisionViewArea*> m_areas;
};

}  // namespace veld
