/*
 * Runs one step of an animation document: a camera move and the animations of its overlay entries.
 * parse fills the posture and the entry list; startAnimtaion then starts both and records what
 * must end in m_runningIds (by id) and m_runningAnimators (by address). Callbacks from the
 * animations facet and from the animators' listener remove what has ended, and when both sets are
 * empty finishIfDone reports the finish and calls the host's StartAnimations. resetAnimation
 * empties the sets before cancelling and keeps the parsed step, which can be started again.
 */
#include "scene/animation/map_animation_timeline.h"

#include <inttypes.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "qtk/number_cast.h"

namespace veld {

namespace {

constexpr const char* kTag = "MapAnimationTimeline";

// Animation types whose items hiding shows again: moved items (their offset
// put back), the value animation (at scale 0), and the flagged-item
// animation (as visible as before).
constexpr int32_t kAnimationLineGrow = 2;
constexpr int32_t kAnimationMoveA = 7;
constexpr int32_t kAnimationMoveB = 8;
constexpr int32_t kAnimationMoveC = 9;
constexpr int32_t kAnimationValue = 6;
constexpr int32_t kAnimationFlagged = 16;

}  // namespace

IMapViewPosture* MapAnimationTimelineHost::timelinePosture() const {
  IMapView* view = timelineView();
  return view != nullptr ? view->getPosture() : nullptr;
}

CMapAnimationTimeline::CMapAnimationTimeline(MapAnimationTimelineHost* host) : m_host(host) {
  if (m_host != nullptr) m_animations = m_host->timelineAnimations();
}

// Cuts the links that lead back to this object: the facet's observer entry and the listener the
// animators hold, which is a member here. m_observing is set only when m_animations exists, so no
// null test is needed. Running animations are not cancelled; resetAnimation does that.
CMapAnimationTimeline::~CMapAnimationTimeline() {
  if (m_observing) m_animations->removeObserver(this);
  detachAnimators();
}

void CMapAnimationTimeline::AnimatorListener::onAnimationEvent(const AnimationEvent* event) {
  if (event == nullptr || event->animation == nullptr) return;
  m_timeline->onOverlayAnimationEvent(reinterpret_cast<uintptr_t>(event->animation), event->code);
}

void CMapAnimationTimeline::detachAnimators() {
  for (const vitrel::SmartPtr<AnimationBase>& animator : m_startedAnimators) {
    if (animator && animator->getListener() == &m_animatorListener) animator->setListener(nullptr);
  }
  m_startedAnimators.clear();
  m_runningAnimators.clear();
}

// Text that is not JSON adds neither posture nor entries and still returns true; a step left empty
// this way finishes as soon as it is started.
bool CMapAnimationTimeline::parse(const std::string& text) {
  qtk::dyobj::Dyobj step(new qtk::dyobj::details::DyobjAllocator());
  if (!step.ParseJson(text.c_str())) return true;
  return parse(step);
}

bool CMapAnimationTimeline::parse(const qtk::dyobj::Dyobj& step) {
  const qtk::dyobj::Dyobj::MemberIterator end = step.MemberEnd();
  const qtk::dyobj::Dyobj::MemberIterator postureMember = step.FindMember("posture");
  if (postureMember != end) {
    // Without a view these stay 0. They become the target for each key the posture leaves out.
    MapCurrentPosture current;
    IMapViewPosture* posture = m_host != nullptr ? m_host->timelinePosture() : nullptr;
    if (posture != nullptr) {
      posture->getMapCenter(current.centerX, current.centerY);
      current.zoom = posture->getZoomLevel();
      current.pitch = posture->getPitchAngle();
      current.heading = posture->getMapAngle();
    }
    parsePosture(postureMember.Value(), current);
  }
  const qtk::dyobj::Dyobj::MemberIterator overlaysMember = step.FindMember("overlays");
  if (overlaysMember != end) {
    const qtk::dyobj::Dyobj list = overlaysMember.Value();
    // The members of a container that is not an array are read the same way.
    m_entries.reserve(m_entries.size() + static_cast<size_t>(list.Size()));
    const auto read = [this](const qtk::dyobj::Dyobj& element) {
      OverlayOptions options;
      if (ReadOverlayEntry(element, &options)) m_entries.push_back(std::move(options));
    };
    if (list.Kind() == qtk::dyobj::kDyobjArray) {
      for (auto it = list.ElementBegin(); it != list.ElementEnd(); ++it) read(it.Value());
    } else {
      for (auto it = list.MemberBegin(); it != list.MemberEnd(); ++it) read(it.Value());
    }
    captureItemStates();
  }
  return true;
}

// Saves scale and position of point items whose entry asks for kAfterEndRestore, for hideEntry to
// put back. It runs when the step is read, so the values are those from before its own animations
// start.
void CMapAnimationTimeline::captureItemStates() {
  MapTimelineOverlays* overlays = m_host != nullptr ? m_host->timelineOverlays() : nullptr;
  if (overlays == nullptr) return;
  for (OverlayOptions& entry : m_entries) {
    int32_t type = 0;
    if (!entry.hasAfterEnd || entry.afterEnd != kAfterEndRestore || !overlays->overlayType(entry.overlayGuid, &type) ||
        type != kTimelineOverlayPoint) {
      continue;
    }
    TimelineItemState state;
    if (!overlays->itemState(entry, &state)) continue;
    entry.savedScale = state.scale;
    for (int i = 0; i < 3; ++i) entry.savedPosition[i] = state.position[i];
  }
}

bool CMapAnimationTimeline::parsePosture(const qtk::dyobj::Dyobj& posture, const MapCurrentPosture& current) {
  uint32_t keys = 0;
  if (!ReadPosture(posture, current, &m_posture, &keys)) {
    VELD_LOGW(kTag, "[this=%p]parsePosture No options", static_cast<void*>(this));
    return false;
  }
  // A posture with only "zoomto" and "moveto" gives keys 0x5, and 0x3F & ~0x5 logs 0x3A as
  // missing. A "moveto" that is not a string is logged as missing too.
  if (keys != kPostureKeyAll) {
    VELD_LOGI(kTag, "[this=%p]parsePosture missing keys 0x%x, defaults used", static_cast<void*>(this),
              kPostureKeyAll & ~keys);
  }
  return true;
}

void CMapAnimationTimeline::startAnimtaion() {
  if (m_host == nullptr) return;
  // A start while the step still runs would report it started twice.
  if (m_running) return;
  m_running = true;
  // The facet's notices matter only for the animations a start adds: a
  // document's steps are observed from their first start on, not each one
  // from its read.
  if (!m_observing && m_animations) {
    m_animations->addObserver(this);
    m_observing = true;
  }
  m_host->notifyTimelineListeners(m_name, kTimelineStateStarted);
  startPostureMove();
  startEntries();
  // A step with nothing to wait for gets no end event, so it is finished here. The started state
  // has gone out above, so listeners see the two in order.
  finishIfDone();
}

void CMapAnimationTimeline::startEntries() {
  MapTimelineOverlays* overlays = m_host->timelineOverlays();
  if (overlays == nullptr) return;
  for (OverlayOptions& entry : m_entries) {
    int32_t type = 0;
    if (!overlays->overlayType(entry.overlayGuid, &type)) continue;
    // Groups are let through without an item check; for other overlays an unknown item skips the
    // entry, so the step does not wait for it.
    if (type != kTimelineOverlayGroup && !overlays->hasItem(entry.overlayGuid, entry.itemGuid)) {
      VELD_LOGI(kTag, "[this=%p]startPointItemAnimation NormalAnimation found item guid = %u, item=%p",
                static_cast<void*>(this), entry.itemGuid, static_cast<void*>(nullptr));
      continue;
    }
    overlays->setEntryVisible(entry, true);
    if (type == kTimelineOverlayLottie || type == kTimelineOverlaySkeleton) overlays->resetEntryItemKind(entry, type);
    if (entry.animationType == kTimelineAnimationNone) continue;
    // Line animations go to startLineEntry only on a polyline, route or group. The same type on
    // another overlay falls through to startEntryAnimation below.
    const bool lineType = entry.animationType >= kTimelineLineDraw && entry.animationType <= kTimelineLineDrawAndRide;
    if (lineType &&
        (type == kTimelineOverlayPolyline || type == kTimelineOverlayRoute || type == kTimelineOverlayGroup)) {
      startLineEntry(overlays, entry);
      continue;
    }
    if (entry.animationType == kTimelineLineDrawAndTurn) overlays->resetItemOffset(entry);
    std::vector<uint32_t> ids;
    std::vector<vitrel::SmartPtr<AnimationBase>> animators;
    if (!overlays->startEntryAnimation(entry, kTimelineSourceKind, &m_animatorListener, &ids, &animators)) continue;
    for (uint32_t id : ids) {
      entry.animationIds.push_back(id);
      m_runningIds.insert(id);
    }
    for (vitrel::SmartPtr<AnimationBase>& animator : animators) {
      if (!animator) continue;
      const uint64_t key = reinterpret_cast<uintptr_t>(animator.Get());
      entry.animatorKeys.push_back(key);
      // This reference outlives the one in m_runningAnimators and is kept until detachAnimators.
      // So the animator's address stays its own while it serves as key, and dropping the running
      // entry inside the animator's own callback does not destroy it.
      m_startedAnimators.push_back(animator);
      m_runningAnimators.emplace(key, std::move(animator));
    }
  }
}

void CMapAnimationTimeline::startLineEntry(MapTimelineOverlays* overlays, OverlayOptions& entry) {
  std::vector<TimelinePoint> points;
  // With no points, or a duration of 0 or less, the line is just shown and the step waits for
  // nothing here.
  if (overlays->firstLinePoints(entry.overlayGuid, &points) && entry.duration > 0) {
    // The line grows over the step's duration; the step waits for it.
    std::vector<uint32_t> ids;
    if (overlays->startLineDrawing(entry, kTimelineSourceKind, &ids)) {
      for (uint32_t id : ids) {
        entry.animationIds.push_back(id);
        m_runningIds.insert(id);
      }
    }
    if (entry.animationType != kTimelineLineDraw) {
      addLineMapAnimation(points, entry.duration, entry.animationType, kTimelineLineTolerancePixels);
    }
  }
  overlays->showFirstLine(entry.overlayGuid);
}

bool CMapAnimationTimeline::addLineMapAnimation(const std::vector<TimelinePoint>& points, double durationMs,
                                                int32_t type, uint32_t tolerancePixels) {
  IMapViewPosture* posture = m_host != nullptr ? m_host->timelinePosture() : nullptr;
  if (points.empty() || posture == nullptr || !m_animations) return false;
  const double tolerance = static_cast<double>(tolerancePixels) * posture->getPixelUnitLength(1.0f);
  MapAnimationData data;
  if (!BuildLineMapAnimation(points, durationMs, type, tolerance, posture->getMapAngle(), &data)) return false;
  // This id goes into no entry's animationIds, only into m_runningIds, so the step waits for it
  // and pauseAnimation and resetAnimation reach it there.
  m_runningIds.insert(m_animations->addAnimationData(data));
  return true;
}

void CMapAnimationTimeline::startPostureMove() {
  if (!m_posture.hasPosture || !m_animations) return;
  MapAnimationData data;
  data.token = kMapAnimationTokenCameraMove;
  // The document's duration (any number: 1e120, NaN) within int32.
  data.duration = qtk::SaturatingCast<int32_t>(m_posture.duration);
  // The delay read from the document stays in m_posture and is not applied to the move.
  data.delay = 0;
  // The trace comes back in the facet's notices, where onMapAnimationEvent uses it to pick out
  // timeline animations.
  data.trace = kTimelineSourceKind;
  data.params[kMapAnimationKeyRoll] = m_posture.heading;
  data.params[kMapAnimationKeyPitch] = m_posture.pitch;
  data.params[kMapAnimationKeyZoom] = m_posture.zoom;
  data.params[kMapAnimationKeyCenterX] = m_posture.centerX;
  data.params[kMapAnimationKeyCenterY] = m_posture.centerY;
  data.params[kMapAnimationKeyCenterZ] = m_posture.centerZ;
  m_postureAnimationId = m_animations->addAnimationData(data);
  m_runningIds.insert(m_postureAnimationId);
}

void CMapAnimationTimeline::pauseAnimation(bool pause) {
  if (!m_running || pause == m_paused) return;
  m_paused = pause;
  MapTimelineOverlays* overlays = m_host != nullptr ? m_host->timelineOverlays() : nullptr;
  if (overlays != nullptr) {
    for (const OverlayOptions& entry : m_entries) overlays->pauseEntryAnimations(entry, pause);
  }
  if (m_animations) {
    for (uint32_t id : m_runningIds) m_animations->pauseAnimationData(id, pause);
  }
}

// Ends the step once both sets are empty. It can be called after each removal: it returns while
// anything still runs, and also when the step is not running, so one start gives at most one
// finish. The flags are cleared before the listeners are told, so a listener that starts the step
// again is not turned away by the m_running test.
void CMapAnimationTimeline::finishIfDone() {
  if (!m_running || !m_runningIds.empty() || !m_runningAnimators.empty()) return;
  m_running = false;
  m_paused = false;
  m_host->notifyTimelineListeners(m_name, kTimelineStateFinished);
  m_host->StartAnimations();
}

void CMapAnimationTimeline::onAnimationOperatorNotice(const MapAnimationOperatorNotice& notice) {
  onMapAnimationEvent(notice.getStatus(), notice.getAnimationId(), notice.getTrace());
}

// Within the timeline's source kind, a state below the limit other than Added counts as the end of
// that animation. Other timelines share the same source kind, so the id decides: one that is not
// in m_runningIds belongs elsewhere, has already ended or was reset, and is ignored.
void CMapAnimationTimeline::onMapAnimationEvent(int32_t state, uint32_t id, int32_t sourceKind) {
  if (sourceKind != kTimelineSourceKind || state >= kTimelineEventStateLimit || state == kTimelineEventStateAdded ||
      m_host == nullptr) {
    return;
  }
  if (m_runningIds.erase(id) == 0) return;
  if (id == m_postureAnimationId) m_postureAnimationId = 0;
  finishIfDone();
}

void CMapAnimationTimeline::onOverlayAnimationEvent(uint64_t animator, int32_t state) {
  if (!TimelineAnimatorEnds(state) || m_host == nullptr) return;
  if (m_runningAnimators.erase(animator) == 0) return;
  finishIfDone();
}

void CMapAnimationTimeline::hideElement() {
  MapTimelineOverlays* overlays = m_host != nullptr ? m_host->timelineOverlays() : nullptr;
  if (overlays == nullptr) return;
  // Each overlay once, in the order the entries first name it.
  std::vector<int64_t> guids;
  for (const OverlayOptions& entry : m_entries) {
    if (std::find(guids.begin(), guids.end(), entry.overlayGuid) == guids.end()) guids.push_back(entry.overlayGuid);
  }
  for (int64_t guid : guids) {
    int32_t type = 0;
    if (!overlays->overlayType(guid, &type)) continue;
    if (type == kTimelineOverlayPolyline || type == kTimelineOverlayRoute || type == kTimelineOverlayGroup) {
      overlays->hideOverlay(guid);
      continue;
    }
    // All entries of this overlay are handled before the next overlay: entries for guids 5, 7, 5
    // are treated in the order first, third, second.
    for (const OverlayOptions& entry : m_entries) {
      if (entry.overlayGuid == guid) hideEntry(overlays, entry, type);
    }
  }
}

// An after-end choice in the entry overrides the rules by animation type. It acts on point
// overlays only: values other than restore and hide leave the item as it is, and so does any
// choice on another overlay kind.
void CMapAnimationTimeline::hideEntry(MapTimelineOverlays* overlays, const OverlayOptions& entry, int32_t type) {
  if (entry.hasAfterEnd) {
    if (type != kTimelineOverlayPoint) return;
    if (entry.afterEnd == kAfterEndRestore) {
      TimelineItemState state;
      state.scale = entry.savedScale;
      for (int i = 0; i < 3; ++i) state.position[i] = entry.savedPosition[i];
      overlays->restoreItemState(entry, state);
    } else if (entry.afterEnd == kAfterEndHide) {
      overlays->setEntryVisible(entry, false);
    }
    return;
  }
  // Must be read before the next line hides the item, as the flagged-item case puts this
  // visibility back.
  const bool wasVisible = overlays->isItemVisible(entry);
  overlays->setEntryVisible(entry, false);
  if (type == kTimelineOverlayParticle) overlays->resetItemEmission(entry);
  switch (entry.animationType) {
    case kAnimationLineGrow:
    case kAnimationMoveA:
    case kAnimationMoveB:
    case kAnimationMoveC:
      overlays->setEntryVisible(entry, true);
      overlays->resetItemOffset(entry);
      break;
    case kAnimationValue:
      overlays->setEntryVisible(entry, true);
      overlays->setItemScale(entry, 0.0f);
      break;
    case kAnimationFlagged:
      if (wasVisible) overlays->setEntryVisible(entry, true);
      break;
    default:
      break;
  }
}

void CMapAnimationTimeline::resetAnimation() {
  // The ids are taken out and the running flags dropped before anything is cancelled. A notice
  // sent during removeAnimationData then finds no id in m_runningIds, so cancelling cannot report
  // a finished step or call StartAnimations.
  const std::set<uint32_t> ids = std::move(m_runningIds);
  m_runningIds.clear();
  m_running = false;
  m_paused = false;
  // The animators stop without telling this timeline.
  detachAnimators();
  if (m_animations) {
    for (uint32_t id : ids) m_animations->removeAnimationData(id);
  }
  MapTimelineOverlays* overlays = m_host != nullptr ? m_host->timelineOverlays() : nullptr;
  for (OverlayOptions& entry : m_entries) {
    // Only entries that started something are cancelled. Both lists are kept after a normal
    // finish, so a reset after the end still reaches the overlays.
    if (overlays != nullptr && (!entry.animationIds.empty() || !entry.animatorKeys.empty())) {
      overlays->cancelEntryAnimations(entry);
    }
    entry.animationIds.clear();
    entry.animatorKeys.clear();
  }
  m_postureAnimationId = 0;
}

// Logs the parsed posture and entries and changes nothing; a step without a posture logs its
// entries alone.
void CMapAnimationTimeline::toString() const {
  if (m_posture.hasPosture) {
    VELD_LOGI(kTag, "[this=%p]groupName=%s, duration=%f, heading=%f, pitch=%f, zoom=%f, center(%f, %f)",
              static_cast<const void*>(this), m_name.c_str(), m_posture.duration, m_posture.heading, m_posture.pitch,
              m_posture.zoom, m_posture.centerX, m_posture.centerY);
  }
  for (const OverlayOptions& entry : m_entries) {
    VELD_LOGI(kTag, "[this=%p]groupName=%s, overlayID=%" PRId64 ", itemID=%u, duration=%f, delay=%f animation=%d",
              static_cast<const void*>(this), m_name.c_str(), entry.overlayGuid, entry.itemGuid, entry.duration,
              entry.delay, entry.animationType);
  }
}

}  // namespace veld
