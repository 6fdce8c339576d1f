/*
 * Turns requests for camera animations into running ones and fronts the two view animation
 * managers. addAnimationData hands out an id and files a record on the logic thread;
 * processAnimationData reads start values from the posture, creates the animation and moves it to
 * the controller under the same id. Until then the request lives in m_pending, so pause and remove
 * look there as well as in the controller. The relay turns controller events into notices for the
 * observers, who also hear from the sequential manager. Calls that add, pause, remove or finish
 * animations are passed on to the logic thread when they come from elsewhere.
 */
#include "map_modules/business/facets/map_animations_operator_impl.h"

#include <inttypes.h>
#include <math.h>

#include <algorithm>

#include "map_modules/base_api/animation/template_animation_kinds.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/animation_attribute.h"
#include "qtk/clock.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr char kAnimFacetTag[] = "animation";
constexpr int32_t kAnimFacetReasonData = 2011;
constexpr int32_t kAnimFacetCameraType = 1;
constexpr int32_t kAnimFacetPathKind = 3000;

uint64_t AnimFacetNow() { return static_cast<uint64_t>(qtk::WallClockMillis()); }

void* AnimFacetUserPointer(uint64_t userData) { return reinterpret_cast<void*>(static_cast<uintptr_t>(userData)); }

// Copies params[key] into `out`; false when the key is absent.
bool AnimFacetParam(const MapAnimationData& data, int32_t key, double* out) {
  // When the result is false, out keeps its value, which is how an absent key leaves the default
  // of TemplateAnimationValues in place.
  auto found = data.params.find(key);
  if (found == data.params.end()) return false;
  *out = found->second;
  return true;
}

void AnimFacetIntParam(const MapAnimationData& data, int32_t key, int32_t* out) {
  double value = 0.0;
  // Written as a negated comparison so that NaN is turned away too. Casting a value outside the
  // int32 range would be undefined; 3e9 leaves the output as it was, while 12.9 is cut to 12.
  if (!AnimFacetParam(data, key, &value) || !(fabs(value) < 2147483647.0)) return;
  *out = static_cast<int32_t>(value);
}

void AnimFacetFlagParam(const MapAnimationData& data, int32_t key, bool* out) {
  double value = 0.0;
  if (AnimFacetParam(data, key, &value)) *out = value > 0.0;
}

void AnimFacetStartCamera(IMapViewPosture* posture, TemplateAnimationValues* values) {
  values->startRoll = posture->getRollAngle();
  values->startZoom = posture->getZoomLevel();
  values->startPitch = posture->getPitchAngle();
  posture->getMapCenter(values->startCenter[0], values->startCenter[1], values->startCenter[2]);
  float px = 0.0f, py = 0.0f;
  posture->getProjectionCenter(px, py);
  values->startProjectionCenter[0] = px;
  values->startProjectionCenter[1] = py;
  values->minZoom = posture->getMinZoomLevel();
  values->maxZoom = posture->getMaxZoomLevel();
}

void AnimFacetPivot(const MapAnimationData& data, TemplateAnimationValues* values) {
  AnimFacetParam(data, kMapAnimationKeyPivotX, &values->pivot[0]);
  AnimFacetParam(data, kMapAnimationKeyPivotY, &values->pivot[1]);
}

// Start values from the posture and end values from the request, as the
// token asks. Returns the kind to create (0: none).
int32_t AnimFacetFillValues(const MapAnimationData& data, IMapViewPosture* posture, TemplateAnimationValues* values) {
  values->duration = data.duration;
  values->delay = data.delay;
  switch (data.token) {
    case kMapAnimationTokenCameraMove: {
      AnimFacetStartCamera(posture, values);
      float w = 0.0f, h = 0.0f;
      posture->getScreenSize(w, h);
      values->screenWidth = static_cast<int32_t>(w);
      values->screenHeight = static_cast<int32_t>(h);
      values->pixelUnitLength = posture->getPixelUnitLength(std::max(w, h));
      // Each parameter missing from the request leaves its end value at the default, not at the
      // start value just read.
      AnimFacetParam(data, kMapAnimationKeyRoll, &values->endRoll);
      AnimFacetParam(data, kMapAnimationKeyPitch, &values->endPitch);
      AnimFacetParam(data, kMapAnimationKeyZoom, &values->endZoom);
      AnimFacetParam(data, kMapAnimationKeyCenterX, &values->endCenter[0]);
      AnimFacetParam(data, kMapAnimationKeyCenterY, &values->endCenter[1]);
      AnimFacetParam(data, kMapAnimationKeyCenterZ, &values->endCenter[2]);
      AnimFacetParam(data, kMapAnimationKeyProjectionX, &values->endProjectionCenter[0]);
      AnimFacetParam(data, kMapAnimationKeyProjectionY, &values->endProjectionCenter[1]);
      AnimFacetPivot(data, values);
      AnimFacetFlagParam(data, kMapAnimationKeyAutoDuration, &values->autoDuration);
      AnimFacetFlagParam(data, kMapAnimationKeyFlyToMode4, &values->flyToMode4);
      // Only the x of the pivot decides, so a negative x means no pivot. The point replaces x and
      // y of the start centre while z stays that of the map centre.
      if (values->pivot[0] >= 0.0) {
        // The move starts from the world point under the pivot.
        posture->recalculate();
        posture->screenToP20(values->pivot[0], values->pivot[1], values->startCenter[0], values->startCenter[1]);
      }
      return kMapAnimationTokenCameraMove;
    }
    case kMapAnimationTokenCameraFitRect: {
      AnimFacetStartCamera(posture, values);
      values->cameraZoomScale = posture->getCameraZoomScale();
      float maxLevel = 0.0f, minLevel = 0.0f;
      posture->getMaxMinZoomLevel(maxLevel, minLevel);
      values->maxZoom = maxLevel;
      values->minZoom = minLevel;
      AnimFacetParam(data, kMapAnimationKeyRoll, &values->endRoll);
      AnimFacetParam(data, kMapAnimationKeyPitch, &values->endPitch);
      // Filed in the key order 12, 14, 13, 15 and 16, 18, 17, 19.
      static const int32_t kOrder[4] = {0, 2, 1, 3};
      // The middle two are swapped: mapRect[1] comes from key 14 and mapRect[2] from key 13, just
      // as screenRect[1] comes from 18 and screenRect[2] from 17.
      for (int32_t i = 0; i < 4; ++i) {
        AnimFacetIntParam(data, kMapAnimationKeyMapRect + kOrder[i], &values->mapRect[i]);
        AnimFacetIntParam(data, kMapAnimationKeyScreenRect + kOrder[i], &values->screenRect[i]);
      }
      return kMapAnimationTokenCameraFitRect;
    }
    case kMapAnimationTokenPitchToMax:
      values->startPitch = posture->getPitchAngle();
      values->maxPitch = posture->getMaxPitchAtCurrentZoom();
      return kMapAnimationTokenPitchToMax;
    case kMapAnimationTokenZoom:
      // The start is read only with an end value present; without one both stay at their defaults
      // and the kind is returned all the same.
      if (AnimFacetParam(data, kMapAnimationKeyZoom, &values->endZoom)) values->startZoom = posture->getZoomLevel();
      AnimFacetPivot(data, values);
      return kMapAnimationTokenZoom;
    case kMapAnimationTokenRotate:
      if (AnimFacetParam(data, kMapAnimationKeyRoll, &values->endRoll)) values->startRoll = posture->getRollAngle();
      AnimFacetPivot(data, values);
      return kMapAnimationTokenRotate;
    case kMapAnimationTokenPitch:
      if (AnimFacetParam(data, kMapAnimationKeyPitch, &values->endPitch)) values->startPitch = posture->getPitchAngle();
      return kMapAnimationTokenPitch;
    case kMapAnimationTokenPan: {
      double z = 0.0;
      posture->getMapCenter(values->startCenter[0], values->startCenter[1], z);
      AnimFacetParam(data, kMapAnimationKeyCenterX, &values->endCenter[0]);
      AnimFacetParam(data, kMapAnimationKeyCenterY, &values->endCenter[1]);
      return kMapAnimationTokenPan;
    }
    case kMapAnimationTokenPath: {
      double flag = 0.0;
      values->pathFlag = AnimFacetParam(data, kMapAnimationKeyPathFlag, &flag) && flag != 0.0;
      auto px = data.arrayParams.find(kMapAnimationKeyPathX);
      auto py = data.arrayParams.find(kMapAnimationKeyPathY);
      auto pz = data.arrayParams.find(kMapAnimationKeyPathZ);
      // The coordinates are taken only as a full set. With 5, 5 and 4 entries none is copied, the
      // path stays at its default, and the kind is still returned.
      if (px != data.arrayParams.end() && py != data.arrayParams.end() && pz != data.arrayParams.end() &&
          px->second.size() == py->second.size() && py->second.size() == pz->second.size()) {
        values->pathX = px->second;
        values->pathY = py->second;
        values->pathZ = pz->second;
      }
      auto extra = data.arrayParams.find(kMapAnimationKeyPathExtra);
      if (extra != data.arrayParams.end()) values->pathExtra = extra->second;
      return kAnimFacetPathKind;
    }
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Notice relay

MapAnimationOperatorNotice MapAnimationNoticeRelay::NoticeOf(const MapAnimationEvent& event, int32_t engineId) {
  static const int32_t kOperations[6] = {3, 0, 0, 2, 1, 1};
  static const int32_t kStatuses[6] = {1, 3, 0, 5, 5, 5};
  MapAnimationOperatorNotice notice;
  // Guards the table index, which is the event type minus 1. Type 1 gives operation 3 (added) with
  // status 1, type 4 gives operation 2 (removed) with status 5, and types 5 and 6 give operation 1
  // (all removed) with status 5.
  const bool known = event.eventType >= 1 && event.eventType <= 6;
  notice.setOperation(known ? kOperations[event.eventType - 1] : 0);
  // Statuses below 7 other than 1 end an animation: a pause or a resume
  // keeps its event type as status, so that no observer takes it for an
  // end.
  const bool pausing = event.eventType == kMapAnimEventPaused || event.eventType == kMapAnimEventResumed;
  notice.setStatus(known ? kStatuses[event.eventType - 1] : pausing ? event.eventType : 0);
  notice.setAnimationId(event.id);
  notice.setToken(event.token);
  notice.setTrace(event.trace);
  notice.setElementType(event.elementType);
  // An event carries no queue sizes, so before and after are 0 and only the affected count means
  // anything.
  notice.setCounts(0, 0, event.count);
  notice.setUserData(event.userData);
  notice.setEngineId(engineId);
  return notice;
}

void MapAnimationNoticeRelay::onEvent(const MapAnimationEvent& event) {
  // The all-zero event of an id that was not running tells nothing.
  if (event.eventType == kMapAnimEventNone) return;
  const MapAnimationOperatorNotice notice = NoticeOf(event, m_engineId);
  m_observers.notify(
      [&notice](IMapAnimationOperatorObserver* observer) { observer->onAnimationOperatorNotice(notice); });
}

// ---------------------------------------------------------------------------
// Lifecycle

CMapAnimationsOperatorImpl::CMapAnimationsOperatorImpl(IMapView* view)
    : m_view(view), m_engineId(view != nullptr ? view->getEngineId() : -1) {
  m_manager = vitrel::MakeSmart<CMapAnimationsManager>();
  m_managerEx = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  m_manager->setOwnerView(view);
  m_managerEx->setOwnerView(view);
  // Without a view the notices from the relay carry engine id -1, whereas the managers use 0.
  m_relay = std::make_unique<MapAnimationNoticeRelay>(m_engineId);
  if (view != nullptr) m_controller = view->getAnimationController();
  if (m_controller) m_controller->addObserver(m_relay.get());
  VELD_LOGI(kAnimFacetTag, "[this=%p]mMapAnimationsManager=%p mMapAnimationsManagerEx=%p mOwnerView=%p",
            static_cast<void*>(this), static_cast<void*>(m_manager.Get()), static_cast<void*>(m_managerEx.Get()),
            static_cast<void*>(view));
}

CMapAnimationsOperatorImpl::~CMapAnimationsOperatorImpl() {
  VELD_LOGI(kAnimFacetTag, "[this=%p]exit", static_cast<void*>(this));
  // The controller may outlive the facet: it must not keep calling the relay.
  if (m_controller) m_controller->removeObserver(m_relay.get());
  m_controller = nullptr;
  m_relay.reset();
  m_manager->setOwnerView(nullptr);
  // Needed for more than the view pointer: it unbinds the named functions, whose handlers would
  // otherwise keep the parallel manager alive after the facet is gone.
  m_managerEx->setOwnerView(nullptr);
  m_manager = nullptr;
  m_managerEx = nullptr;
  m_view = nullptr;
  m_pending.clear();
}

// Counting a missing view as the logic thread makes tasks run in place, so the postTask() calls
// that follow this check have a view to work with.
bool CMapAnimationsOperatorImpl::onLogicThread() const { return m_view == nullptr || m_view->isOnLogicThread(); }

void CMapAnimationsOperatorImpl::reportAnimationEnd(uint32_t id, int32_t trace, int32_t eventType) {
  if (!onLogicThread()) {
    VELD_LOGW(kAnimFacetTag, "[this=%p]end of animation %u reported off the logic thread, dropped",
              static_cast<void*>(this), static_cast<unsigned>(id));
    return;
  }
  // Only type, id and trace are known here, so token, user data and count reach the observers with
  // their default values.
  MapAnimationEvent event;
  event.eventType = eventType;
  event.id = id;
  event.trace = trace;
  if (m_relay) m_relay->onEvent(event);
}

bool CMapAnimationsOperatorImpl::logOn() const { return m_view == nullptr || m_view->getViewLogFlag(); }

// A posted task may run after the caller has let go of the facet, so callers capture a smart
// pointer to it and not a bare this.
void CMapAnimationsOperatorImpl::runOnLogicThread(std::function<void()> task) {
  if (onLogicThread()) {
    task();
    return;
  }
  m_view->postTask(kExecutorLogical, task, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Camera animation data

uint32_t CMapAnimationsOperatorImpl::addAnimationData(const MapAnimationData& data) {
  // Id and time are taken on the calling thread. The id can thus be returned before the record
  // exists, and the time is that of the request: added at 1000 and followed by a removal at 1005,
  // the record is dropped even if both tasks run at 1010.
  const uint32_t id = vitrel::NextUniqueId();
  const uint64_t time = AnimFacetNow();
  const bool logic = onLogicThread();
  if (logOn()) {
    VELD_LOGI(kAnimFacetTag,
              "[this=%p]id=%d isInLogicalThread=%d time=%lu mapView=%p framecnt = %d, token:%d, userData:%lu",
              static_cast<void*>(this), static_cast<int32_t>(id), logic ? 1 : 0, static_cast<unsigned long>(time),
              static_cast<void*>(m_view), 0, data.token, static_cast<unsigned long>(data.userData));
  }
  if (logic) {
    doAddAnimationData(id, data, time);
  } else {
    vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
    m_view->postTask(
        kExecutorLogical, [self, id, data, time]() { self->doAddAnimationData(id, data, time); }, 0, nullptr);
  }
  return id;
}

void CMapAnimationsOperatorImpl::doAddAnimationData(uint32_t id, const MapAnimationData& data, uint64_t time) {
  // A view whose rendering is paused takes no camera animation data.
  bool vetoed = false;
  if (m_view != nullptr && m_view->getRenderOperator() != nullptr) {
    vetoed = m_view->getRenderOperator()->isRenderPaused(m_view->getDeviceId());
  }
  if (logOn()) {
    VELD_LOGI(kAnimFacetTag, "[this=%p]id=%d time=%lu,insert:%d ", static_cast<void*>(this), static_cast<int32_t>(id),
              static_cast<unsigned long>(time), vetoed ? 0 : 1);
  }
  if (vetoed) return;
  PendingRecord& record = m_pending[id];
  record.data = data;
  record.addTime = time;
  if (m_view != nullptr) m_view->RequireMapRender(kAnimFacetReasonData);
}

void CMapAnimationsOperatorImpl::removeAnimationData(uint32_t id) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
  runOnLogicThread([self, id]() { self->doRemoveAnimationData(id); });
}

void CMapAnimationsOperatorImpl::doRemoveAnimationData(uint32_t id) {
  // An id is either still pending or already with the controller, so both are tried; erasing an
  // unknown id from the map does nothing.
  m_pending.erase(id);
  if (m_controller) m_controller->removeAnimation(id);
}

void CMapAnimationsOperatorImpl::pauseAnimationData(uint32_t id, bool pause) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
  runOnLogicThread([self, id, pause]() {
    auto pending = self->m_pending.find(id);
    // A pending request has no animation yet, so the flag on its record holds it back in
    // processAnimationData(). Its start values are then read from the posture of the frame in
    // which it is let go.
    if (pending != self->m_pending.end()) {
      pending->second.paused = pause;
      return;
    }
    if (!self->m_controller) return;
    if (pause) {
      self->m_controller->pauseAnimation(id);
    } else {
      self->m_controller->resumeAnimation(id);
    }
  });
}

bool CMapAnimationsOperatorImpl::processAnimationData(IMapViewPosture* posture) {
  // Without a posture there are no start values, and without a controller no one to take the
  // animation, so the records wait for a later call.
  if (posture == nullptr || !m_controller) return false;
  bool created = false;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    if (it->second.paused) {
      ++it;
      continue;
    }
    const MapAnimationData& data = it->second.data;
    TemplateAnimationValues values;
    const int32_t kind = AnimFacetFillValues(data, posture, &values);
    vitrel::SmartPtr<TemplateAnimation> animation;
    if (kind != 0) {
      TemplateAnimationParam param;
      param.id = it->first;
      param.kind = kind;
      param.trace = data.trace;
      vitrel::SmartPtr<AnimationAttribute> attributes[4];
      posture->createAnimAttributes(attributes);
      for (const vitrel::SmartPtr<AnimationAttribute>& attribute : attributes) {
        if (attribute) param.attributes.push_back(attribute);
      }
      // The time of the request, not of this frame, so a request that waited keeps its age.
      param.time = it->second.addTime;
      param.userData = data.userData;
      animation = CreateTemplateAnimation(param, values);
    }
    if (!animation) {
      // Unknown tokens and kinds stay pending until removed.
      ++it;
      continue;
    }
    animation->setToken(data.token);
    m_controller->add(animation.Get());
    it = m_pending.erase(it);
    created = true;
  }
  return created;
}

// ---------------------------------------------------------------------------
// Removal

void CMapAnimationsOperatorImpl::dropPendingBefore(uint64_t time, int32_t eventType) {
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    // The limit is inclusive: with time = 1000 a record from 1000 goes and one from 1001 stays.
    // Paused records are dropped like the others.
    if (it->second.addTime > time) {
      ++it;
      continue;
    }
    // Filled before the erase, since name, token and user data belong to the record.
    MapAnimationEvent event;
    event.eventType = eventType;
    event.id = it->first;
    event.name = it->second.data.name;
    event.token = it->second.data.token;
    event.userData = it->second.data.userData;
    it = m_pending.erase(it);
    if (m_relay) m_relay->onEvent(event);
  }
}

void CMapAnimationsOperatorImpl::removeAnimationsBefore(uint64_t time, uint64_t userData) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
  runOnLogicThread([self, time, userData]() {
    // Goes through the sequential queue, the pending records and the controller, all with the same
    // time limit. Removal from the queue is not forced, apart from tracked user values; the
    // parallel list is not touched.
    self->m_manager->doRemoveAllAnimations(AnimFacetUserPointer(userData), false, time);
    self->dropPendingBefore(time, kMapAnimEventRemovedByTime);
    if (self->m_controller) {
      self->m_controller->removeAnimations(kAnimFacetCameraType, AnimFacetUserPointer(userData), time);
    }
  });
}

void CMapAnimationsOperatorImpl::finishAnimationsBefore(uint64_t time, uint64_t userData) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
  runOnLogicThread([self, time, userData]() {
    // A pending request has not started, so there is nothing to bring to its end; it is dropped
    // and reported as removed. Running ones are told to end instead, and the sequential queue is
    // left alone.
    self->dropPendingBefore(time, kMapAnimEventRemovedById);
    if (self->m_controller) {
      self->m_controller->forceEndAnimations(kAnimFacetCameraType, AnimFacetUserPointer(userData), time);
    }
  });
}

void CMapAnimationsOperatorImpl::removeAllAnimations(uint64_t userData) {
  // The limit is taken on the calling thread, so an animation requested in a later millisecond
  // survives even if the task runs after that.
  removeAnimationsBefore(AnimFacetNow(), userData);
}

void CMapAnimationsOperatorImpl::removeAllAnimations(int32_t /*reserved*/, uint64_t userData) {
  removeAnimationsBefore(AnimFacetNow(), userData);
}

void CMapAnimationsOperatorImpl::removeAllAnimations(int32_t /*reserved1*/, int32_t /*reserved2*/, uint64_t userData) {
  removeAnimationsBefore(AnimFacetNow(), userData);
}

void CMapAnimationsOperatorImpl::finishAllAnimations(uint64_t userData) {
  finishAnimationsBefore(AnimFacetNow(), userData);
}

void CMapAnimationsOperatorImpl::removeEverything() {
  // With the largest time value each add time passes the limit. Forcing applies to the sequential
  // queue; the parallel manager ignores both arguments and finishes its list instead.
  m_manager->doRemoveAllAnimations(nullptr, true, UINT64_MAX);
  m_managerEx->doRemoveAllAnimations(nullptr, true, UINT64_MAX);
  if (m_controller) m_controller->removeAnimations(kAnimFacetCameraType, nullptr, UINT64_MAX);
}

void CMapAnimationsOperatorImpl::stop(int32_t /*kind*/, bool /*finish*/, int32_t /*id*/) {
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> self(this);
  // All three arguments are ignored. removeEverything() works on the managers directly and so has
  // to run on the logic thread.
  runOnLogicThread([self]() { self->removeEverything(); });
}

// ---------------------------------------------------------------------------
// Observers and counts

void CMapAnimationsOperatorImpl::addObserver(IMapAnimationOperatorObserver* observer) {
  // Registered in two places: the manager reports on its queue, the relay on the controller's
  // animations. removeObserver() has to undo both, or a destroyed observer would still be called.
  m_manager->doAddObserver(observer);
  if (m_relay) m_relay->addObserver(observer);
}

void CMapAnimationsOperatorImpl::removeObserver(IMapAnimationOperatorObserver* observer) {
  m_manager->doRemoveObserver(observer);
  if (m_relay) m_relay->removeObserver(observer);
}

int32_t CMapAnimationsOperatorImpl::getAnimationCount() {
  // The counts are not added up: with 2 queued and 3 running in the controller the result is 2.
  // Pending requests and the parallel list are left out.
  const int32_t count = m_manager->getAnimationCount();
  if (count != 0) return count;
  return m_controller ? m_controller->getRunningCount(kAnimFacetCameraType) : 0;
}

bool CMapAnimationsOperatorImpl::isCameraTemplateAnimating() const {
  // Looks at the controller alone, so a pending request does not count as animating yet.
  return m_controller && m_controller->getRunningCount(kAnimFacetCameraType) != 0;
}

// This is the number of parallel animations with the auto-lift flag off, not the length of the
// list.
int32_t CMapAnimationsOperatorImpl::getExFrameDemand() const { return m_managerEx->getNeedFramesCount(); }

int32_t CMapAnimationsOperatorImpl::doAnimations(IMapViewPosture* posture) { return m_manager->doAnimations(posture); }

int32_t CMapAnimationsOperatorImpl::doAnimationEx(IMapViewPosture* posture) {
  return m_managerEx->doAnimationEx(posture);
}

}  // namespace veld
