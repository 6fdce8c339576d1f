/*
 * Moves an overlay animation through its started, running and ended flags and fades an item's
 * alpha. An item calls stepItem directly, while a manager's step arrives at doAnimationInner and
 * is passed on to stepItem. The fade then hands the item to the base as user data, and
 * onDoAnimation writes the alpha. Both preset starts answer false.
 */
#include "map_modules/business/overlay/map_overlay_animation.h"

#include "map_modules/business/overlay/map_overlay_item_proxy.h"

namespace veld {

void OverlayAnimation::start() {
  m_started.store(true);
  m_running.store(true);
}

void OverlayAnimation::end() {
  m_ended.store(true);
  m_running.store(false);
}

// A started animation keeps running unless force is set; the ended flag stays as it was, so
// hasEnded does not report a stop.
void OverlayAnimation::stop(bool force) {
  if (!m_started.load() || force) m_running.store(false);
}

OverlayAnimationWrap OverlayAnimation::getNextOverlay() const {
  return OverlayAnimationWrap(dynamic_cast<OverlayAnimation*>(getNext().Get()));
}

bool OverlayAnimation::stepItem(int32_t /*frame*/, MapOverlayItemProxy* /*item*/) { return false; }

void OverlayAnimation::doAnimationInner(uint32_t engineId, void* /*userData*/) {
  if (m_isEnd) return;
  MapOverlayItemProxy* item = getTarget();
  const bool changed = item != nullptr && stepItem(static_cast<int32_t>(engineId), item);
  if (!changed || hasEnded()) m_isEnd = true;
}

AnimationOverlayAlpha::AnimationOverlayAlpha(int32_t id, const AnimationParam& param)
    : OverlayAnimation(id, param.duration, param.interpolator), m_param(param) {}

bool AnimationOverlayAlpha::stepItem(int32_t frame, MapOverlayItemProxy* item) {
  if (item == nullptr || hasEnded()) return false;
  start();
  // The qualified call is needed: the virtual one would land in this class's override, which calls
  // stepItem again without end.
  AnimationBase::doAnimationInner(static_cast<uint32_t>(frame), item);
  if (isEnd()) end();
  return !hasEnded();
}

void AnimationOverlayAlpha::doAnimationInner(uint32_t engineId, void* userData) {
  MapOverlayItemProxy* item = userData != nullptr ? static_cast<MapOverlayItemProxy*>(userData) : getTarget();
  if (item == nullptr) {
    // Nothing to fade: the animation ends.
    m_isEnd = true;
    end();
    return;
  }
  stepItem(static_cast<int32_t>(engineId), item);
}

void AnimationOverlayAlpha::onDoAnimation(void* userData, double t) {
  MapOverlayItemProxy* item = static_cast<MapOverlayItemProxy*>(userData);
  if (item == nullptr) return;
  // The start alpha is read once; reading it on each step would take the already faded value as
  // the new start.
  if (!m_haveFrom) {
    m_value.set(getInterpolator(), item->getAlpha(), m_param.to);
    m_haveFrom = true;
  }
  // An inactive value (no curve, or nothing to fade) writes nothing.
  if (m_value.active) item->setAlpha(m_value.value(isReversedNow(), t));
}

bool AnimationFactory::startPresetAnimation(MapOverlayItemProxy* /*item*/, int32_t /*presetType*/, int32_t /*param*/,
                                            std::vector<int32_t>* /*ids*/) {
  return false;
}

bool AnimationFactory::startPresetAnimationEx(MapOverlayItemProxy* /*item*/, int32_t /*presetType*/,
                                              const std::vector<double>& /*params*/) {
  return false;
}

}  // namespace veld
