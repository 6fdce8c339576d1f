/*
 * Turns the camera, the dirty areas and the label refreshes of a frame step into parameters for a
 * collision pass, then hands finished results to the mediators and moves the rest settling on.
 * onFrameNodeList fixes that order. Inside doExecuteCollision, refreshMediators gathers dirty
 * flags, buildExecuteParams makes one param per dirty area, and execute folds them into the first
 * param and submits it. The set sent last stays in m_lastParams, so a zoom-out, a camera change
 * with nothing dirty, or a placement from scratch can send it again. The system works on raw
 * pointers to the proxy, mediators and trigger owned here, which sets the order of construction
 * and teardown.
 */
#include "map_modules/collision/controller/map_collision_controller.h"

#include <math.h>
#include <stdlib.h>

#include <utility>

#include "app/app_clock.h"
#include "collision/core/collision_log.h"
#include "collision/core/collision_system.h"
#include "collision/mediator/collision_base_mediator.h"
#include "collision/mediator/collision_mediator_constants.h"
#include "collision/mediator/overlay_collision_templates.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/collision/controller/lane_collision_mediators.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kCollisionTag[] = "collision";
constexpr char kCpuTimeTag[] = "map.cputime";
constexpr uint32_t kLogInfo = 8;

// A macro because __func__ and __LINE__ must name the calling method; inside a function they would
// name the logger itself.
#define CONTROLLER_LOG(tag, ...) ::veld::collision::CollisionLogPrint(kLogInfo, tag, __func__, __LINE__, __VA_ARGS__)

// The cast cuts toward zero, so 9.9 counts as level 9 and becomes 10 only at 10.0.
int32_t integerLevel(float level) { return static_cast<int32_t>(level); }

}  // namespace

bool isSameMapState(const CollisionMapState& a, const CollisionMapState& b) {
  if (fabs(a.x - b.x) > kCollisionSameStateEpsilon) return false;
  if (fabs(a.y - b.y) > kCollisionSameStateEpsilon) return false;
  if (fabs(a.z - b.z) > kCollisionSameStateEpsilon) return false;
  // Near level 15 neighbouring floats lie about 1e-6 apart, far more than this tolerance, so there
  // even the smallest change of level makes the states differ.
  const float epsilon = static_cast<float>(kCollisionSameStateEpsilon);
  if (fabsf(a.level - b.level) > epsilon) return false;
  if (fabsf(a.elevation - b.elevation) > epsilon) return false;
  if (fabsf(a.pitch - b.pitch) > epsilon) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Construction and destruction

MapCollisionController::MapCollisionController(MapCollisionControllerHost* host) : m_host(host) {
  m_mediators.max_load_factor(1.0f);
  m_preframe = std::make_unique<MapPreframeDataSource>();
  m_trigger = std::make_unique<collision::MapCollisionTrigger>();

  // Without a host the controller is still built: the mediators get a null view, and the label
  // mediator is left out.
  CollisionViewHost* view = m_host != nullptr ? m_host->collisionViewHost() : nullptr;
  // Keeps null out of m_mediators, because the loops over the map use entry.second without a
  // check. The kinds are also recorded in a vector since an unordered map has no creation order.
  auto adopt = [this](int32_t kind, std::unique_ptr<CollisionBaseMediator> mediator) {
    if (!mediator) return;
    m_mediatorOrder.push_back(kind);
    m_mediators.emplace(kind, std::move(mediator));
  };
  adopt(kCollisionMediatorKindOverlay, std::make_unique<OverlayCollisionMediator>(view));
  adopt(kCollisionMediatorKindLabel, m_host != nullptr ? m_host->createLabelMediator() : nullptr);
  adopt(kCollisionMediatorKindGridLine, std::make_unique<GridLineCollisionMediator>(view));
  adopt(kCollisionMediatorKindLane, std::make_unique<LaneCollisionMediator>(view));
  adopt(kCollisionMediatorKindSmart, std::make_unique<SmartMapCollisionMediator>(view));

  if (view != nullptr) m_proxy = view->createSystemProxy();
  const int32_t systemId = m_host != nullptr ? m_host->collisionSystemId() : 0;
  m_system = collision::MapCollisionSystem::getCollisionSystem(kCollisionViewSystemType, systemId);
  if (m_system != nullptr) {
    m_system->setSystemProxy(m_proxy.get());
    m_system->setFramework(m_host != nullptr ? m_host->collisionMapEnv() : nullptr);
    vitrel::StateMachine* states = m_host != nullptr ? m_host->collisionStates() : nullptr;
    // The option is read here once, at construction; a later change of the state does not reach
    // the system through this class.
    m_system->setFullSizeGlyphBoxes(states != nullptr && states->GetBool(kCollisionStateSystemOption));
    for (auto& entry : m_mediators) m_system->addMediator(entry.second.get());
  }
  // Runs after the mediators were added to the system. The look-up guards against the label kind,
  // which the host may not supply.
  for (int32_t kind : {kCollisionMediatorKindLabel, kCollisionMediatorKindGridLine, kCollisionMediatorKindSmart}) {
    if (CollisionBaseMediator* mediator = getMediator(kind)) mediator->onDefinitionHook();
  }
  if (m_system != nullptr) m_system->attachTrigger(m_trigger.get());
  // The outcome is remembered so that the destructor takes back the callback only if it was
  // installed.
  if (m_host != nullptr) m_frameCallbackInstalled = m_host->addFrameNodeCallback(this);

  m_executeInterval = static_cast<int32_t>(kCollisionExecuteIntervalMicros);
  // Starting the pacing clock now means that the first pass not forced by a label refresh comes
  // more than 400 ms after construction.
  m_lastExecuteMicros = orvo_app::AppWallClockMicros();
  m_mainArea.id = kCollisionMainAreaId;
  m_params.reserve(4);
  m_lastParams.reserve(4);
  m_templates = std::make_unique<OverlayCollisionTemplates>();
  CONTROLLER_LOG(kCollisionTag, "new this:%p m_system:%p m_proxy:%p m_trigger:%p", static_cast<void*>(this),
                 static_cast<void*>(m_system), static_cast<void*>(m_proxy.get()), static_cast<void*>(m_trigger.get()));
}

MapCollisionController::~MapCollisionController() {
  CONTROLLER_LOG(kCollisionTag, "del this:%p m_system:%p m_proxy:%p m_trigger:%p", static_cast<void*>(this),
                 static_cast<void*>(m_system), static_cast<void*>(m_proxy.get()), static_cast<void*>(m_trigger.get()));
  // The callback goes before anything is torn down, so the host is asked to stop frame steps while
  // the members they use still exist.
  if (m_host != nullptr && m_frameCallbackInstalled) m_host->removeFrameNodeCallback(this);
  m_frameCallbackInstalled = false;
  m_host = nullptr;
  // A pass may be running on the collision thread: the system goes first
  // (it stops taking tasks, deletes the waiting ones, waits for the running
  // one and detaches the mediators), so nothing the pass reads -- the
  // proxy, the mediators -- is cleared or freed under it.
  if (m_system != nullptr) {
    m_system->postEmptyTask(kCollisionShutdownTaskValue);
    // The member is null before the destroy call begins, so a method of this controller reached
    // during it takes its branch for a missing system.
    collision::MapCollisionSystem* system = m_system;
    m_system = nullptr;
    collision::MapCollisionSystem::destroyCollisionSystem(system);
  }
  for (auto& entry : m_mediators) entry.second->setCollisionSystem(nullptr);
  m_templates.reset();
  m_trigger.reset();
  m_proxy.reset();
  m_mediators.clear();
  m_params.clear();
  m_lastParams.clear();
  m_preframe.reset();
}

// ---------------------------------------------------------------------------
// Mediators

CollisionBaseMediator* MapCollisionController::getMediator(int32_t kind) const {
  // A look-up never inserts: an absent kind is null.
  auto it = m_mediators.find(kind);
  return it != m_mediators.end() ? it->second.get() : nullptr;
}

CollisionBaseMediator* MapCollisionController::getLabelMediator() const {
  return getMediator(kCollisionMediatorKindLabel);
}

// The cast holds because the constructor stores an OverlayCollisionMediator under this kind and
// nothing else fills the map. Whoever changes the type adopted for a kind must change the matching
// casts too. A null look-up stays null through the cast.
OverlayCollisionMediator* MapCollisionController::getOverlayMediator() const {
  return static_cast<OverlayCollisionMediator*>(getMediator(kCollisionMediatorKindOverlay));
}

SmartMapCollisionMediator* MapCollisionController::getSmartMediator() const {
  return static_cast<SmartMapCollisionMediator*>(getMediator(kCollisionMediatorKindSmart));
}

// Only a change in the sum matters: execute notes it before a pass and updateBusy compares it
// later, so it makes no difference which mediator received the delivery.
uint64_t MapCollisionController::deliveryCount() const {
  uint64_t count = 0;
  for (const auto& entry : m_mediators) count += entry.second->deliveryCount();
  return count;
}

// ---------------------------------------------------------------------------
// View operations

void MapCollisionController::addCollisionProxy(MapCollisionProxy* proxy, int32_t stage) {
  if (m_system != nullptr && proxy != nullptr) m_system->addCollisionProxy(proxy, stage);
}

void MapCollisionController::removeCollisionProxy(MapCollisionProxy* proxy, int32_t stage) {
  if (m_system != nullptr && proxy != nullptr) m_system->removeCollisionProxy(proxy, stage);
}

void MapCollisionController::addMediatorListener(int32_t kind, IMapCollisionListener* listener) {
  // Just the upper bound is tested here; another kind without a mediator passes this line and ends
  // at the null look-up.
  if (kind > kCollisionMediatorKindMax) return;
  if (CollisionBaseMediator* mediator = getMediator(kind)) mediator->addResultListener(listener);
}

void MapCollisionController::removeMediatorListener(int32_t kind, IMapCollisionListener* listener) {
  if (kind > kCollisionMediatorKindMax) return;
  if (CollisionBaseMediator* mediator = getMediator(kind)) mediator->removeResultListener(listener);
}

void MapCollisionController::enableCollisionThread() {
  if (m_system != nullptr) m_system->setThreadEnabled(true);
}

void MapCollisionController::stopCollisionThread() {
  if (m_system != nullptr) m_system->stopThread();
}

void MapCollisionController::drainCollisionThread() {
  if (m_system != nullptr) m_system->drainThread();
}

// ---------------------------------------------------------------------------
// Overlay collision definitions

void MapCollisionController::addOverlayGroupDefinitions(
    const MapOverlayCollisionGroupDef& group, const std::vector<const MapOverlayCollisionLayerDef*>& definitions) {
  // A group that carries text adds nothing through this method, whatever its definitions hold.
  if (!group.text.empty()) return;
  if (OverlayCollisionMediator* overlay = getOverlayMediator()) overlay->addGroupDefinitions(group, definitions);
}

void MapCollisionController::addOverlayItemDefinitions(const MapOverlayCollisionGroupDef& group,
                                                       const std::vector<const MapOverlayCollisionItemDef*>& items) {
  std::vector<OverlayCollisionDefinition> made;
  made.reserve(items.size());
  for (const MapOverlayCollisionItemDef* item : items) {
    // Null items and items of type 0 are dropped, so the list handed on may be shorter than the
    // input or empty. Items of null, type 0 and type 3 give one definition.
    if (item == nullptr || item->type == 0) continue;
    // The template for the type and subtype supplies the values that the item does not set; the
    // lines below change this local definition and leave the stored template alone.
    OverlayCollisionDefinition definition = m_templates->findTemplate(item->type, item->subtype);
    definition.layer.groupId = static_cast<uint32_t>(group.groupId);
    definition.layer.layerId = static_cast<uint32_t>(item->layerId);
    definition.mode = item->mode;
    // The category goes to flagWord and the marker index to keyWord.
    // removeOverlayCollisionDefinition later passes the same two values to take the definition
    // out.
    definition.layer.flagWord = static_cast<uint32_t>(item->itemCategory);
    definition.layer.keyWord = item->markerIndex;
    definition.anchors = item->anchors;
    definition.animation.setWord(kOverlayItemAnimationWord, item->animationWord);
    definition.itemValue = item->itemValue;
    made.push_back(std::move(definition));
  }
  // The pointers are collected after `made` is complete, so no later push_back can move what they
  // point at. They are good until this method returns, when `made` is destroyed.
  std::vector<const OverlayCollisionDefinition*> list;
  list.reserve(made.size());
  for (const OverlayCollisionDefinition& definition : made) list.push_back(&definition);
  if (OverlayCollisionMediator* overlay = getOverlayMediator()) overlay->addGroupDefinitions(group, list);
}

void MapCollisionController::removeOverlayCollisionDefinition(int32_t groupId, int32_t layerId, int32_t itemCategory,
                                                              int32_t markerIndex) {
  // The lane mediator is told first and by group and layer alone, so its definition goes even when
  // there is no overlay mediator and the method returns early.
  if (auto* lane = static_cast<LaneCollisionMediator*>(getMediator(kCollisionMediatorKindLane))) {
    lane->removeGroupDef(groupId, static_cast<uint32_t>(layerId));
  }
  OverlayCollisionMediator* overlay = getOverlayMediator();
  if (overlay == nullptr) return;
  // Asked before the removal, while the group's layers are still there to be found. The dirty mark
  // makes the next paced frame step include the main area in its pass; if it is set already, the
  // query is skipped.
  if (m_mainArea.dirty == 0 && overlay->hasActiveLayer(groupId, -1, 0, -1)) m_mainArea.dirty = 1;
  overlay->removeGroupDef(groupId, static_cast<uint32_t>(layerId), static_cast<uint32_t>(itemCategory), markerIndex);
}

void MapCollisionController::setOverlayGroupActive(int32_t groupId, bool active) {
  if (m_system != nullptr) m_system->setGroupActive(static_cast<uint32_t>(groupId), active);
  if (OverlayCollisionMediator* overlay = getOverlayMediator()) overlay->updateGroupState(groupId, active);
}

void MapCollisionController::setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size) {
  for (auto& entry : m_mediators) entry.second->setCollisionAttribute(state, type, size);
}

// ---------------------------------------------------------------------------
// The frame step

void MapCollisionController::onFrameNodeList(int32_t list) {
  if (list != kCollisionFrameNodeList) return;
  // Set again only once doExecuteCollision has read a camera. Without this reset, settleAtRest
  // would take an older camera for the current one on a frame step that read none.
  m_frameStateValid = false;
  doExecuteCollision();
  // Read before the hand-out: a pass from scratch counted here has queued
  // its results already, so this frame step applies them.
  const bool scratchDelivered = m_rest == RestStep::kPlaced && scratchPassesRun() > m_restScratchMark;
  // Runs even when doExecuteCollision returned early, so results still arrive while zooming in,
  // while busy or between paced passes.
  dispatchResults();
  settleAtRest(scratchDelivered);
}

uint64_t MapCollisionController::scratchPassesRun() const {
  return m_system != nullptr ? m_system->impl()->scratchPassesRun() : 0;
}

// Advances the rest by at most one step per call. With kCollisionRestFrames at 2, a camera that
// stops in frame 1 counts 0 there, 1 in frame 2 and 2 in frame 3, where the refresh is asked for
// if the labels are complete. The frame step that takes the refresh then sends the pass from
// scratch and moves to kPlaced; kSettled follows in a later frame step, after its results were
// handed out.
void MapCollisionController::settleAtRest(bool scratchDelivered) {
  if (m_host == nullptr || !m_frameStateValid) {
    m_restCameraValid = false;
    m_restFrames = 0;
    m_rest = RestStep::kMoving;
    return;
  }
  // Needs its own copy of the camera: doExecuteCollision may already have set m_previousState to
  // this frame's state, and comparing with that would find a moving camera still.
  const bool still = m_restCameraValid && isSameMapState(m_frameState, m_restCamera);
  m_restCamera = m_frameState;
  m_restCameraValid = true;
  if (!still) {
    m_restFrames = 0;
    m_rest = RestStep::kMoving;
    return;
  }
  // Stops counting at the limit, so a long rest cannot overflow the counter.
  if (m_restFrames < kCollisionRestFrames) ++m_restFrames;
  if (m_restFrames < kCollisionRestFrames) return;
  // Labels still coming: the rest begins once they are all collected.
  if (!m_host->isLabelCollectionComplete()) {
    // The step goes back but m_restFrames keeps its value, so the refresh is asked for in the
    // first frame step that finds the labels complete, without counting still frames anew.
    m_rest = RestStep::kMoving;
    return;
  }
  switch (m_rest) {
    case RestStep::kMoving:
      m_host->requestRestLabelRefresh();
      // A refresh taken earlier in this same frame step is already in the count, so it is not
      // mistaken for the one just asked for.
      m_restRefreshMark = m_refreshesTaken;
      m_restWaitFrames = 0;
      m_rest = RestStep::kRefreshAsked;
      return;
    case RestStep::kRefreshAsked:
      // The refresh collects once its window closes; the frame step that
      // takes it sends its pass. The placement from scratch follows it.
      if (m_refreshesTaken == m_restRefreshMark && ++m_restWaitFrames < kCollisionRestRefreshFrames) return;
      // Reached when the refresh count has moved or the wait has run out: 119 frame steps return
      // above, and the 120th goes on to place the labels without the refresh.
      break;
    case RestStep::kPlaced:
    case RestStep::kSettled:
      // Another refresh at rest: its labels are placed from scratch again.
      if (m_refreshesTaken != m_restRefreshMark) break;
      if (m_rest == RestStep::kPlaced && scratchDelivered) m_rest = RestStep::kSettled;
      return;
  }
  // Moving the mark keeps one refresh from causing two placements.
  m_restRefreshMark = m_refreshesTaken;
  // Must be read before executeFromScratch. A pass that runs at once would otherwise be in the
  // mark already, the count would not rise above it, and the rest would stay at kPlaced.
  m_restScratchMark = scratchPassesRun();
  ++m_restPlacements;
  if (!executeFromScratch()) {
    // No pass was ever sent: nothing is there to place, and the view rests
    // with nothing placed.
    m_rest = RestStep::kSettled;
    return;
  }
  m_rest = RestStep::kPlaced;
}

void MapCollisionController::dispatchResults() {
  // m_isStableExecute goes up when the map is stable but the last params sent were marked
  // unstable, and comes down with the next paced or repeated pass. Results that arrive in between
  // are discarded, unless this frame step made a zoom-out rerun.
  const bool process = m_isStableExecute == 0 || m_zoomOutRerun != 0;
  for (auto& entry : m_mediators) {
    if (process) {
      entry.second->processPendingResults(m_preframe.get(), m_busy);
    } else {
      entry.second->discardPendingResults(m_busy);
    }
  }
  // The exception lasts for one hand-out; the next frame step follows m_isStableExecute again.
  m_zoomOutRerun = 0;
}

// Affects only the paced path, since the zoom-in and zoom-out branches of doExecuteCollision
// return before calling it. Busy set at 10.0 s with no delivery is cleared by the first call at or
// after 12.0 s.
void MapCollisionController::updateBusy(int64_t nowMicros) {
  if (!m_busy) return;
  // Any delivery after the pass ends the wait, an empty one too; a pass
  // that never delivers (dropped on a stopped thread) is given up on.
  if (deliveryCount() != m_busyDeliveries) {
    m_busy = false;
  } else if (nowMicros - m_busySinceMicros >= kCollisionBusyTimeoutMicros) {
    CONTROLLER_LOG(kCollisionTag, "[this=%p]no delivery for %lld us, busy cleared", static_cast<void*>(this),
                   static_cast<long long>(nowMicros - m_busySinceMicros));
    m_busy = false;
  }
}

void MapCollisionController::rebuildPreframe(int64_t nowMillis) {
  // Emptied first so that no key of the last frame step can stay in the index; the vector keeps
  // its room.
  m_gridKeys.clear();
  if (m_host != nullptr) m_host->readVisibleGridKeys(&m_gridKeys);
  m_preframe->rebuild(m_gridKeys, nowMillis);
}

void MapCollisionController::doExecuteCollision() {
  if (m_host == nullptr) return;
  const int64_t nowMicros = orvo_app::AppWallClockMicros();
  CONTROLLER_LOG(kCollisionTag, "recordRenderStates executeCollision Begin [%ld]", static_cast<long>(nowMicros / 1000));
  // Done before the early returns because dispatchResults passes this index to the mediators in
  // the same frame step, whether or not a pass is sent.
  rebuildPreframe(nowMicros / 1000);

  vitrel::StateMachine* states = m_host->collisionStates();
  const bool stable = states != nullptr && states->GetBool(kCollisionStateMapStable);
  CollisionCameraSample camera;
  if (!m_host->readCollisionCamera(&camera)) return;
  CollisionMapState current;
  current.x = camera.centerX;
  current.y = camera.centerY;
  current.z = camera.centerZ;
  current.level = camera.level;
  current.elevation = camera.elevation;
  current.pitch = camera.pitch;
  current.stable = stable ? 1 : 0;
  m_currentLevel = current.level;
  m_frameState = current;
  m_frameStateValid = true;
  // A copy, as the paths below overwrite m_previousState. Frame steps held back by busy or by the
  // interval leave it alone, so it is the state of the last step that got through, not always that
  // of the last frame.
  const CollisionMapState previous = m_previousState;

  CONTROLLER_LOG(kCollisionTag,
                 "preMapState{levle:%f, center:{x:%f,y:%f,z:%f}}, curMapState{level:%f, center:{x:%f,y:%f,z:%f}}, "
                 "params.empty = %d",
                 static_cast<double>(previous.level), previous.x, previous.y, previous.z,
                 static_cast<double>(current.level), current.x, current.y, current.z, m_params.empty() ? 1 : 0);

  // Compares whole levels: 14.9 to 15.1 tells the label mediator, 15.1 to 15.8 does not.
  if (integerLevel(previous.level) != integerLevel(current.level)) {
    if (CollisionBaseMediator* label = getLabelMediator()) m_host->labelLevelChanged(label, current.level);
  }

  // No pass while zooming in (unless the route names need one).
  if (previous.level < current.level && !m_host->isRouteNameOverride()) {
    // Remembered for the pass after the zoom. Because m_previousState follows the camera here, the
    // first frame step after it stops finds the state unchanged and would not mark its params as
    // changed; this flag does that instead.
    m_zoomedIn = 1;
    m_previousState = current;
    return;
  }

  // All three conditions must hold. With map state 0 and elevation 25, level 10.2 counts as steep
  // and level 9.9 does not, because it cuts to 9.
  const bool steepTilt = m_host->currentMapStateValue() == 0 && current.elevation <= kCollisionSteepTiltElevation &&
                         integerLevel(current.level) > kCollisionSteepTiltLevel;
  if (stable && !m_lastParams.empty() && !m_lastParams.front().isMapStable) m_isStableExecute = 1;
  const bool same = isSameMapState(current, previous);

  // A zoom-out of more than half a level re-runs the last pass at once.
  if (previous.level - current.level > kCollisionZoomOutRerunLevels) {
    // Held-back frame steps keep the old m_previousState, so small drops add up: from 15.0, levels
    // 14.8 and 14.6 differ by 0.2 and 0.4 and wait, while 14.4 differs by 0.6 and comes here. The
    // pass goes out even while busy.
    for (collision::MapCollisionExecuteParam& param : m_lastParams) {
      param.isMapStable = stable;
      param.level = current.level;
      param.flat = steepTilt;
    }
    if (!same && !m_lastParams.empty()) m_lastParams.front().changed = true;
    if (m_proxy) m_host->syncProxyCamera(m_proxy.get());
    execute(m_lastParams, m_host->collisionMapEnv());
    // Lets dispatchResults apply results in this frame step. m_lastExecuteMicros is left as it
    // was, so a rerun does not delay the next paced pass.
    m_zoomOutRerun = 1;
    m_previousState = current;
    m_lastSame = same ? 1 : 0;
    return;
  }

  updateBusy(nowMicros);
  if (m_busy) return;

  bool forced = false;
  if (m_host->isLabelRefreshed()) {
    // A refresh skips the interval but not the busy wait above; while busy the host's flag stays
    // set and is taken by a later frame step. The count that goes up here is what settleAtRest
    // watches.
    refreshMediators();
    m_host->clearLabelRefreshed();
    forced = true;
    ++m_refreshesTaken;
  } else if (nowMicros - m_lastExecuteMicros <= m_executeInterval) {
    // A gap of exactly 400,000 microseconds still waits.
    return;
  }

  m_areas.clear();
  if (OverlayCollisionMediator* overlay = getOverlayMediator()) {
    overlay->collectViewAreas(&m_areas);
    overlay->updateLevel(current.level);
  }

  // True when an unchanged camera needs no further mediator refresh. The first unchanged step
  // after a changed one sets m_stableSeen and leaves this false, so one more refresh is due; once
  // that is made m_stableSeen is 0, and later unchanged steps get true here and skip it.
  bool v = false;
  if (same && m_lastSame == 0) {
    m_stableSeen = 1;
    v = false;
  } else {
    v = m_stableSeen == 0;
  }
  // With the collect window open the refresh is put off, not lost: m_stableSeen stays 1, so the
  // next paced step with an unchanged camera tries again.
  if (!forced && !(same && v) && m_host->isCollectWindowClosed()) {
    refreshMediators();
    m_stableSeen = 0;
  }

  buildExecuteParams(m_areas, current, !same, camera.screenWidth, camera.screenHeight);
  // The interval starts over here even if nothing turns out to need a pass.
  m_lastExecuteMicros = nowMicros;
  m_previousState = current;
  m_lastSame = same ? 1 : 0;

  if (m_proxy) m_host->syncProxyCamera(m_proxy.get());
  if (m_params.empty()) {
    // No area is dirty, but a moved camera or a map that has just become stable still needs a
    // pass, so the last set is sent again. Before a first pass there is no such set and nothing
    // happens.
    if (!m_lastParams.empty() && (!same || m_isStableExecute != 0)) {
      // Written into the kept set, so the stability test in the next frame step sees the value
      // this pass was sent with and does not raise m_isStableExecute again.
      m_lastParams.front().isMapStable = stable;
      m_lastParams.front().changed = true;
      execute(m_lastParams, m_host->collisionMapEnv());
      m_isStableExecute = 0;
    }
    return;
  }

  collision::MapCollisionExecuteParam& first = m_params.front();
  // The projection centre is not part of CollisionMapState, so a shift of it alone leaves `same`
  // true and has to mark the pass as changed here.
  if (fabsf(camera.projectionCenterX - m_projectionCenter[0]) > static_cast<float>(kCollisionSameStateEpsilon) ||
      fabsf(camera.projectionCenterY - m_projectionCenter[1]) > static_cast<float>(kCollisionSameStateEpsilon)) {
    first.changed = true;
    m_projectionCenter[0] = camera.projectionCenterX;
    m_projectionCenter[1] = camera.projectionCenterY;
  }
  bool viewportChanged = false;
  for (int i = 0; i < 4; ++i) viewportChanged = viewportChanged || camera.viewport[i] != m_viewport[i];
  for (int i = 0; i < 2; ++i) {
    viewportChanged = viewportChanged || fabsf(camera.depthRange[i] - m_depthRange[i]) > kCollisionViewportDepthEpsilon;
  }
  // The stored values move only on a change, so slow drift is measured from the last accepted
  // range: steps of 0.00004 in depth pass the 0.0001 limit at the third.
  if (viewportChanged) {
    first.changed = true;
    for (int i = 0; i < 4; ++i) m_viewport[i] = camera.viewport[i];
    for (int i = 0; i < 2; ++i) m_depthRange[i] = camera.depthRange[i];
  }
  const float scale = states != nullptr ? states->GetFloat(kCollisionStateScale) : 1.0f;
  for (collision::MapCollisionExecuteParam& param : m_params) {
    param.isMapStable = stable;
    param.flat = steepTilt;
    param.scale = scale;
    param.changed = param.changed || m_zoomedIn != 0;
  }
  execute(m_params, m_host->collisionMapEnv());
  m_zoomOutRerun = 0;
  m_isStableExecute = 0;
  CONTROLLER_LOG(kCpuTimeTag, "recordRenderStates executeCollision End activeCount = %zu [%ld]", m_lastParams.size(),
                 static_cast<long>((orvo_app::AppWallClockMicros() / 1000)));
  // The set just sent becomes the one to repeat, and the two vectors trade their storage. m_params
  // must end up empty, because buildExecuteParams appends to it and looks in it for ids already
  // taken.
  m_params.swap(m_lastParams);
  m_params.clear();
}

bool MapCollisionController::executeFromScratch() {
  if (m_lastParams.empty() || m_system == nullptr) return false;
  // Works on a copy so that the fromScratch mark does not stay in m_lastParams, where later
  // repeats would carry it along.
  std::vector<collision::MapCollisionExecuteParam> params = m_lastParams;
  params.front().fromScratch = true;
  params.front().changed = true;
  execute(params, m_host != nullptr ? m_host->collisionMapEnv() : nullptr);
  return true;
}

void MapCollisionController::refreshMediators() {
  for (auto& entry : m_mediators) entry.second->updateLevelRange();
  // Folds a mediator's dirty flag into the main area and clears it, so one change leads to one
  // main-area param. It must follow that mediator's refresh call, which may be what sets the flag.
  auto takeDirty = [this](CollisionBaseMediator* mediator) {
    if (mediator == nullptr || !mediator->isDirty()) return;
    m_mainArea.dirty = 1;
    mediator->setDirty(false);
  };
  if (SmartMapCollisionMediator* smart = getSmartMediator()) {
    smart->refreshSmartItems(m_preframe.get());
    takeDirty(smart);
  }
  if (CollisionBaseMediator* label = getLabelMediator()) {
    if (m_host != nullptr) m_host->refreshLabelMediator(label, m_preframe.get());
    takeDirty(label);
  }
  if (auto* grid = static_cast<GridLineCollisionMediator*>(getMediator(kCollisionMediatorKindGridLine))) {
    grid->refreshGridLines();
    takeDirty(grid);
  }
  if (auto* lane = static_cast<LaneCollisionMediator*>(getMediator(kCollisionMediatorKindLane))) {
    lane->refreshLaneLine();
    takeDirty(lane);
  }
}

void MapCollisionController::buildExecuteParams(const std::vector<CollisionViewArea*>& areas,
                                                const CollisionMapState& state, bool changed, uint32_t width,
                                                uint32_t height) {
  // Leaves m_params empty, which the caller takes as a sign to consider repeating the last set.
  // Areas that are present but not dirty have the same outcome.
  if (m_mainArea.dirty == 0 && areas.empty()) return;
  vitrel::StateMachine* states = m_host != nullptr ? m_host->collisionStates() : nullptr;
  collision::MapCollisionExecuteParam base;
  base.entries.clear();
  base.extraWidth = states != nullptr ? static_cast<float>(states->GetInt(kCollisionStateMarginX)) : 0.0f;
  base.extraHeight = states != nullptr ? static_cast<float>(states->GetInt(kCollisionStateMarginY)) : 0.0f;
  base.viewLeft = 0.0f;
  base.viewTop = 0.0f;
  base.viewRight = static_cast<float>(width);
  base.viewBottom = static_cast<float>(height);
  base.centerX = state.x;
  base.centerY = state.y;
  base.level = state.level;
  base.previousLevel = -1.0f;
  base.pitch = state.elevation;
  base.previousPitch = -1.0f;
  base.groupId = -1;
  base.changed = changed;
  // Starting values: doExecuteCollision overwrites the stability, flat and scale fields before the
  // pass is sent.
  base.isMapStable = true;
  base.flat = false;
  base.scale = 1.0f;

  auto hasId = [this](int32_t id) {
    for (const collision::MapCollisionExecuteParam& param : m_params) {
      if (param.groupId == id) return true;
    }
    return false;
  };
  for (CollisionViewArea* area : areas) {
    if (area == nullptr || area->dirty == 0) continue;
    // Cleared before the id test, so a second area with the same id is used up too; the first one
    // in the list supplies the param.
    area->dirty = 0;
    if (hasId(area->id)) continue;
    collision::MapCollisionExecuteParam param = base;
    param.groupId = area->id;
    param.flag = area->flag != 0;
    // The margin widens the area on all four sides: a 1000 by 800 screen with margin 50 gives left
    // and top -50, width 1100 and height 900.
    if (area->marginEnabled != 0) {
      const float m = static_cast<float>(area->margin);
      param.area.left = -m;
      param.area.top = -m;
      param.area.width = static_cast<float>(width) + 2.0f * m;
      param.area.height = static_cast<float>(height) + 2.0f * m;
    }
    m_params.push_back(std::move(param));
  }
  // Added last, so when a view area was dirty the front param, which carries the values for the
  // whole pass, is that area's.
  if (m_mainArea.dirty != 0) {
    collision::MapCollisionExecuteParam param = base;
    param.groupId = kCollisionMainAreaId;
    param.flag = m_mainArea.flag != 0;
    m_params.push_back(std::move(param));
    m_mainArea.dirty = 0;
  }
}

void MapCollisionController::execute(std::vector<collision::MapCollisionExecuteParam>& params,
                                     vitrel::Framework* framework) {
  (void)framework;
  if (params.empty()) return;
  // Only this param reaches the system; the others contribute their area and group id through its
  // entries. Three params give three entries, the first describing the front param itself.
  collision::MapCollisionExecuteParam& first = params.front();
  // A level that the host has switched off does not stop the pass; it goes out with the flag false
  // in the param and its entries.
  const bool gate = m_host != nullptr && m_host->isCollisionEnabledAtLevel(integerLevel(m_currentLevel));
  first.flag = gate;
  first.level = m_currentLevel;
  // Sized to fit rather than appended to, because a repeated set still holds the entries of its
  // previous pass.
  first.entries.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    collision::MapCollisionGroupEntry& entry = first.entries[i];
    entry.area = params[i].area;
    entry.groupId = params[i].groupId;
    entry.flag = gate;
  }
  CONTROLLER_LOG(kCollisionTag, "execute isMapStable:%d, isStableExecute:%d", first.isMapStable ? 1 : 0,
                 static_cast<int>(m_isStableExecute));
  for (const collision::MapCollisionExecuteParam& param : params) {
    m_trigger->refreshGroup(static_cast<uint32_t>(param.groupId));
  }
  // Counted before the pass: a pass that runs at once (thread not yet on)
  // delivers inside execute.
  const uint64_t deliveriesBefore = deliveryCount();
  if (m_host != nullptr) m_host->publishRouteSnapshot();
  if (m_system != nullptr) m_system->execute(first);
  ++m_executeCount;
  // A pass on any path uses up the zoom-in mark.
  m_zoomedIn = 0;
  CollisionBaseMediator* label = getLabelMediator();
  // Exactly 1000 entries do not count as busy; 1001 do. The delivery count from before the pass is
  // stored, so a pass that delivered at once ends the wait at the next updateBusy.
  if (label != nullptr && m_host != nullptr && m_host->labelEntryCount(label) > kCollisionBusyLabelEntries) {
    m_busy = true;
    m_busySinceMicros = orvo_app::AppWallClockMicros();
    m_busyDeliveries = deliveriesBefore;
  }
}

}  // namespace veld
