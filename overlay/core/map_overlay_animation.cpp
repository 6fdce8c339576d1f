#include "overlay/core/map_overlay_animation.h"

#include <math.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

namespace {
constexpr char kAnimationTag[] = "animation";
}  // namespace

void OverlayAnimation::start() {
  m_started.store(true);
  m_running.store(true);
}

void OverlayAnimation::end() {
  m_ended.store(true);
  m_running.store(false);
}

void OverlayAnimation::stop(bool force) {
  if (!m_started.load() || force) m_running.store(false);
}

OverlayAnimationWrap OverlayAnimation::getNextOverlay() const {
  return OverlayAnimationWrap(dynamic_cast<OverlayAnimation*>(getNext().Get()));
}

void OverlayAnimation::reset() {
  m_started.store(false);
  m_running.store(false);
  m_ended.store(false);
  m_startTime = kAnimationUnset;
  m_effectiveStart = kAnimationUnset;
  m_isEnd = false;
  m_cancelled = false;
  m_counter = 0;
}

bool OverlayAnimation::stepItem(int32_t frame, MapOverlayItemProxy* item) {
  if (item == nullptr) return false;
  doAnimation(static_cast<uint32_t>(frame), item);
  return !isAllEnd();
}

void OverlayAnimation::doAnimationInner(uint32_t engineId, void* userData) {
  if (!m_timed) {
    // The plain form: the members behind it step after this (doAnimation
    // walks the chain); it ends once they all have.
    if (m_isEnd) return;
    if (!m_started.load()) start();
    const AnimationBase* next = getNext().Get();
    if (next == nullptr || next->isAllEnd() || next->isAllInvalid()) {
      m_isEnd = true;
      end();
      return;
    }
    ++m_counter;
    return;
  }
  void* data = userData != nullptr ? userData : static_cast<void*>(getTarget());
  // Started and running from its first step on, its delay included.
  if (!m_started.load() && !m_isEnd) start();
  const bool endedBefore = m_isEnd;
  AnimationBase::doAnimationInner(engineId, data);
  // A step counts when it ran past the delay: the animation is running, or
  // it ended (or restarted) in this step.
  const bool ranNow = m_effectiveStart != kAnimationUnset || m_isEnd || m_startTime == kAnimationUnset;
  if (!endedBefore && !m_paused && m_delayInterval <= 0 && ranNow) ++m_counter;
  if (m_isEnd) {
    end();
  } else if (hasEnded()) {
    // A restart brought it back.
    m_ended.store(false);
    m_running.store(true);
  }
}

void OverlayAnimation::applyStep(void* userData, double t) {
  // The size-grow kind's user data is an overlay, not an item.
  MapBaseOverlayItem* item = getKind() != kAnimationKindSizeGrow ? ItemOf(userData) : nullptr;
  MapBaseOverlay* owner = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  // Steps run in the view's frame, the one writer of the item (a host's
  // changes are commands of the view): the kind's item reads and setters
  // take no lock.
  MapBaseOverlayItem::SoleWriterScope pass(owner);
  onDoAnimation(userData, t);
}

MapBaseOverlayItem* OverlayAnimation::ItemOf(void* userData) {
  if (userData == nullptr) return nullptr;
  return static_cast<MapOverlayItemProxy*>(userData)->getImpl();
}

IMapView* OverlayAnimation::FrameViewOf(MapBaseOverlayItem* item, MapBaseOverlay** owner) {
  MapBaseOverlay* overlay = item != nullptr ? item->getOwnerUnlocked() : nullptr;
  if (owner != nullptr) *owner = overlay;
  if (overlay == nullptr) return nullptr;
  int32_t layer = 0;
  int32_t sub = 0;
  overlay->Attributes().getOverlayPriority(layer, sub);
  IMapView* view = overlay->getMapView();
  return view != nullptr && layer <= kAnimationFrameLayerPriorityMax ? view : nullptr;
}

void OverlayAnimation::requestRefresh(MapBaseOverlayItem* item, bool logErrors) {
  MapBaseOverlay* owner = nullptr;
  if (IMapView* view = FrameViewOf(item, &owner)) {
    view->RequireMapRender(kRenderReasonOverlayChanged);
    return;
  }
  if (!logErrors) return;
  // Each line once per animation: a target without overlay or view stays so
  // for many frames.
  if (owner == nullptr) {
    if (!m_ownerErrorLogged && AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationTag, "[this=%p]ERROR: item don't and to any overlay: %p", static_cast<void*>(this),
                static_cast<void*>(item));
    }
    m_ownerErrorLogged = true;
  } else {
    if (!m_viewErrorLogged && AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationTag, "[this=%p]ERROR: parent ovelray don't and to any view: %p, %p", static_cast<void*>(this),
                static_cast<void*>(item), static_cast<void*>(owner));
    }
    m_viewErrorLogged = true;
  }
}

// ---------------------------------------------------------------------------
// AnimationOverlayAlpha

AnimationOverlayAlpha::AnimationOverlayAlpha(const AnimationParam& param, double from)
    : AnimationOverlayAlpha(0, param, from) {}

AnimationOverlayAlpha::AnimationOverlayAlpha(int32_t id, const AnimationParam& param, double from)
    : OverlayAnimation(id, param.duration, param.interpolator), m_param(param), m_from(from) {}

void AnimationOverlayAlpha::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (item == nullptr) return;
  if (!m_started) {
    m_started = true;
    double start = fabs(m_from - kAnimationFromCurrent) <= kAnimationValueEpsilon ? item->getAlpha() : m_from;
    double target = m_param.to;
    if (m_swapped) std::swap(start, target);
    if (fabs(target - start) <= kAnimationValueEpsilon) {
      item->setAlpha(target);
      m_value.active = false;
    } else {
      m_value.set(getInterpolator(), start, target);
    }
  }
  if (m_value.active) item->setAlpha(m_value.value(isReversedNow(), t));
  requestRefresh(item, true);
}

void AnimationOverlayAlpha::reverseValues() {
  m_swapped = true;
  m_started = false;
}

void AnimationOverlayAlpha::resetValues() {
  m_swapped = false;
  m_started = false;
}

bool Coord3DIsDifferent(const Coord3D<double>& a, const Coord3D<double>& b) {
  return fabs(a.x - b.x) > kAnimationValueEpsilon || fabs(a.y - b.y) > kAnimationValueEpsilon ||
         fabs(a.z - b.z) > kAnimationValueEpsilon;
}

}  // namespace veld
